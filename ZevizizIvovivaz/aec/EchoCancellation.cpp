#include "ZevizizIvovivaz/aec/EchoCancellation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <memory>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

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
    const std::uint64_t frameCount = (std::uint64_t(recHeader.dataLength) * 8 / 16) / samplesPerFrame;

    // This canceller follows an echo only within about 0 to 100 ms after the
    // reported delay. The two files were started apart by however long their
    // captures took to start, so the delay is measured first: the reported
    // delay, or feeding the reference a few frames ahead, brings the echo
    // into that window.
    int streamDelayMs = 0;
    std::uint64_t lookahead = 0;      // reference frames fed before the first recording frame
    std::uint64_t referenceWait = 0;  // silent reference frames before the reference starts
    if (const auto delay = estimateDelayMs(recording, reference, rate)) {
        constexpr double kTarget = 50;
        constexpr int kMaxStreamDelay = 400;
        if (*delay < kTarget) {
            lookahead = std::uint64_t(std::ceil((kTarget - *delay) / 10.0));
        } else if (*delay <= kTarget + kMaxStreamDelay) {
            streamDelayMs = int(*delay - kTarget);
        } else {
            streamDelayMs = kMaxStreamDelay;
            referenceWait = std::uint64_t(std::ceil((*delay - kTarget - kMaxStreamDelay) / 10.0));
        }
    }

    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(false));
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    if (!apm) return fail("cannot create the echo canceller");
    const webrtc::StreamConfig stream(rate, 1, false);
    webrtc::ProcessingConfig processing = {{stream, stream, stream, stream}};
    if (apm->Initialize(processing) != webrtc::AudioProcessing::kNoError ||
        apm->high_pass_filter()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        apm->echo_cancellation()->enable_drift_compensation(false) != webrtc::AudioProcessing::kNoError ||
        apm->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError) {
        return fail("cannot set up the echo canceller");
    }

    auto out = wavWriterOpen(output, rate, recHeader.bitsPerSample, recHeader.channels);
    if (!out) return fail("cannot create output file");

    std::vector<std::int16_t> refSamples(samplesPerFrame), recSamples(samplesPerFrame), outSamples(samplesPerFrame);
    std::vector<float> refFloat(samplesPerFrame), recFloat(samplesPerFrame);
    float* refChannels[1] = {refFloat.data()};
    float* recChannels[1] = {recFloat.data()};
    std::uint64_t rendered = 0;
    auto render = [&]() -> bool {
        if (rendered++ < referenceWait) std::fill(refSamples.begin(), refSamples.end(), 0);
        else readFrame(*ref, refSamples);
        for (std::size_t i = 0; i < samplesPerFrame; ++i) refFloat[i] = float(refSamples[i]) / 32768.0f;
        return apm->ProcessReverseStream(refChannels, stream, stream, refChannels) == webrtc::AudioProcessing::kNoError;
    };
    for (std::uint64_t frame = 0; frame < lookahead; ++frame) {
        if (!render()) return fail("echo canceller rejected the reference");
    }
    for (std::uint64_t frame = 0; frame < frameCount; ++frame) {
        if (!render()) return fail("echo canceller rejected the reference");
        if (readFrame(*rec, recSamples) < frameBytes) break; // the recording's data ended early
        for (std::size_t i = 0; i < samplesPerFrame; ++i) recFloat[i] = float(recSamples[i]) / 32768.0f;
        apm->set_stream_delay_ms(streamDelayMs);
        if (apm->ProcessStream(recChannels, stream, stream, recChannels) != webrtc::AudioProcessing::kNoError) {
            return fail("echo canceller rejected the recording");
        }
        for (std::size_t i = 0; i < samplesPerFrame; ++i) {
            const float v = std::clamp(recFloat[i] * 32768.0f, -32768.0f, 32767.0f);
            outSamples[i] = std::int16_t(v);
        }
        if (!wavWriterWrite(*out, reinterpret_cast<const unsigned char*>(outSamples.data()), frameBytes)) {
            return fail("cannot write output file");
        }
    }
    if (!wavWriterClose(std::move(out))) return fail("cannot write output file");
    return 0;
}

} // namespace velmora::audio::aec
