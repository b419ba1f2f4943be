#include "ZevizizIvovivaz/aec/EchoCancellation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ZevizizIvovivaz/aec/EchoCanceller.h"
#include "ZevizizIvovivaz/aec/WavFile.h"

namespace velmora::audio::aec {
namespace {

constexpr int kMinimumRate = 8000;
constexpr int kMaximumRate = 384000;

int fail(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    return -1;
}

// Fills `samples` from the reader; what the data does not cover stays silent.
std::size_t readFrame(WavReader& reader, std::vector<std::int16_t>& samples) {
    std::fill(samples.begin(), samples.end(), 0);
    const long got = wavReaderRead(reader, reinterpret_cast<unsigned char*>(samples.data()), samples.size() * 2);
    return got > 0 ? std::size_t(got) : 0;
}

// How far the recording's echo lags the reference, from the cross-correlation
// of their first seconds at 1 kHz. None when the two do not correlate (no
// echo, or silence), or when an input cannot be read twice.
std::optional<double> estimateDelayMs(const std::filesystem::path& recording, const std::filesystem::path& reference, int rate) {
    constexpr int kRate = 1000;
    constexpr double kSeconds = 15;
    constexpr int kMinLag = -kRate / 2; // -500 ms
    constexpr int kMaxLag = 3 * kRate;  // +3 s: the application's capture may take that long to start
    if (recording == "-" || reference == "-") return std::nullopt;
    const int step = std::max(1, rate / kRate);
    auto decimated = [&](const std::filesystem::path& path) {
        std::vector<float> out;
        auto reader = wavReaderOpen(path);
        if (!reader) return out;
        std::vector<std::int16_t> block(std::size_t(step) * 256);
        while (out.size() < std::size_t(kSeconds * kRate)) {
            const long got = wavReaderRead(*reader, reinterpret_cast<unsigned char*>(block.data()), block.size() * 2);
            if (got <= 0) break;
            const auto samples = std::size_t(got) / 2;
            for (std::size_t i = 0; i + std::size_t(step) <= samples; i += std::size_t(step)) {
                float sum = 0;
                for (int k = 0; k < step; ++k) sum += block[i + std::size_t(k)];
                out.push_back(sum / float(step));
            }
        }
        double mean = 0;
        for (float v : out) mean += v;
        if (!out.empty()) mean /= double(out.size());
        for (float& v : out) v -= float(mean);
        return out;
    };
    const auto x = decimated(reference);
    const auto y = decimated(recording);
    if (x.size() < std::size_t(kRate) || y.size() < std::size_t(kRate)) return std::nullopt;
    double ex = 0, ey = 0;
    for (float v : x) ex += double(v) * v;
    for (float v : y) ey += double(v) * v;
    if (ex <= 0 || ey <= 0) return std::nullopt;
    double best = 0;
    int bestLag = 0;
    for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        // y[n] against x[n - lag]
        const std::size_t from = std::size_t(std::max(0, lag));
        const std::size_t to = std::min(y.size(), x.size() + std::size_t(std::max(0, lag)) - std::size_t(std::max(0, -lag)));
        float sum = 0;
        for (std::size_t n = from; n < to; ++n) sum += y[n] * x[std::size_t(std::ptrdiff_t(n) - lag)];
        if (std::fabs(sum) > best) {
            best = std::fabs(sum);
            bestLag = lag;
        }
    }
    if (best / std::sqrt(ex * ey) < 0.1) return std::nullopt;
    return bestLag * 1000.0 / kRate;
}

} // namespace

