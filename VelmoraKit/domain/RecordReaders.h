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

// An attendee without its addresses, which go to `addresses` (picture, then
// profile; empty when absent or of another kind) for the caller to place.
template <class Node>
std::expected<MeetingMetadata::Attendee, JSONError> readAttendeeLeavingAddresses(const Node& node,
                                                                                 SharedTextBlock& addresses) {
    static constexpr std::array<std::string_view, 5> keys{"id", "email", "name", "picture_url", "linkedin_url"};
    JSONFields<Node, 5> f(node, keys);
    MeetingMetadata::Attendee a{.id = f.text(0), .email = MeetingMetadata::Attendee::Email(f.textView(1))};
    if (!f.ok()) return std::unexpected(*f.error());
    if (auto name = f.string(2)) a.name.emplace(*name);
    addresses.add(f.string(3).value_or(std::string_view()));
    addresses.add(f.string(4).value_or(std::string_view()));
    return a;
}

template <class Node> std::expected<MeetingMetadata::Attendee, JSONError> readAttendee(const Node& node) {
    SharedTextBlock addresses;
    auto a = readAttendeeLeavingAddresses(node, addresses);
    if (!a) return a;
    auto texts = addresses.make();
    a->picture = URLText(std::move(texts[0]));
    a->linkedin = URLText(std::move(texts[1]));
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
                auto attendee = readAttendeeLeavingAddresses(element, addresses);
                if (attendee) {
                    m.attendees_.push_back(std::move(*attendee));
                } else {
                    const JSONError error = attendee.error();
                    Log::error("failDecodeMeetingAttendee", [&] {
                        return "failed to decode velmora meeting attendee: " + describeAttendeeError(error);
                    });
                }
            });
            auto texts = addresses.make();
            for (std::size_t i = 0; i < m.attendees_.size(); ++i) {
                m.attendees_[i].picture = URLText(std::move(texts[2 * i]));
                m.attendees_[i].linkedin = URLText(std::move(texts[2 * i + 1]));
            }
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

template <class Node> std::expected<TranscriptionMessageDuration, JSONError> readDuration(const Node& node) {
    static constexpr std::array<std::string_view, 2> keys{"start", "end"};
    JSONFields<Node, 2> f(node, keys);
    using Timestamp = TranscriptionMessageDuration::Timestamp;
    TranscriptionMessageDuration d{.start = Timestamp(f.textView(0)), .end = Timestamp(f.textView(1))};
    return f.finish(std::move(d));
}

template <class Node> std::expected<TranscriptionMessageSpeaker, JSONError> readSpeaker(const Node& node) {
    static constexpr std::array<std::string_view, 1> keys{"name"};
    JSONFields<Node, 1> f(node, keys);
    TranscriptionMessageSpeaker s{.name = f.text(0)};
    return f.finish(std::move(s));
}

template <class Node> std::expected<std::string_view, JSONError> readPayloadContent(const Node& node) {
    static constexpr std::array<std::string_view, 1> keys{"content"};
    JSONFields<Node, 1> f(node, keys);
    std::string_view content = f.textView(0);
    return f.finish(std::move(content));
}

template <class Node> std::expected<TranscriptionMessagePayload, JSONError> readPayload(const Node& node) {
    auto content = readPayloadContent(node);
    if (!content) return std::unexpected(content.error());
    return TranscriptionMessagePayload{.content = SharedText(*content)};
}

// A fresh id first, then "duration", "from" and "payload"; the payload's
// content goes to `contents` for the caller to place, so that the texts of a
// whole transcript share one block.
template <class Node>
std::expected<TranscriptionMessage, JSONError> readMessageLeavingContent(const Node& node, SharedTextBlock& contents) {
    static constexpr std::array<std::string_view, 3> keys{"duration", "from", "payload"};
    JSONFields<Node, 3> f(node, keys);
    if (!f.ok()) return std::unexpected(*f.error());
    TranscriptionMessage m{.id = newIdentifier(),
                           .duration = f.record(0, readDuration<Node>),
                           .from = f.record(1, readSpeaker<Node>)};
    const std::string_view content = f.record(2, readPayloadContent<Node>);
    if (!f.ok()) return std::unexpected(*f.error());
    contents.add(content);
    return m;
}

template <class Node> std::expected<TranscriptionMessage, JSONError> readMessage(const Node& node) {
    SharedTextBlock contents;
    auto m = readMessageLeavingContent(node, contents);
    if (m) m->payload.content = std::move(contents.make().front());
    return m;
}

template <class Node> std::expected<Transcription, JSONError> readTranscription(const Node& node) {
    static constexpr std::array<std::string_view, 1> keys{"messages"};
    JSONFields<Node, 1> f(node, keys);
    Transcription t{.messages = f.record(0, [](const Node& list) {
        SharedTextBlock contents;
        contents.reserve(list.elementCount());
        auto messages = readList(list, [&](const Node& item) { return readMessageLeavingContent(item, contents); });
        if (messages) {
            auto texts = contents.make();
            for (std::size_t i = 0; i < messages->size(); ++i) (*messages)[i].payload.content = std::move(texts[i]);
        }
        return messages;
    })};
    return f.finish(std::move(t));
}

} // namespace velmora::records
