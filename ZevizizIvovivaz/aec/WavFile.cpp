#include "ZevizizIvovivaz/aec/WavFile.h"

#include <cstring>

namespace velmora::audio::aec {
namespace {

bool readTag(std::FILE* f, char tag[4]) { return std::fread(tag, 1, 4, f) == 4; }

bool readU32(std::FILE* f, std::uint32_t& v) {
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    return true;
}

bool readU16(std::FILE* f, std::uint16_t& v) {
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2) return false;
    v = std::uint16_t(b[0] | (b[1] << 8));
    return true;
}

// Skips forward; standard input cannot seek, so it is read through.
void skip(std::FILE* f, std::uint64_t n) {
    if (n == 0) return;
    if (f != stdin && n < 0x7FFFFFFF && std::fseek(f, long(n), SEEK_CUR) == 0) return;
    char buffer[4096];
    while (n > 0) {
        const auto want = std::size_t(n < sizeof buffer ? n : sizeof buffer);
        const auto got = std::fread(buffer, 1, want, f);
        if (got == 0) return;
        n -= got;
    }
}

bool is(const char tag[4], const char* name) { return std::memcmp(tag, name, 4) == 0; }

void putU32(unsigned char* p, std::uint32_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = (v >> 24) & 0xFF;
}

void putU16(unsigned char* p, std::uint16_t v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}

bool writeHeader(WavWriter& w, std::uint32_t length) {
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    putU32(h + 4, length + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putU32(h + 16, 16);
    putU16(h + 20, 1);
    putU16(h + 22, std::uint16_t(w.channels));
    putU32(h + 24, std::uint32_t(w.sampleRate));
    const auto blockAlign = std::uint32_t(w.bitsPerSample / 8 * w.channels);
    putU32(h + 28, std::uint32_t(w.sampleRate) * blockAlign);
    putU16(h + 32, std::uint16_t(blockAlign));
    putU16(h + 34, std::uint16_t(w.bitsPerSample));
    std::memcpy(h + 36, "data", 4);
    putU32(h + 40, length);
    return std::fwrite(h, 1, sizeof h, w.file) == sizeof h;
}

} // namespace

WavReader::~WavReader() {
    if (file && file != stdin) std::fclose(file);
}

WavWriter::~WavWriter() {
    if (file) std::fclose(file);
}

std::unique_ptr<WavReader> wavReaderOpen(const std::filesystem::path& path) {
    auto r = std::make_unique<WavReader>();
    r->file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!r->file) return nullptr;
    std::FILE* f = r->file;
    long dataPosition = 0;
    bool haveData = false;
    char tag[4];
    for (bool more = readTag(f, tag); more; more = readTag(f, tag)) {
        std::uint32_t length = 0;
        if (!readU32(f, length)) break;
        if (length == 0 || length > 0x7FFEFFFF) {
            r->streamed = true;
            length = 0xFFFFFFFF;
        }
        if (is(tag, "RIFF") && length >= 4) {
            char wave[4];
            if (!readTag(f, wave)) break;
            length -= 4;
            if (is(wave, "WAVE")) {
                while (length >= 8) {
                    char sub[4];
                    if (!readTag(f, sub)) {
                        skip(f, length);
                        length = 0;
                        break;
                    }
                    std::uint32_t subLength = 0;
                    if (!readU32(f, subLength)) {
                        length = 0;
                        break;
                    }
                    length -= 8;
                    if (length < subLength) break;
                    length -= subLength;
                    if (is(sub, "data")) {
                        dataPosition = std::ftell(f);
                        haveData = true;
                        r->dataLength = subLength;
                        if (subLength == 0 || r->streamed) {
                            r->streamed = true;
                            return r;
                        }
                        skip(f, subLength);
                    } else if (is(sub, "fmt ")) {
                        if (subLength < 16) break;
                        std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
                        std::uint32_t rate = 0, byteRate = 0;
                        if (!readU16(f, format) || !readU16(f, channels) || !readU32(f, rate) || !readU32(f, byteRate) ||
                            !readU16(f, blockAlign) || !readU16(f, bits)) {
                            break;
                        }
                        r->format = format;
                        r->channels = channels;
                        r->sampleRate = std::int32_t(rate);
                        r->byteRate = std::int32_t(byteRate);
                        r->blockAlign = blockAlign;
                        r->bitsPerSample = bits;
                        if (format == 0xFFFE) {
                            if (subLength < 28) break;
                            skip(f, 8);
                            std::uint32_t subFormat = 0;
                            if (!readU32(f, subFormat)) break;
                            r->format = std::int32_t(subFormat);
                            skip(f, subLength - 28);
                        } else {
                            skip(f, subLength - 16);
                        }
                    } else {
                        skip(f, subLength);
                    }
                }
                skip(f, length);
            } else {
                skip(f, length);
            }
        } else {
            skip(f, length);
        }
    }
    if (f != stdin) {
        std::clearerr(f);
        std::fseek(f, haveData ? dataPosition : 0, SEEK_SET);
    }
    return r;
}

bool wavReaderGetHeader(const WavReader& r, WavHeader* header) {
    if (header) *header = {r.format, r.channels, r.sampleRate, r.bitsPerSample, r.dataLength};
    return r.format != 0 && r.sampleRate != 0;
}

long wavReaderRead(WavReader& r, unsigned char* data, std::size_t length) {
    if (!r.file) return -1;
    if (!r.streamed && r.dataLength < length) length = r.dataLength;
    const auto got = std::fread(data, 1, length, r.file);
    if (!r.streamed) r.dataLength -= std::uint32_t(length);
    return long(got);
}

void wavReaderClose(std::unique_ptr<WavReader> reader) { reader.reset(); }

std::unique_ptr<WavWriter> wavWriterOpen(const std::filesystem::path& path, int sampleRate, int bitsPerSample, int channels) {
    auto w = std::make_unique<WavWriter>();
    w->file = std::fopen(path.c_str(), "wb");
    if (!w->file) return nullptr;
    w->sampleRate = sampleRate;
    w->bitsPerSample = bitsPerSample;
    w->channels = channels;
    if (!writeHeader(*w, 0)) return nullptr;
    return w;
}

bool wavWriterWrite(WavWriter& w, const unsigned char* data, std::size_t length) {
    if (!w.file) return false;
    const auto written = std::fwrite(data, 1, length, w.file);
    w.dataLength += std::uint32_t(written);
    return written == length;
}

bool wavWriterClose(std::unique_ptr<WavWriter> w) {
    if (!w || !w->file) return false;
    bool ok = std::fseek(w->file, 0, SEEK_SET) == 0 && writeHeader(*w, w->dataLength);
    ok = std::fclose(w->file) == 0 && ok;
    w->file = nullptr;
    return ok;
}

} // namespace velmora::audio::aec
