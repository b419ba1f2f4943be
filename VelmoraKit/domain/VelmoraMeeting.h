#pragma once
// The backend's summary record of one meeting, as memory searches return it.
// Not the client's recorded meeting (`Meeting`). Equal and hashed by `id`.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QLocale>
#include <QTimeZone>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/VelmoraPeople.h"

namespace velmora {

struct VelmoraMeeting {
    enum class VelmoraMeetingStatus { started, transcribing, transcribed, completed, error, failed };

    std::string id;
    std::string title;
    // A status text the record does not know reads as absent, so a meeting the
    // backend has moved on (summarized, ...) still decodes.
    std::optional<VelmoraMeetingStatus> status;
    std::optional<std::string> description;
    std::string startAt; // backend timestamps, kept as received
    std::string endAt;
    std::optional<std::string> calendarEventId;
    std::optional<std::string> transcriptionJobId;
    std::vector<VelmoraAttendee> attendees;

    static std::expected<VelmoraMeeting, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;

    // "Monday, March 4 - 3:00 PM to 3:45 PM PST"; "" when start or end is unreadable.
    std::string getFormattedMeetingTime(const QLocale& locale = QLocale(),
                                        const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // "04/03/24 - 3:00 PM PST"; "" when the start is unreadable.
    std::string getFormattedStartTime(const QLocale& locale = QLocale(),
                                      const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    friend bool operator==(const VelmoraMeeting& a, const VelmoraMeeting& b) { return a.id == b.id; }
};

using VelmoraMeetingStatus = VelmoraMeeting::VelmoraMeetingStatus;

std::string_view rawValue(VelmoraMeetingStatus status);
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<VelmoraMeetingStatus> fromRaw<VelmoraMeetingStatus>(std::string_view raw);

} // namespace velmora

template <> struct std::hash<velmora::VelmoraMeeting> {
    std::size_t operator()(const velmora::VelmoraMeeting& m) const { return std::hash<std::string>{}(m.id); }
};
