#include "VelmoraKit/domain/MeetingMetadata.h"

#include <array>

#include "VelmoraKit/domain/Hashing.h"
#include "VelmoraKit/domain/RecordReaders.h"

namespace velmora {

namespace {

constexpr std::array<std::string_view, 7> stateNames{"unstarted",  "transcribing",    "transcribed", "summarizing",
                                                     "summarized", "speech_analyzed", "error"};

void feedUrl(std::size_t& seed, const records::URLText& text) {
    const std::optional<QUrl> url = text.url();
    hashCombine(seed, url.has_value());
    if (url) hashText(seed, url->toString().toStdString());
}

void feedText(std::size_t& seed, const std::optional<std::string>& t) {
    hashCombine(seed, t.has_value());
    if (t) hashText(seed, *t);
}

void feedMap(std::size_t& seed, const std::map<std::string, std::string>& m) {
    // A sorted map already feeds its entries in one order whatever the JSON's order.
    hashCombine(seed, m.size());
    for (const auto& [k, v] : m) {
        hashText(seed, k);
        hashText(seed, v);
    }
}

} // namespace

std::string_view rawValue(MeetingMetadata::State state) { return stateNames[static_cast<std::size_t>(state)]; }

template <> std::optional<MeetingMetadata::State> fromRaw<MeetingMetadata::State>(std::string_view raw) {
    for (std::size_t i = 0; i < stateNames.size(); ++i) {
        if (stateNames[i] == raw) return static_cast<MeetingMetadata::State>(i);
    }
    return std::nullopt;
}

std::expected<MeetingMetadata::Attendee, JSONError> MeetingMetadata::Attendee::fromJSON(const JSON& json) {
    return records::readAttendee(JSONValueNode(json));
}

std::optional<MeetingMetadata> MeetingMetadata::create(const JSON& json) {
    return records::MetadataReader<JSONValueNode>::read(JSONValueNode(json));
}

std::string MeetingMetadata::getFormattedMeetingTime(const QLocale& locale, const QTimeZone& zone) const {
    const QDateTime start = startedAt_.toTimeZone(zone);
    const QDateTime end = endedAt_.toTimeZone(zone);
    const QString day = locale.toString(start, QStringLiteral("dddd, MMMM d, yyyy")).toUpper();
    const QString from = locale.toString(start, QStringLiteral("h:mm AP")).toUpper();
    const QString to = locale.toString(end, QStringLiteral("h:mm AP")).toUpper();
    const QString zoneName = locale.toString(start, QStringLiteral("t")).toUpper();
    return (day + " | " + from + " to " + to + " " + zoneName).toStdString();
}

std::size_t hashValue(const MeetingMetadata::Attendee& a) {
    std::size_t seed = 0;
    hashText(seed, a.id);
    hashText(seed, a.email);
    feedText(seed, a.name);
    feedUrl(seed, a.picture);
    feedUrl(seed, a.linkedin);
    return seed;
}

std::size_t hashValue(const MeetingMetadata& m) {
    std::size_t seed = 0;
    hashText(seed, m.title());
    hashText(seed, rawValue(m.state()));
    hashCombine(seed, m.platform().has_value());
    if (m.platform()) hashText(seed, m.platform()->rawValue());
    hashCombine(seed, static_cast<std::size_t>(m.startedAt().toMSecsSinceEpoch()));
    hashCombine(seed, static_cast<std::size_t>(m.endedAt().toMSecsSinceEpoch()));
    feedText(seed, m.audioId());
    feedText(seed, m.notesId());
    feedText(seed, m.sourceId());
    feedText(seed, m.summaryId());
    feedText(seed, m.calendarEventId());
    hashCombine(seed, m.attendees().size());
    for (const auto& a : m.attendees()) hashCombine(seed, hashValue(a));
    feedMap(seed, m.userSpeakers());
    feedMap(seed, m.systemSpeakers());
    return seed;
}

} // namespace velmora
