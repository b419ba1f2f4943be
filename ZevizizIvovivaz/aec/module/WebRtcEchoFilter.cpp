// The echo filter on webrtc-audio-processing's canceller.
#include <memory>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "ZevizizIvovivaz/aec/EchoFilter.h"

namespace velmora::audio::aec {

namespace {

class WebRtcEchoFilter final : public EchoFilter {
public:
    WebRtcEchoFilter(std::unique_ptr<webrtc::AudioProcessing> apm, int rate, int delayMs)
        : apm_(std::move(apm)), stream_(rate, 1, false), delayMs_(delayMs) {}

    bool process(float* reference, float* microphone) override {
        float* r[1] = {reference};
        float* m[1] = {microphone};
        if (apm_->ProcessReverseStream(r, stream_, stream_, r) != webrtc::AudioProcessing::kNoError) return false;
        apm_->set_stream_delay_ms(delayMs_);
        return apm_->ProcessStream(m, stream_, stream_, m) == webrtc::AudioProcessing::kNoError;
    }

private:
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    const webrtc::StreamConfig stream_;
    const int delayMs_;
};

class WebRtcEchoFilters final : public EchoFilterModule {
public:
    std::expected<std::unique_ptr<EchoFilter>, std::string> make(int rate, int delayMs) override {
        webrtc::Config config;
        // The normal filter: the reference is aligned by the measured delay, so
        // the extended filter's longer reach would only cost more and dip the
        // near end.
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(false));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(false));
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
        std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
        if (!apm) return std::unexpected("cannot create the echo canceller");
        const webrtc::StreamConfig stream(rate, 1, false);
        webrtc::ProcessingConfig processing = {{stream, stream, stream, stream}};
        if (apm->Initialize(processing) != webrtc::AudioProcessing::kNoError ||
            apm->high_pass_filter()->Enable(true) != webrtc::AudioProcessing::kNoError ||
            apm->echo_cancellation()->enable_drift_compensation(false) != webrtc::AudioProcessing::kNoError ||
            apm->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError) {
            return std::unexpected("cannot set up the echo canceller");
        }
        return std::make_unique<WebRtcEchoFilter>(std::move(apm), rate, delayMs);
    }
};

} // namespace

} // namespace velmora::audio::aec

extern "C" __attribute__((visibility("default"))) velmora::audio::aec::EchoFilterModule* VELMORA_ECHO_FILTER_ENTRY() {
    // Filters may be released during the statics' destruction.
    static auto* module = new velmora::audio::aec::WebRtcEchoFilters;
    return module;
}
