#include "VelmoraKit/domain/Transcription.h"

#include "VelmoraKit/domain/RecordCoding.h"
#include "VelmoraKit/domain/Hashing.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora {

std::expected<TranscriptionMessageDuration, JSONError> TranscriptionMessageDuration::fromJSON(const JSON& json) {
    JSONReader r(json);
    TranscriptionMessageDuration d{.start = r.field<std::string>("start"), .end = r.field<std::string>("end")};
    return r.finish(std::move(d));
}
JSON TranscriptionMessageDuration::toJSON() const { return JSON::makeDictionary({{"start", start}, {"end", end}}); }

std::expected<TranscriptionMessageSpeaker, JSONError> TranscriptionMessageSpeaker::fromJSON(const JSON& json) {
    JSONReader r(json);
    TranscriptionMessageSpeaker s{.name = r.field<std::string>("name")};
    return r.finish(std::move(s));
}
JSON TranscriptionMessageSpeaker::toJSON() const { return JSON::makeDictionary({{"name", name}}); }

std::expected<TranscriptionMessagePayload, JSONError> TranscriptionMessagePayload::fromJSON(const JSON& json) {
    JSONReader r(json);
    TranscriptionMessagePayload p{.content = r.field<std::string>("content")};
    return r.finish(std::move(p));
}
JSON TranscriptionMessagePayload::toJSON() const { return JSON::makeDictionary({{"content", content}}); }

std::expected<TranscriptionMessage, JSONError> TranscriptionMessage::fromJSON(const JSON& json) {
    JSONReader r(json);
    if (!r.ok()) return std::unexpected(*r.error());
    TranscriptionMessage m{.id = VelmoraKit::Util::generateBase62(12),
                           .duration = r.field<TranscriptionMessageDuration>("duration"),
                           .from = r.field<TranscriptionMessageSpeaker>("from"),
                           .payload = r.field<TranscriptionMessagePayload>("payload")};
    return r.finish(std::move(m));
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
    JSONReader r(json);
    Transcription t{.messages = r.field<std::vector<TranscriptionMessage>>("messages")};
    return r.finish(std::move(t));
}

JSON Transcription::toJSON() const { return JSON::makeDictionary({{"messages", encode(messages)}}); }

namespace {
void feed(std::size_t& seed, const TranscriptionMessage& m) {
    hashText(seed, m.id);
    hashText(seed, m.duration.start);
    hashText(seed, m.duration.end);
    hashText(seed, m.from.name);
    hashText(seed, m.payload.content);
}
} // namespace

std::size_t hashValue(const TranscriptionMessage& message) {
    std::size_t seed = 0;
    feed(seed, message);
    return seed;
}

std::size_t hashValue(const Transcription& transcription) {
    std::size_t seed = 0;
    hashCombine(seed, transcription.messages.size());
    for (const auto& m : transcription.messages) feed(seed, m);
    return seed;
}

} // namespace velmora
