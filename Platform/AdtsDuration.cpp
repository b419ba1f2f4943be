#include "Platform/AdtsDuration.h"

#include <array>
#include <fstream>
#include <vector>

namespace velmora::platform {

namespace {

constexpr std::size_t headerSize = 7;
constexpr std::size_t crcSize = 2;
constexpr std::size_t chunkSize = 64 * 1024;
constexpr double samplesPerBlock = 1024;
constexpr std::array<int, 13> sampleRates{96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

struct Header {
    // Sync word, version, layer, protection, profile, rate, private bit,
    // channels, original and home bits: the same in every frame of a stream.
    std::uint32_t fixed;
    int sampleRate;
    std::uint64_t length; // the whole frame's bytes, header included
    int blocks;           // raw data blocks of 1024 samples each
};

std::optional<Header> parse(const unsigned char* h) {
    // The sync word and layer 0 (MPEG audio frames, which share the sync word, never use layer 0).
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return std::nullopt;
    const std::size_t index = (h[2] >> 2) & 0x0F;
    if (index >= sampleRates.size()) return std::nullopt;
    const std::uint64_t length = (std::uint64_t(h[3] & 0x03) << 11) | (std::uint64_t(h[4]) << 3) | (h[5] >> 5);
    const bool hasCrc = (h[1] & 0x01) == 0;
    // A frame holds more than its header: the walk always moves forward.
    if (length <= headerSize + (hasCrc ? crcSize : 0)) return std::nullopt;
    const std::uint32_t fixed = (std::uint32_t(h[1]) << 16) | (std::uint32_t(h[2]) << 8) | (h[3] & 0xF0);
    return Header{fixed, sampleRates[index], length, (h[6] & 0x03) + 1};
}

} // namespace

namespace {

struct Walk {
    std::optional<double> seconds;
    std::uint64_t bytes = 0; // of the whole frames counted
};

Walk walk(std::istream& in, std::uint64_t frameLimit) {
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    if (!in || end <= 0) return {};
    const auto size = static_cast<std::uint64_t>(end);

    // Headers are read from a chunk of the file; a header past it reads the next chunk from there.
    std::vector<unsigned char> chunk(chunkSize);
    std::uint64_t chunkStart = 0;
    std::uint64_t chunkLength = 0;
    std::uint64_t offset = 0;
    std::optional<Header> first;
    std::uint64_t frames = 0;
    std::uint64_t blocks = 0;
    while (offset + headerSize <= size) {
        if (offset < chunkStart || offset + headerSize > chunkStart + chunkLength) {
            in.clear();
            in.seekg(static_cast<std::streamoff>(offset));
            in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
            chunkStart = offset;
            chunkLength = in.gcount() > 0 ? static_cast<std::uint64_t>(in.gcount()) : 0;
            if (chunkLength < headerSize) break;
        }
        const auto header = parse(chunk.data() + (offset - chunkStart));
        if (!header || (first && header->fixed != first->fixed)) break;
        // Only whole frames play: one cut short by the end of the file is not counted.
        if (header->length > size - offset) break;
        if (!first) first = header;
        if (++frames > frameLimit) return {};
        blocks += static_cast<std::uint64_t>(header->blocks);
        offset += header->length;
    }
    if (!first) return {};
    return {static_cast<double>(blocks) * samplesPerBlock / first->sampleRate, offset};
}

} // namespace

std::optional<double> adtsDuration(std::istream& in, std::uint64_t frameLimit) { return walk(in, frameLimit).seconds; }

std::uint64_t adtsWholeFramesLength(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return 0;
    return walk(in, adtsFrameLimit).bytes;
}

std::optional<double> adtsDuration(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return adtsDuration(in);
}

} // namespace velmora::platform
