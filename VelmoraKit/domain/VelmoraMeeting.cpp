#include "VelmoraKit/domain/VelmoraMeeting.h"

#include <array>

#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

namespace {
constexpr std::array<std::string_view, 6> statusNames{"started",   "transcribing", "transcribed",
                                                      "completed", "error",        "failed"};
}

std::string_view rawValue(VelmoraMeetingStatus status) { return statusNames[static_cast<std::size_t>(status)]; }

template <> std::optional<VelmoraMeetingStatus> fromRaw<VelmoraMeetingStatus>(std::string_view raw) {
    for (std::size_t i = 0; i < statusNames.size(); ++i) {
        if (statusNames[i] == raw) return static_cast<VelmoraMeetingStatus>(i);
    }
    return std::nullopt;
}

std::expected<VelmoraMeeting, JSONError> VelmoraMeeting::fromJSON(const JSON& json) {
    JSONReader r(json);
    VelmoraMeeting m;
    m.id = r.field<std::string>("id");
    m.title = r.field<std::string>("title");
    if (const auto status = r.optionalField<std::string>("status")) m.status = fromRaw<VelmoraMeetingStatus>(*status);
    m.description = r.optionalField<std::string>("description");
    m.startAt = r.field<std::string>("startAt");
    m.endAt = r.field<std::string>("endAt");
    m.calendarEventId = r.optionalField<std::string>("calendarEventId");
    m.transcriptionJobId = r.optionalField<std::string>("transcriptionJobId");
    m.attendees = r.field<std::vector<VelmoraAttendee>>("attendees");
    return r.finish(std::move(m));
}

JSON VelmoraMeeting::toJSON() const {
    JSON json = JSON::makeDictionary({{"id", id}, {"title", title}});
    if (status) json.set({"status"}, JSON(rawValue(*status)));
    setIfPresent(json, "description", description);
    json.set({"startAt"}, JSON(startAt));
    json.set({"endAt"}, JSON(endAt));
    setIfPresent(json, "calendarEventId", calendarEventId);
    setIfPresent(json, "transcriptionJobId", transcriptionJobId);
    json.set({"attendees"}, encode(attendees));
    return json;
}

std::string VelmoraMeeting::getFormattedMeetingTime(const QLocale& locale, const QTimeZone& zone) const {
    const auto start = records::serverTimestamp(startAt);
    if (!start) return "";
    const auto end = records::serverTimestamp(endAt);
    if (!end) return "";
    const QDateTime s = start->toTimeZone(zone);
    const QDateTime e = end->toTimeZone(zone);
    const QString text = locale.toString(s, QStringLiteral("dddd, MMMM d")) + " - " +
                         locale.toString(s, QStringLiteral("h:mm AP")) + " to " +
                         locale.toString(e, QStringLiteral("h:mm AP")) + " " + locale.toString(s, QStringLiteral("t"));
    return text.toStdString();
}

std::string VelmoraMeeting::getFormattedStartTime(const QLocale& locale, const QTimeZone& zone) const {
    const auto start = records::serverTimestamp(startAt);
    if (!start) return "";
    const QDateTime s = start->toTimeZone(zone);
    const QString text = locale.toString(s, QStringLiteral("dd/MM/yy")) + " - " +
                         locale.toString(s, QStringLiteral("h:mm AP")) + " " + locale.toString(s, QStringLiteral("t"));
    return text.toStdString();
}

} // namespace velmora
