#pragma once
// The echo canceller's own small WAV reader and writer. The reader walks the
// RIFF chunks (the extensible format included) and leaves the file at the
// sample data; a data length of 0 or out of range marks the stream as
// "streamed", read until its end. The writer writes the 44-byte PCM header at
// open and again, with the final length, at close.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace velmora::audio::aec {

struct WavReader {
    std::FILE* file = nullptr; // standard input for the path "-"
    std::uint32_t dataLength = 0;
    std::int32_t format = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t channels = 0;
    std::int32_t byteRate = 0;
    std::int32_t blockAlign = 0;
    bool streamed = false;
    ~WavReader();
};

struct WavWriter {
    std::FILE* file = nullptr;
    std::uint32_t dataLength = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0;
    std::int32_t channels = 0;
    ~WavWriter();
};

struct WavHeader {
    std::int32_t format = 0;
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitsPerSample = 0;
    std::uint32_t dataLength = 0;
};

// Null when the file cannot be opened.
std::unique_ptr<WavReader> wavReaderOpen(const std::filesystem::path& path);
// True when the format and the sample rate are both non-zero.
bool wavReaderGetHeader(const WavReader& reader, WavHeader* header);
// Bytes read (fewer at the end of the data), or -1 without a file.
long wavReaderRead(WavReader& reader, unsigned char* data, std::size_t length);
// Closes the file (unless it is standard input).
void wavReaderClose(std::unique_ptr<WavReader> reader);

// Null when the file cannot be created.
std::unique_ptr<WavWriter> wavWriterOpen(const std::filesystem::path& path, int sampleRate, int bitsPerSample, int channels);
// False when the bytes could not all be written.
bool wavWriterWrite(WavWriter& writer, const unsigned char* data, std::size_t length);
// Rewrites the header with the final length and closes; false when that fails.
bool wavWriterClose(std::unique_ptr<WavWriter> writer);

} // namespace velmora::audio::aec
