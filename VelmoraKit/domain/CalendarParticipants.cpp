#include "VelmoraKit/domain/CalendarParticipants.h"

#include <array>
#include <string_view>

#include "VelmoraKit/core/Log.h"

namespace velmora {

std::string participantTypeDescription(std::int64_t participantType) {
    static constexpr std::array<const char*, 5> names{"unknown", "person", "room", "resource", "group"};
    if (participantType >= 0 && participantType < static_cast<std::int64_t>(names.size())) {
        return names[static_cast<std::size_t>(participantType)];
    }
    Log::warn(std::nullopt, [&] { return "new participant type found: " + std::to_string(participantType); });
    return "unknown";
}

std::optional<std::string> participantEmail(const platform::CalendarParticipant& participant) {
    static constexpr std::string_view mailto = "mailto:";
    if (const auto url = participant.url(); url && url->starts_with(mailto)) return url->substr(mailto.size());

    static constexpr std::string_view marker = "email = ";
    const std::string text = participant.description();
    if (const std::size_t first = text.find(marker); first != std::string::npos) {
        const std::size_t begin = first + marker.size();
        const std::size_t next = text.find(marker, begin);
        const std::string_view piece = std::string_view(text).substr(begin, next == std::string::npos ? std::string::npos : next - begin);
        return std::string(piece.substr(0, piece.find(';')));
    }

    if (const auto value = participant.emailAddressValue()) {
        if (value->typeId() == QMetaType::QString) return value->toString().toStdString();
    }
    return std::nullopt;
}

} // namespace velmora
