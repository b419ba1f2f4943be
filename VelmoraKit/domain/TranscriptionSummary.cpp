#include "VelmoraKit/domain/TranscriptionSummary.h"

#include "VelmoraKit/domain/Hashing.h"
#include "VelmoraKit/domain/RecordCoding.h"

namespace velmora {

std::expected<TranscriptionSummary::SummaryMessage, JSONError>
TranscriptionSummary::SummaryMessage::fromJSON(const JSON& json) {
    JSONReader r(json);
    if (!r.ok()) return std::unexpected(*r.error());
    SummaryMessage s{.id = records::newIdentifier().str(),
                     .title = r.field<std::string>("title"),
                     .content = r.field<std::string>("content")};
    return r.finish(std::move(s));
}

JSON TranscriptionSummary::SummaryMessage::toJSON() const {
    return JSON::makeDictionary({{"title", title}, {"content", content}});
}

std::expected<TranscriptionSummary, JSONError> TranscriptionSummary::fromJSON(const JSON& json) {
    JSONReader r(json);
    TranscriptionSummary s{.summary = r.field<std::vector<SummaryMessage>>("summary")};
    return r.finish(std::move(s));
}

JSON TranscriptionSummary::toJSON() const { return JSON::makeDictionary({{"summary", encode(summary)}}); }

namespace transcription_summary {
namespace {
void feed(std::size_t& seed, const TranscriptionSummary::SummaryMessage& s) {
    hashText(seed, s.id);
    hashText(seed, s.title);
    hashText(seed, s.content);
}
} // namespace
} // namespace transcription_summary

std::size_t hashValue(const TranscriptionSummary::SummaryMessage& section) {
    std::size_t seed = 0;
    transcription_summary::feed(seed, section);
    return seed;
}

std::size_t hashValue(const TranscriptionSummary& summary) {
    std::size_t seed = 0;
    hashCombine(seed, summary.summary.size());
    for (const auto& s : summary.summary) transcription_summary::feed(seed, s);
    return seed;
}

} // namespace velmora
