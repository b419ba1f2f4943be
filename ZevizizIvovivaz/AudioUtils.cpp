#include "ZevizizIvovivaz/AudioUtils.h"

#include <algorithm>

#include "ZevizizIvovivaz/AudioFile.h"

namespace velmora::audio {
namespace {

using Channels = std::vector<std::vector<float>>;

// Pointers to the output's channels, each taking input channel min(c, last).
std::vector<const float*> mapped(const Channels& input, int inputChannels, int outputChannels) {
    std::vector<const float*> pointers(static_cast<std::size_t>(outputChannels));
    for (int c = 0; c < outputChannels; ++c) pointers[std::size_t(c)] = input[std::size_t(std::min(c, inputChannels - 1))].data();
    return pointers;
}

std::expected<std::unique_ptr<AudioFileReader>, Error> openInput(int number, const std::filesystem::path& path) {
    auto reader = AudioFileReader::open(path);
    if (!reader) {
        return std::unexpected(Error::runtimeError("failed to create av audio file " + std::to_string(number) + " using " +
                                                   urlDescription(path) + ": " + reader.error().printed()));
    }
    return reader;
}

Error readFailure(int number, const std::filesystem::path& path, const Error& error) {
    return Error::runtimeError("failed to read AVAudioFile " + std::to_string(number) + " " + urlDescription(path) +
                               " into buffer " + std::to_string(number) + ": " + error.printed());
}

// Copies up to `frames` frames (all of them when absent) from `reader` to
// `writer`, first channel only when `firstChannelOnly`.
std::expected<void, Error> copyFrames(AudioFileReader& reader, AudioFileWriter& writer, std::optional<std::int64_t> frames,
                                      const std::function<Error(const Error&)>& onRead,
                                      const std::function<Error(const Error&)>& onWrite) {
    Channels block;
    const int in = reader.processingFormat().channels;
    const int out = writer.processingFormat().channels;
    std::int64_t left = frames.value_or(reader.length());
    while (left > 0) {
        const auto want = std::uint32_t(std::min<std::int64_t>(left, AudioUtils::kBlockFrames));
        auto got = reader.read(block, want);
        if (!got) return std::unexpected(onRead(got.error()));
        if (*got == 0) break;
        auto pointers = mapped(block, in, out);
        if (auto w = writer.write(pointers.data(), *got); !w) return std::unexpected(onWrite(w.error()));
        left -= *got;
    }
    return {};
}

} // namespace

std::expected<void, Error> AudioUtils::convert(const std::filesystem::path& input, const std::filesystem::path& output,
                                               const AudioFileSettings& settings) {
    auto reader = AudioFileReader::open(input);
    if (!reader) return std::unexpected(reader.error());
    auto writer = AudioFileWriter::create(output, settings);
    if (!writer) return std::unexpected(writer.error());
    if ((*reader)->processingFormat().sampleRate != (*writer)->processingFormat().sampleRate) {
        return std::unexpected(Error::runtimeError("failed to create avaudioconverter from"));
    }
    auto passOn = [](const Error& e) { return e; };
    if (auto r = copyFrames(**reader, **writer, std::nullopt, passOn, passOn); !r) return r;
    return (*writer)->finish();
}

std::expected<void, Error> AudioUtils::mix(const std::filesystem::path& first, const std::filesystem::path& second,
                                           const std::filesystem::path& output, const AudioFileSettings& settings) {
    auto one = openInput(1, first);
    if (!one) return std::unexpected(one.error());
    auto two = openInput(2, second);
    if (!two) return std::unexpected(two.error());
    auto writeFailure = [&](const Error& e) {
        return Error::runtimeError("failed to write buffer 2 into avaudiofile3: " + urlDescription(output) + ": " + e.printed());
    };
    auto writer = AudioFileWriter::create(output, settings);
    if (!writer) return std::unexpected(writeFailure(writer.error()));

    const std::int64_t frames = std::min((*one)->length(), (*two)->length());
    const int outChannels = (*writer)->processingFormat().channels;
    Channels a, b;
    std::vector<float> sum;
    std::int64_t left = frames;
    while (left > 0) {
        const auto want = std::uint32_t(std::min<std::int64_t>(left, kBlockFrames));
        auto gotA = (*one)->read(a, want);
        if (!gotA) return std::unexpected(readFailure(1, first, gotA.error()));
        auto gotB = (*two)->read(b, want);
        if (!gotB) return std::unexpected(readFailure(2, second, gotB.error()));
        const auto n = std::min(*gotA, *gotB);
        if (n == 0) break;
        sum.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) sum[i] = a[0][i] + b[0][i];
        std::vector<const float*> pointers(std::size_t(outChannels), sum.data());
        if (auto w = (*writer)->write(pointers.data(), n); !w) return std::unexpected(writeFailure(w.error()));
        left -= n;
    }
    if (auto f = (*writer)->finish(); !f) return std::unexpected(writeFailure(f.error()));
    return {};
}

std::expected<void, Error> AudioUtils::merge(const std::filesystem::path& first, const std::filesystem::path& second,
                                             const std::filesystem::path& output, const AudioFileSettings& settings) {
    auto one = openInput(1, first);
    if (!one) return std::unexpected(one.error());
    auto two = openInput(2, second);
    if (!two) return std::unexpected(two.error());
    auto writeFailure = [&](const Error& e) {
        return Error::runtimeError("failed to write buffer 1 into avaudiofile3: " + urlDescription(output) + ": " + e.printed());
    };
    auto writer = AudioFileWriter::create(output, settings);
    if (!writer) return std::unexpected(writeFailure(writer.error()));
    // Only the first channel of each input goes on.
    auto firstOnly = [](AudioFileReader& reader, AudioFileWriter& w, int number, const std::filesystem::path& path,
                        const std::function<Error(const Error&)>& onWrite) -> std::expected<void, Error> {
        Channels block;
        const int out = w.processingFormat().channels;
        for (;;) {
            auto got = reader.read(block, kBlockFrames);
            if (!got) return std::unexpected(readFailure(number, path, got.error()));
            if (*got == 0) return {};
            std::vector<const float*> pointers(std::size_t(out), block[0].data());
            if (auto r = w.write(pointers.data(), *got); !r) return std::unexpected(onWrite(r.error()));
        }
    };
    if (auto r = firstOnly(**one, **writer, 1, first, writeFailure); !r) return r;
    if (auto r = firstOnly(**two, **writer, 2, second, writeFailure); !r) return r;
    if (auto f = (*writer)->finish(); !f) return std::unexpected(writeFailure(f.error()));
    return {};
}

} // namespace velmora::audio
