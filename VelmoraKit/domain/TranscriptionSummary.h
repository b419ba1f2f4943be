#pragma once
// A meeting's summary: {"summary": [{"title", "content"}]}. Sections get a
// fresh random id at every decoding for lists; the id is never written.
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSONCoding.h"

namespace velmora {

struct TranscriptionSummary {
    struct SummaryMessage {
        std::string id;
        std::string title;
        std::string content;

        static std::expected<SummaryMessage, JSONError> fromJSON(const JSON& json);
        JSON toJSON() const;
        bool operator==(const SummaryMessage&) const = default;
    };

    std::vector<SummaryMessage> summary;

    static std::expected<TranscriptionSummary, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    bool operator==(const TranscriptionSummary&) const = default;
};

std::size_t hashValue(const TranscriptionSummary::SummaryMessage& section);
std::size_t hashValue(const TranscriptionSummary& summary);

} // namespace velmora

template <> struct std::hash<velmora::TranscriptionSummary::SummaryMessage> {
    std::size_t operator()(const velmora::TranscriptionSummary::SummaryMessage& s) const { return velmora::hashValue(s); }
};
template <> struct std::hash<velmora::TranscriptionSummary> {
    std::size_t operator()(const velmora::TranscriptionSummary& s) const { return velmora::hashValue(s); }
};
