#pragma once
// What the backend keeps about one recorded meeting besides its transcript,
// summary and notes. Reached as `Meeting::Metadata`.
//
// The parse insists on title, state, start and end (the first that fails is
// logged and the parse gives none); everything else falls back to absent or
// empty, and attendees that cannot be read are dropped one by one.
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/InlineText.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

namespace records {
template <class Node> struct MetadataReader;
}

class MeetingMetadata {
public:
    enum class State { unstarted, transcribing, transcribed, summarizing, summarized, speech_analyzed, error };

    // One invited person of the meeting (not the backend's person record).
    struct Attendee {
        std::string id;
        // Addresses of up to 31 bytes, nearly all, are held inline.
        using Email = InlineText<31>;
        Email email;
        std::optional<std::string> name;
        // Parsed when read (url()); none when absent or no valid address.
        records::URLText picture;
        records::URLText linkedin;

        Attendee() = default;
        Attendee(const Attendee&) = default;
        Attendee(Attendee&&) noexcept = default;
        Attendee& operator=(const Attendee&) = default;
        Attendee& operator=(Attendee&&) noexcept = default;
        // The two addresses usually share a block: one count for both.
        ~Attendee() { records::URLText::releaseTogether(picture, linkedin); }

        // "id" and "email" are required; the rest is absent when unreadable.
        static std::expected<Attendee, JSONError> fromJSON(const JSON& json);
        bool operator==(const Attendee&) const = default;
    };

    // Gives none when title, state, started_at or ended_at is missing or unreadable.
    static std::optional<MeetingMetadata> create(const JSON& json);

    const std::string& title() const { return title_; }
    State state() const { return state_; }
    std::optional<MeetingPlatform> platform() const { return platform_; }
    const QDateTime& startedAt() const { return startedAt_; }
    const QDateTime& endedAt() const { return endedAt_; }
    const std::optional<std::string>& audioId() const { return audioId_; }
    const std::optional<std::string>& notesId() const { return notesId_; }
    const std::optional<std::string>& sourceId() const { return sourceId_; }
    const std::optional<std::string>& summaryId() const { return summaryId_; }
    const std::optional<std::string>& calendarEventId() const { return calendarEventId_; }
    const std::vector<Attendee>& attendees() const { return attendees_; }
    const std::map<std::string, std::string>& userSpeakers() const { return userSpeakers_; }
    const std::map<std::string, std::string>& systemSpeakers() const { return systemSpeakers_; }

    // "FRIDAY, MARCH 1, 2024 | 10:00 AM to 11:00 AM PST" in `locale` and `zone`.
    std::string getFormattedMeetingTime(const QLocale& locale = QLocale(),
                                        const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    bool operator==(const MeetingMetadata&) const = default;

private:
    template <class Node> friend struct records::MetadataReader;
    MeetingMetadata() = default;

    std::string title_;
    State state_ = State::unstarted;
    std::optional<MeetingPlatform> platform_;
    QDateTime startedAt_;
    QDateTime endedAt_;
    std::optional<std::string> audioId_;
    std::optional<std::string> notesId_;
    std::optional<std::string> sourceId_;
    std::optional<std::string> summaryId_;
    std::optional<std::string> calendarEventId_;
    std::vector<Attendee> attendees_;
    std::map<std::string, std::string> userSpeakers_;
    std::map<std::string, std::string> systemSpeakers_;
};

std::string_view rawValue(MeetingMetadata::State state);
template <class E> std::optional<E> fromRaw(std::string_view raw);
template <> std::optional<MeetingMetadata::State> fromRaw<MeetingMetadata::State>(std::string_view raw);

std::size_t hashValue(const MeetingMetadata::Attendee& attendee);
std::size_t hashValue(const MeetingMetadata& metadata);

} // namespace velmora

template <> struct std::hash<velmora::MeetingMetadata> {
    std::size_t operator()(const velmora::MeetingMetadata& m) const { return velmora::hashValue(m); }
};
template <> struct std::hash<velmora::MeetingMetadata::Attendee> {
    std::size_t operator()(const velmora::MeetingMetadata::Attendee& a) const { return velmora::hashValue(a); }
};
