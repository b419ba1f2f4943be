#include "VelmoraKit/domain/MeetingMetadata.h"

#include <array>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/domain/Hashing.h"
#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

namespace {

constexpr std::array<std::string_view, 7> stateNames{"unstarted",  "transcribing",    "transcribed", "summarizing",
                                                     "summarized", "speech_analyzed", "error"};

std::optional<std::string> text(const JSON& json) {
    if (json.type() != JSON::Type::string) return std::nullopt;
    return std::string(json.stringView());
}

std::optional<QUrl> strictUrl(const JSON& json) {
    if (json.type() != JSON::Type::string) return std::nullopt;
    return records::parseUrl(json.stringView());
}

std::map<std::string, std::string> speakers(const JSON& json) {
    std::map<std::string, std::string> out;
    json.forEachMember([&](std::string_view key, const JSON& value) { out[std::string(key)] = value.stringValue(); });
    return out;
}

std::string describe(JSONError error) {
    switch (error) {
    case JSONError::notExist: return "a required key is missing (id or email)";
    case JSONError::wrongType: return "a value is of the wrong type";
    default: return std::string(localizedDescription(error));
    }
}

void feedUrl(std::size_t& seed, const std::optional<QUrl>& url) {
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
    JSONReader r(json);
    Attendee a{.id = r.field<std::string>("id"), .email = r.field<std::string>("email")};
    if (!r.ok()) return std::unexpected(*r.error());
    a.name = text(json["name"]);
    a.picture = strictUrl(json["picture_url"]);
    a.linkedin = strictUrl(json["linkedin_url"]);
    return a;
}

std::optional<MeetingMetadata> MeetingMetadata::create(const JSON& json) {
    MeetingMetadata m;
    auto title = text(json["title"]);
    if (!title) {
        Log::error("meetingTranscriptionMissingTitle", [] { return "meeting transcription missing title"; });
        return std::nullopt;
    }
    m.title_ = std::move(*title);

    const JSON stateValue = json["state"];
    const auto state = stateValue.type() == JSON::Type::string ? fromRaw<State>(stateValue.stringView()) : std::nullopt;
    if (!state) {
        Log::error("meetingTranscriptionMissingStatus", [] { return "meeting transcription missing status"; });
        return std::nullopt;
    }
    m.state_ = *state;

    const JSON start = json["started_at"];
    const auto startedAt = start.type() == JSON::Type::string ? records::serverTimestamp(start.stringView()) : std::nullopt;
    if (!startedAt) {
        Log::error("meetingTranscriptionMissingStartAt", [] { return "meeting transcription missing start at"; });
        return std::nullopt;
    }
    m.startedAt_ = *startedAt;

    const JSON end = json["ended_at"];
    const auto endedAt = end.type() == JSON::Type::string ? records::serverTimestamp(end.stringView()) : std::nullopt;
    if (!endedAt) {
        Log::error("meetingTranscriptionMissingEndAt", [] { return "meeting transcription missing end at"; });
        return std::nullopt;
    }
    m.endedAt_ = *endedAt;

    m.platform_ = MeetingPlatform::fromRaw(json["platform"].stringValue());
    m.audioId_ = text(json["audio_id"]);
    m.notesId_ = text(json["notes_id"]);
    m.sourceId_ = text(json["source_id"]);
    m.summaryId_ = text(json["summary_id"]);
    m.calendarEventId_ = text(json["calendar_event_id"]);

    const JSON attendees = json["attendees"];
    const JSON* elements = attendees.elementsData();
    m.attendees_.reserve(attendees.elementCount());
    for (std::size_t i = 0; i < attendees.elementCount(); ++i) {
        auto attendee = Attendee::fromJSON(elements[i]);
        if (attendee) {
            m.attendees_.push_back(std::move(*attendee));
        } else {
            const JSONError error = attendee.error();
            Log::error("failDecodeMeetingAttendee",
                       [&] { return "failed to decode velmora meeting attendee: " + describe(error); });
        }
    }

    m.userSpeakers_ = speakers(json["user_speakers"]);
    m.systemSpeakers_ = speakers(json["system_speakers"]);
    return m;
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
