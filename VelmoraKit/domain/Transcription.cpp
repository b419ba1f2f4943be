#include "VelmoraKit/domain/Transcription.h"

#include "VelmoraKit/domain/Hashing.h"
#include "VelmoraKit/domain/RecordReaders.h"

namespace velmora {

std::expected<TranscriptionMessageDuration, JSONError> TranscriptionMessageDuration::fromJSON(const JSON& json) {
    return records::readDuration(JSONValueNode(json));
}
JSON TranscriptionMessageDuration::toJSON() const { return JSON::makeDictionary({{"start", start.view()}, {"end", end.view()}}); }

std::expected<TranscriptionMessageSpeaker, JSONError> TranscriptionMessageSpeaker::fromJSON(const JSON& json) {
    return records::readSpeaker(JSONValueNode(json));
}
JSON TranscriptionMessageSpeaker::toJSON() const { return JSON::makeDictionary({{"name", name}}); }

std::expected<TranscriptionMessagePayload, JSONError> TranscriptionMessagePayload::fromJSON(const JSON& json) {
    return records::readPayload(JSONValueNode(json));
}
JSON TranscriptionMessagePayload::toJSON() const { return JSON::makeDictionary({{"content", content.view()}}); }

std::expected<TranscriptionMessage, JSONError> TranscriptionMessage::fromJSON(const JSON& json) {
    return records::readMessage(JSONValueNode(json));
}

JSON TranscriptionMessage::toJSON() const {
    return JSON::makeDictionary({{"duration", duration.toJSON()}, {"from", from.toJSON()}, {"payload", payload.toJSON()}});
}

std::string TranscriptionMessage::getFormattedMeetingDetailsTime(const QLocale& locale, const QTimeZone& zone) const {
    const auto date = records::serverTimestamp(duration.start);
    if (!date) return "";
    return locale.toString(date->toTimeZone(zone), QStringLiteral("h:mm:ss AP")).toStdString();
}

std::expected<Transcription, JSONError> Transcription::fromJSON(const JSON& json) {
    return records::readTranscription(JSONValueNode(json));
}

JSON Transcription::toJSON() const { return JSON::makeDictionary({{"messages", encode(messages)}}); }

namespace transcription_impl {
namespace {
void feed(std::size_t& seed, const TranscriptionMessage& m) {
    hashText(seed, m.id);
    hashText(seed, m.duration.start);
    hashText(seed, m.duration.end);
    hashText(seed, m.from.name);
    hashText(seed, m.payload.content);
}
} // namespace
} // namespace transcription_impl

std::size_t hashValue(const TranscriptionMessage& message) {
    std::size_t seed = 0;
    transcription_impl::feed(seed, message);
    return seed;
}

std::size_t hashValue(const Transcription& transcription) {
    std::size_t seed = 0;
    hashCombine(seed, transcription.messages.size());
    for (const auto& m : transcription.messages) transcription_impl::feed(seed, m);
    return seed;
}

} // namespace velmora
