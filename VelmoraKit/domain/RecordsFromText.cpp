// Large backend answers read straight from their JSON text into records: the
// only place the domain walks the parser's document.
#include "VelmoraKit/core/JSONDocument.h"
#include "VelmoraKit/domain/MeetingsRepository.h"
#include "VelmoraKit/domain/RecordReaders.h"
#include "VelmoraKit/domain/Transcription.h"

namespace velmora {

std::optional<MeetingsRepository::Meetings> MeetingsRepository::meetingsOfData(std::string_view text) {
    auto page = JSONDocument::read(text, [](const JSONDocumentNode& root) -> std::optional<Meetings> {
        if (!root.isObject() && !root.isArray()) return std::nullopt;
        return records::readMeetingsPage(root);
    });
    if (!page) return std::nullopt;
    return std::move(*page);
}

std::expected<Transcription, JSONError> Transcription::fromData(std::string_view text) {
    auto read = JSONDocument::read(text, [](const JSONDocumentNode& root) { return records::readTranscription(root); });
    if (!read) return std::unexpected(read.error());
    return std::move(*read);
}

} // namespace velmora
