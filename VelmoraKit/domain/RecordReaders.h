#pragma once
// The backend's meeting and transcript records read from a node of either
// source (VelmoraKit/core/JSONNode.h): a `JSON` value, or the parser's
// document when a whole answer is read straight from its text. Each record
// has one reader, so both sources read it alike. Private to the domain's
// sources.
#include <array>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelmoraKit/core/JSONNode.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/domain/Meeting.h"
#include "VelmoraKit/domain/MeetingMetadata.h"
#include "VelmoraKit/domain/RecordCoding.h"
#include "VelmoraKit/domain/Transcription.h"

namespace velmora::records {

inline std::string describeAttendeeError(JSONError error) {
    switch (error) {
    case JSONError::notExist: return "a required key is missing (id or email)";
    case JSONError::wrongType: return "a value is of the wrong type";
    default: return std::string(localizedDescription(error));
    }
}

// An attendee read into `a`, a fresh value, except its addresses, which go
// to `addresses` (picture, then profile; empty when absent or of another
// kind) for the caller to place. Gives the failure, if any. Filling the
// caller's value saves a move of each of a page's thousands of attendees.
template <class Node>
std::optional<JSONError> readAttendeeInto(const Node& node, MeetingMetadata::Attendee& a, SharedTextBlock& addresses) {
    static constexpr std::array<std::string_view, 5> keys{"id", "email", "name", "picture_url", "linkedin_url"};
    JSONFields<Node, 5> f(node, keys);
    a.id = std::string(f.textView(0)); // built in place: cheaper than assigning into a string
    a.email = f.textView(1);
    if (!f.ok()) return f.error();
    if (auto name = f.string(2)) a.name.emplace(*name);
    addresses.add(f.string(3).value_or(std::string_view()));
    addresses.add(f.string(4).value_or(std::string_view()));
    return std::nullopt;
}

template <class Node> std::expected<MeetingMetadata::Attendee, JSONError> readAttendee(const Node& node) {
    MeetingMetadata::Attendee a;
    SharedTextBlock addresses;
    if (auto error = readAttendeeInto(node, a, addresses)) return std::unexpected(*error);
    auto texts = addresses.make();
    a.picture = URLText(std::move(texts[0]));
    a.linkedin = URLText(std::move(texts[1]));
    return a;
}

template <class Node> struct MetadataReader {
    static std::map<std::string, std::string> speakers(const std::optional<Node>& member) {
        std::map<std::string, std::string> out;
        if (member) member->forEachMember([&](std::string_view key, const Node& value) { out[std::string(key)] = value.stringValue(); });
        return out;
    }

    static std::optional<MeetingMetadata> read(const Node& node) {
        using State = MeetingMetadata::State;
        static constexpr std::array<std::string_view, 13> keys{
            "title",    "state",     "started_at", "ended_at",          "platform",  "audio_id",     "notes_id",
            "source_id", "summary_id", "calendar_event_id", "attendees", "user_speakers", "system_speakers"};
        // Anything but an object has none of them.
        JSONFields<Node, 13> f(node, keys);
        MeetingMetadata m;

        const auto title = f.string(0);
        if (!title) {
            Log::error("meetingTranscriptionMissingTitle", [] { return "meeting transcription missing title"; });
            return std::nullopt;
        }
        m.title_ = std::string(*title);

        const auto stateText = f.string(1);
        const auto state = stateText ? fromRaw<State>(*stateText) : std::nullopt;
        if (!state) {
            Log::error("meetingTranscriptionMissingStatus", [] { return "meeting transcription missing status"; });
            return std::nullopt;
        }
        m.state_ = *state;

        const auto start = f.string(2);
        const auto startedAt = start ? serverTimestamp(*start) : std::nullopt;
        if (!startedAt) {
            Log::error("meetingTranscriptionMissingStartAt", [] { return "meeting transcription missing start at"; });
            return std::nullopt;
        }
        m.startedAt_ = *startedAt;

        const auto end = f.string(3);
        const auto endedAt = end ? serverTimestamp(*end) : std::nullopt;
        if (!endedAt) {
            Log::error("meetingTranscriptionMissingEndAt", [] { return "meeting transcription missing end at"; });
            return std::nullopt;
        }
        m.endedAt_ = *endedAt;

        const auto platform = f.get(4);
        m.platform_ = MeetingPlatform::fromRaw(platform ? platform->stringValue() : std::string());
        auto text = [&](std::size_t i) -> std::optional<std::string> {
            if (auto t = f.string(i)) return std::string(*t);
            return std::nullopt;
        };
        m.audioId_ = text(5);
        m.notesId_ = text(6);
        m.sourceId_ = text(7);
        m.summaryId_ = text(8);
        m.calendarEventId_ = text(9);

        if (const auto attendees = f.get(10); attendees && attendees->isArray()) {
            m.attendees_.reserve(attendees->elementCount());
            // The meeting's addresses share one block.
            SharedTextBlock addresses;
            addresses.reserve(2 * attendees->elementCount());
            attendees->forEachElement([&](const Node& element) {
                if (const auto error = readAttendeeInto(element, m.attendees_.emplace_back(), addresses)) {
                    m.attendees_.pop_back();
                    Log::error("failDecodeMeetingAttendee", [&] {
                        return "failed to decode velmora meeting attendee: " + describeAttendeeError(*error);
                    });
                }
            });
            addresses.make([&](std::size_t i, SharedText&& text) {
                (i % 2 == 0 ? m.attendees_[i / 2].picture : m.attendees_[i / 2].linkedin) = URLText(std::move(text));
            });
        }

        m.userSpeakers_ = speakers(f.get(11));
        m.systemSpeakers_ = speakers(f.get(12));
        return m;
    }
};

// A meeting with its metadata when that parses; null (logged) without a
// string "id".
template <class Node> std::shared_ptr<Meeting> readMeeting(const Node& node) {
    static constexpr std::array<std::string_view, 1> keys{"id"};
    JSONFields<Node, 1> f(node, keys);
    const auto id = f.string(0);
    if (!id) {
        Log::error("meetingDetailsMissingId", [] { return "meeting details missing id"; });
        return nullptr;
    }
    auto meeting = std::make_shared<Meeting>(std::string(*id));
    meeting->metadata = MetadataReader<Node>::read(node);
    return meeting;
}

// The meetings of a page: its "transcripts" (none when that is no array).
template <class Node> std::vector<std::shared_ptr<Meeting>> readMeetingsPage(const Node& page) {
    static constexpr std::array<std::string_view, 1> keys{"transcripts"};
    JSONFields<Node, 1> f(page, keys);
    std::vector<std::shared_ptr<Meeting>> out;
    const auto transcripts = f.get(0);
    if (!transcripts || !transcripts->isArray()) return out;
    out.reserve(transcripts->elementCount());
    transcripts->forEachElement([&](const Node& element) {
        if (auto meeting = readMeeting(element)) out.push_back(std::move(meeting));
    });
    return out;
}

// Transcript records are read into the caller's values, as attendees are.
template <class Node> std::optional<JSONError> readDurationInto(const Node& node, TranscriptionMessageDuration& d) {
    static constexpr std::array<std::string_view, 2> keys{"start", "end"};
    JSONFields<Node, 2> f(node, keys);
    d.start = f.textView(0);
    d.end = f.textView(1);
    return f.error();
}

template <class Node> std::optional<JSONError> readSpeakerInto(const Node& node, TranscriptionMessageSpeaker& s) {
    static constexpr std::array<std::string_view, 1> keys{"name"};
    JSONFields<Node, 1> f(node, keys);
    s.name = std::string(f.textView(0));
    return f.error();
}

template <class Node> std::optional<JSONError> readPayloadContent(const Node& node, std::string_view& content) {
    static constexpr std::array<std::string_view, 1> keys{"content"};
    JSONFields<Node, 1> f(node, keys);
    content = f.textView(0);
    return f.error();
}

// A record read by one of the readers above, as an expected value.
template <class T, class Node, class ReadInto> std::expected<T, JSONError> readValue(const Node& node, ReadInto&& read) {
    T value;
    if (auto error = read(node, value)) return std::unexpected(*error);
    return value;
}

template <class Node> std::expected<TranscriptionMessageDuration, JSONError> readDuration(const Node& node) {
    return readValue<TranscriptionMessageDuration>(node, readDurationInto<Node>);
}

template <class Node> std::expected<TranscriptionMessageSpeaker, JSONError> readSpeaker(const Node& node) {
    return readValue<TranscriptionMessageSpeaker>(node, readSpeakerInto<Node>);
}

template <class Node> std::expected<TranscriptionMessagePayload, JSONError> readPayload(const Node& node) {
    const auto content = readValue<std::string_view>(node, readPayloadContent<Node>);
    if (!content) return std::unexpected(content.error());
    return TranscriptionMessagePayload{.content = SharedText(*content)};
}

// A fresh id first, then "duration", "from" and "payload"; the payload's
// content goes to `contents` for the caller to place, so that the texts of a
// whole transcript share one block.
template <class Node>
std::optional<JSONError> readMessageInto(const Node& node, TranscriptionMessage& m, SharedTextBlock& contents) {
    static constexpr std::array<std::string_view, 3> keys{"duration", "from", "payload"};
    JSONFields<Node, 3> f(node, keys);
    if (!f.ok()) return f.error();
    m.id = newIdentifier();
    f.recordInto(0, readDurationInto<Node>, m.duration);
    f.recordInto(1, readSpeakerInto<Node>, m.from);
    std::string_view content;
    f.recordInto(2, readPayloadContent<Node>, content);
    if (!f.ok()) return f.error();
    contents.add(content);
    return std::nullopt;
}

template <class Node> std::expected<TranscriptionMessage, JSONError> readMessage(const Node& node) {
    TranscriptionMessage m;
    SharedTextBlock contents;
    if (auto error = readMessageInto(node, m, contents)) return std::unexpected(*error);
    m.payload.content = std::move(contents.make().front());
    return m;
}

// The messages of a list, each read into its place; the first that fails
// fails the list (as decoding a std::vector does).
template <class Node> std::optional<JSONError> readMessagesInto(const Node& list, std::vector<TranscriptionMessage>& out) {
    if (!list.isArray()) return list.kindError();
    out.reserve(list.elementCount());
    SharedTextBlock contents;
    contents.reserve(list.elementCount());
    std::optional<JSONError> error;
    list.forEachElement([&](const Node& item) {
        if (!error) error = readMessageInto(item, out.emplace_back(), contents);
    });
    if (error) return error;
    contents.make([&](std::size_t i, SharedText&& text) { out[i].payload.content = std::move(text); });
    return std::nullopt;
}

template <class Node> std::expected<Transcription, JSONError> readTranscription(const Node& node) {
    static constexpr std::array<std::string_view, 1> keys{"messages"};
    JSONFields<Node, 1> f(node, keys);
    Transcription t;
    f.recordInto(0, readMessagesInto<Node>, t.messages);
    return f.finish(std::move(t));
}

} // namespace velmora::records
