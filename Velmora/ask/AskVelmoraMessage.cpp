#include "Velmora/ask/AskVelmoraMessage.h"

#include <array>

#include <QLocale>
#include <QString>

#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {
namespace {

constexpr std::array<std::string_view, 4> kRoles{"velmora", "user", "onboarding", "assistant"};

std::string trimmed(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

} // namespace

std::string_view AskVelmoraMessage::rawValue(From from) { return kRoles[static_cast<std::size_t>(from)]; }

std::optional<AskVelmoraMessage::From> AskVelmoraMessage::fromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kRoles.size(); ++i) {
        if (kRoles[i] == text) return static_cast<From>(i);
    }
    return std::nullopt;
}

AskVelmoraMessage::AskVelmoraMessage(std::string_view newText, From from)
    : id(VelmoraKit::Util::generateBase62(12)), text(trimmed(newText)), date(clockNow()), from(from) {}

AskVelmoraMessage::AskVelmoraMessage(Fields f)
    : id(std::move(f.id)), text(std::move(f.text)), date(std::move(f.date)), from(f.from), owner(std::move(f.owner)) {}

std::expected<AskVelmoraMessage::Fields, DecodingError> AskVelmoraMessage::decodeFields(const JSON& object) {
    using namespace decoding;
    Fields f;
    auto id = string(object, "id");
    if (!id) return std::unexpected(id.error());
    auto body = string(object, "text");
    if (!body) return std::unexpected(body.error());
    auto role = string(object, "role");
    if (!role) return std::unexpected(role.error());
    auto from = fromRaw(*role);
    if (!from) return std::unexpected(DecodingError::dataCorrupted("role", "Cannot initialize From from invalid String value " + *role));
    auto dateText = string(object, "date");
    if (!dateText) return std::unexpected(dateText.error());
    auto date = readISO8601(*dateText);
    if (!date) {
        return std::unexpected(DecodingError::typeMismatch("date", "expected date " + *dateText + " to be in iso8601 date format but it was not"));
    }
    auto ownerValue = member(object, "owner");
    if (!ownerValue) return std::unexpected(ownerValue.error());
    // An unusable owner is the user: only a complete owner object counts.
    auto name = string(*ownerValue, "name");
    auto isMe = boolean(*ownerValue, "is_me");
    if (name && isMe) f.owner = Owner{std::move(*name), *isMe};

    f.id = std::move(*id);
    f.text = std::move(*body);
    f.from = *from;
    f.date = *date;
    return f;
}

std::string AskVelmoraMessage::formattedDate() const {
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMMM d, yyyy, h:mm AP")).toStdString();
}

JSON AskVelmoraMessage::toJSON() const {
    return JSON::makeDictionary({{"from", JSON(rawValue(from))}, {"text", JSON(text.value())}, {"date", JSON(iso8601(date))}});
}

} // namespace velmora::app
