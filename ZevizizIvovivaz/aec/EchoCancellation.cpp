#include "ZevizizIvovivaz/aec/EchoCancellation.h"

#include <algorithm>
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

    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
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
    for (std::uint64_t frame = 0; frame < frameCount; ++frame) {
        readFrame(*ref, refSamples);
        if (readFrame(*rec, recSamples) < frameBytes) break; // the recording's data ended early
        for (std::size_t i = 0; i < samplesPerFrame; ++i) {
            refFloat[i] = float(refSamples[i]) / 32768.0f;
            recFloat[i] = float(recSamples[i]) / 32768.0f;
        }
        if (apm->ProcessReverseStream(refChannels, stream, stream, refChannels) != webrtc::AudioProcessing::kNoError) {
            return fail("echo canceller rejected the reference");
        }
        apm->set_stream_delay_ms(0);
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
