#pragma once
// A meeting's transcript as the backend returns it:
//   {"messages": [{"duration": {"start", "end"}, "from": {"name"}, "payload": {"content"}}]}
// Each decoded message gets a fresh random id for lists; the id never travels
// in JSON, so decoding the same text twice gives different ids.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QLocale>
#include <QTimeZone>

#include "VelmoraKit/core/JSONCoding.h"
#include "VelmoraKit/domain/InlineText.h"
#include "VelmoraKit/domain/SharedText.h"

namespace velmora {

struct TranscriptionMessageDuration {
    // Backend timestamps, kept as received; their 28 characters fit inline.
    using Timestamp = InlineText<31>;
    Timestamp start;
    Timestamp end;

    static std::expected<TranscriptionMessageDuration, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    bool operator==(const TranscriptionMessageDuration&) const = default;
};

struct TranscriptionMessageSpeaker {
    std::string name;

    static std::expected<TranscriptionMessageSpeaker, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    bool operator==(const TranscriptionMessageSpeaker&) const = default;
};

struct TranscriptionMessagePayload {
    // Shares one block with the other texts of its transcript.
    SharedText content;

    static std::expected<TranscriptionMessagePayload, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    bool operator==(const TranscriptionMessagePayload&) const = default;
};

struct TranscriptionMessage {
    RecordId id;
    TranscriptionMessageDuration duration;
    TranscriptionMessageSpeaker from;
    TranscriptionMessagePayload payload;

    static std::expected<TranscriptionMessage, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;

    // The start as "h:mm:ss a" in `locale` and `zone` ("2:07:09 PM"); "" when
    // the start is not a backend timestamp.
    std::string getFormattedMeetingDetailsTime(const QLocale& locale = QLocale(),
                                               const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    // Messages are the same utterance when they span the same time.
    friend bool operator==(const TranscriptionMessage& a, const TranscriptionMessage& b) {
        return a.duration == b.duration;
    }
};

struct Transcription {
    std::vector<TranscriptionMessage> messages;

    static std::expected<Transcription, JSONError> fromJSON(const JSON& json);
    // The same read straight from JSON text, without building `JSON` values
    // (invalidJSON when the text is no JSON).
    static std::expected<Transcription, JSONError> fromData(std::string_view text);
    // The same for the body of the backend's answer, read where it lies when
    // it has room after its bytes.
    static std::expected<Transcription, JSONError> fromBody(const QByteArray& body);
    JSON toJSON() const;
    bool operator==(const Transcription&) const = default;
};

std::size_t hashValue(const TranscriptionMessage& message);
std::size_t hashValue(const Transcription& transcription);

} // namespace velmora

template <> struct std::hash<velmora::TranscriptionMessage> {
    std::size_t operator()(const velmora::TranscriptionMessage& m) const { return velmora::hashValue(m); }
};
template <> struct std::hash<velmora::Transcription> {
    std::size_t operator()(const velmora::Transcription& t) const { return velmora::hashValue(t); }
};