std::int32_t applyAEC3(const std::filesystem::path& recording, const std::filesystem::path& reference,
                       const std::filesystem::path& output) {
    auto ref = wavReaderOpen(reference);
    if (!ref) return fail("cannot open ref file");
    auto rec = wavReaderOpen(recording);
    if (!rec) return fail("cannot open rec file");

    WavHeader refHeader, recHeader;
    if (!wavReaderGetHeader(*ref, &refHeader)) return fail("get ref header error: 0");
    if (!wavReaderGetHeader(*rec, &recHeader)) return fail("get rec header error: 0");
    if (refHeader.format != recHeader.format || refHeader.channels != recHeader.channels ||
        refHeader.sampleRate != recHeader.sampleRate || refHeader.bitsPerSample != recHeader.bitsPerSample) {
        return fail("ref file format != rec file format");
    }
    // Other sample sizes or layouts would be misread as 16-bit mono.
    if (recHeader.format != 1 || recHeader.bitsPerSample != 16 || recHeader.channels != 1 ||
        recHeader.sampleRate < kMinimumRate || recHeader.sampleRate > kMaximumRate) {
        return fail("unsupported wav format: 16-bit PCM mono of 8000 Hz or more expected");
    }

    const int rate = recHeader.sampleRate;
    const std::size_t samplesPerFrame = std::size_t(rate / 100);
    const std::size_t frameBytes = samplesPerFrame * 2;
    std::uint64_t frameCount = (std::uint64_t(recHeader.dataLength) * 8 / 16) / samplesPerFrame;

    // The two files were started apart by however long their captures took to
    // start, so the delay is measured first and the reference shifted to put
    // the echo at the delay the canceller is told: silence before the
    // reference when the echo comes later, the reference's start skipped when
    // it comes earlier.
    constexpr double kMarginMs = EchoCanceller::kReportedDelayMs;
    std::int64_t referenceShift = 0;
    if (const auto delay = estimateDelayMs(recording, reference, rate)) {
        referenceShift = std::llround((*delay - kMarginMs) * rate / 1000.0);
    }

    std::unique_ptr<EchoCanceller> canceller;
    try {
        canceller = std::make_unique<EchoCanceller>(rate);
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    auto out = wavWriterOpen(output, rate, recHeader.bitsPerSample, recHeader.channels);
    if (!out) return fail("cannot create output file");

    std::vector<std::int16_t> refSamples(samplesPerFrame), recSamples(samplesPerFrame), outSamples(samplesPerFrame);
    std::uint64_t referenceSilence = referenceShift > 0 ? std::uint64_t(referenceShift) : 0;
    for (auto skip = referenceShift < 0 ? std::uint64_t(-referenceShift) : 0; skip > 0;) {
        const auto n = std::min<std::uint64_t>(skip, samplesPerFrame);
        if (wavReaderRead(*ref, reinterpret_cast<unsigned char*>(refSamples.data()), std::size_t(n) * 2) <= 0) break;
        skip -= n;
    }
    auto readReference = [&] {
        const auto silent = std::size_t(std::min<std::uint64_t>(referenceSilence, samplesPerFrame));
        referenceSilence -= silent;
        std::fill(refSamples.begin(), refSamples.end(), 0);
        if (silent < samplesPerFrame) {
            wavReaderRead(*ref, reinterpret_cast<unsigned char*>(refSamples.data() + silent), (samplesPerFrame - silent) * 2);
        }
    };

    // The canceller's output lags its input: the first `latency` samples are
    // dropped and silent frames after the recording's last bring out its end.
    std::size_t toDrop = canceller->latency();
    std::uint64_t written = 0;
    for (std::uint64_t frame = 0; written < frameCount * samplesPerFrame; ++frame) {
        if (frame < frameCount) {
            if (readFrame(*rec, recSamples) < frameBytes) { // the recording's data ended early
                frameCount = frame;
                continue;
            }
        } else {
            std::fill(recSamples.begin(), recSamples.end(), 0);
        }
        readReference();
        if (!canceller->process(refSamples.data(), recSamples.data(), outSamples.data())) return fail("echo canceller rejected the recording");
        const std::size_t from = std::min(toDrop, samplesPerFrame);
        toDrop -= from;
        const auto count = std::size_t(std::min<std::uint64_t>(samplesPerFrame - from, frameCount * samplesPerFrame - written));
        if (count > 0 && !wavWriterWrite(*out, reinterpret_cast<const unsigned char*>(outSamples.data() + from), count * 2)) {
            return fail("cannot write output file");
        }
        written += count;
    }
    if (!wavWriterClose(std::move(out))) return fail("cannot write output file");
    return 0;
}

} // namespace velmora::audio::aec
