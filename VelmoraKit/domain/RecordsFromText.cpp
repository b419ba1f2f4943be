// Large backend answers read straight from their JSON text into records: the
// only place the domain walks the parser's document.
#include "VelmoraKit/core/JSONDocument.h"
#include "VelmoraKit/domain/MeetingsRepository.h"
#include "VelmoraKit/domain/RecordReaders.h"
#include "VelmoraKit/domain/Transcription.h"

namespace velmora {

namespace {

// A page or a transcript read by `parse(read)`, one of JSONDocument's reads.
template <class Parse> std::optional<MeetingsRepository::Meetings> readMeetingsPage(Parse&& parse) {
    using Meetings = MeetingsRepository::Meetings;
    auto page = parse([](const JSONDocumentNode& root) -> std::optional<Meetings> {
        if (!root.isObject() && !root.isArray()) return std::nullopt;
        return records::readMeetingsPage(root);
    });
    if (!page) return std::nullopt;
    return std::move(*page);
}

template <class Parse> std::expected<Transcription, JSONError> readTranscription(Parse&& parse) {
    auto read = parse([](const JSONDocumentNode& root) { return records::readTranscription(root); });
    if (!read) return std::unexpected(read.error());
    return std::move(*read);
}

} // namespace

std::optional<MeetingsRepository::Meetings> MeetingsRepository::meetingsOfData(std::string_view text) {
    return readMeetingsPage([&](auto&& read) { return JSONDocument::read(text, read); });
}

std::optional<MeetingsRepository::Meetings> MeetingsRepository::meetingsOfBody(const QByteArray& body) {
    return readMeetingsPage([&](auto&& read) { return JSONDocument::readBody(body, read); });
}

std::expected<Transcription, JSONError> Transcription::fromData(std::string_view text) {
    return readTranscription([&](auto&& read) { return JSONDocument::read(text, read); });
}

std::expected<Transcription, JSONError> Transcription::fromBody(const QByteArray& body) {
    return readTranscription([&](auto&& read) { return JSONDocument::readBody(body, read); });
}

} // namespace velmora
