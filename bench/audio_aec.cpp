// Echo cancellation: time per 10 ms frame at 48 kHz over a long pair of files
// (VELMORA_BENCH_AEC_MINUTES, 60 by default), with the resident set sampled
// throughout, and the echo return loss enhancement on a synthetic echo (the far
// end delayed 40 ms and attenuated by 6 dB). Beside them, the cancellers Debian
// packages compared on the same signals in one run: CPU per frame, ERLE and
// how much of the near end double talk loses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "ZevizizIvovivaz/aec/EchoCancellation.h"
#include "ZevizizIvovivaz/aec/EchoCanceller.h"
#include "ZevizizIvovivaz/aec/ThirdRateResampler.h"
#include "audio_support.h"


namespace {

using namespace velmora::bench::audio;
constexpr int kRate = 48000;
constexpr std::int64_t kDelay = kRate * 40 / 1000;

float farEnd(std::int64_t i) {
    if (i < 0) return 0;
    return 0.15f * noiseAt(3, i) + toneAt(300, 0.1, i) + toneAt(1250, 0.05, i);
}

float nearEnd(std::int64_t i) { return toneAt(520, 0.2, i) + 0.02f * noiseAt(11, i); }

// The far end as the microphone hears it.
float echo(std::int64_t i) { return 0.5f * farEnd(i - kDelay); }

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_EchoCancellationLongPair(benchmark::State& state) {
    const auto frames = std::int64_t(envNumber("VELMORA_BENCH_AEC_MINUTES", 60) * 60 * kRate);
    Scratch dir;
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    writeSound(dir / "ref.wav", wav, 1, frames, [](int, std::int64_t i) { return farEnd(i); });
    writeSound(dir / "rec.wav", wav, 1, frames, [](int, std::int64_t i) { return nearEnd(i) + echo(i); });
    for (auto _ : state) {
        RssSampler rss;
        const auto began = std::chrono::steady_clock::now();
        const double cpuBegan = threadCpuSeconds();
        const int result = velmora::audio::aec::applyAEC3(dir / "rec.wav", dir / "ref.wav", dir / "out.wav");
        const double cpu = threadCpuSeconds() - cpuBegan;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        rss.stop();
        if (result != 0) state.SkipWithError("echo cancellation failed");
        const double tenMsFrames = double(frames / (kRate / 100));
        state.counters["us_per_frame"] = seconds * 1e6 / tenMsFrames;
        state.counters["cpu_us_per_frame"] = cpu * 1e6 / tenMsFrames;
        state.counters["realtime_factor"] = (tenMsFrames / 100) / seconds;
        state.counters["rss_start_MiB"] = rss.start();
        state.counters["rss_growth_MiB"] = rss.peak() - rss.start();
        state.counters["minutes"] = double(frames) / kRate / 60;
    }
}
BENCHMARK(BM_EchoCancellationLongPair)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ERLE: the far end alone for 20 s; measured after 5 s of convergence.
void BM_EchoReturnLossEnhancement(benchmark::State& state) {
    const std::int64_t frames = 20 * kRate;
    Scratch dir;
    const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    writeSound(dir / "ref.wav", wav, 1, frames, [](int, std::int64_t i) { return farEnd(i); });
    writeSound(dir / "rec.wav", wav, 1, frames, [](int, std::int64_t i) { return echo(i); });
    for (auto _ : state) {
        if (velmora::audio::aec::applyAEC3(dir / "rec.wav", dir / "ref.wav", dir / "out.wav") != 0) {
            state.SkipWithError("echo cancellation failed");
        }
    }
    const double before = meanSquare(dir / "rec.wav", 5 * kRate);
    const double after = meanSquare(dir / "out.wav", 5 * kRate);
    state.counters["erle_dB"] = 10 * std::log10(before / after);
}
BENCHMARK(BM_EchoReturnLossEnhancement)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// ---------------------------------------------------------------------------
// The cancellers side by side. Every configuration takes 10 ms frames of the
// files' 48 kHz and returns 48 kHz; one that runs at 16 kHz pays for the
// conversion both ways (the resampler the application uses), so the figures are
// what a recording would cost. The signals: the far end alone for 12 s (ERLE
// over 5-12 s), then double talk for 8 s: over 13-20 s the near end's 520 Hz
// tone measures its loss and the far end's 1250 Hz tone the echo still removed. spandsp's line echo canceller is left out:
// the build Debian ships prints a line per sample to standard output.

namespace {

constexpr double kAnchorUs = 10.8; // the AEC3 anchor, per 10 ms frame
constexpr std::size_t kFileFrame = kRate / 100;
constexpr int kMeasuredDelayMs = 40; // what the application's cross-correlation finds on these files

// A canceller at its own rate: cleans `mic` in place, one 10 ms frame.
struct Engine {
    virtual ~Engine() = default;
    virtual void run(const float* ref, float* mic, std::size_t samples) = 0;
};

// A fixed delay at the engine's rate (samples), as a ring.
class DelayLine {
public:
    explicit DelayLine(std::size_t samples) : line_(samples, 0.0f) {}
    void apply(const float* in, float* out, std::size_t n) {
        if (line_.empty()) {
            if (out != in) std::copy(in, in + n, out);
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const float v = in[i];
            out[i] = line_[at_];
            line_[at_] = v;
            if (++at_ == line_.size()) at_ = 0;
        }
    }

private:
    std::vector<float> line_;
    std::size_t at_ = 0;
};

// One configuration: 10 ms frames in and out at the files' rate.
struct Configuration {
    virtual ~Configuration() = default;
    virtual void process(const float* ref, const float* mic, float* out) = 0;
};

class EngineConfiguration : public Configuration {
public:
    EngineConfiguration(std::unique_ptr<Engine> engine, int rate, std::size_t micDelay = 0)
        : engine_(std::move(engine)), rate_(rate), micDelay_(micDelay * std::size_t(rate) / kRate) {}
    void process(const float* ref, const float* mic, float* out) override {
        if (rate_ == kRate) {
            micDelay_.apply(mic, out, kFileFrame);
            engine_->run(ref, out, kFileFrame);
            return;
        }
        const std::size_t n = kFileFrame / 3;
        refLow_.resize(n);
        micLow_.resize(n);
        refDown_.down(ref, refLow_.data(), n);
        micDown_.down(mic, micLow_.data(), n);
        micDelay_.apply(micLow_.data(), micLow_.data(), n);
        engine_->run(refLow_.data(), micLow_.data(), n);
        up_.up(micLow_.data(), out, n);
    }

private:
    std::unique_ptr<Engine> engine_;
    int rate_;
    DelayLine micDelay_;
    velmora::audio::aec::ThirdRateResampler refDown_, micDown_, up_;
    std::vector<float> refLow_, micLow_;
};

struct PassThrough : Engine {
    void run(const float*, float*, std::size_t) override {}
};

std::int16_t toPcm(float v) { return std::int16_t(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)); }

// The application's canceller, the reference aligned as the application
// aligns it: the measured delay less the delay the canceller is told.
class ApplicationConfiguration : public Configuration {
public:
    ApplicationConfiguration() : align_(std::size_t((kMeasuredDelayMs - velmora::audio::aec::EchoCanceller::kReportedDelayMs) * kRate / 1000)) {}
    void process(const float* ref, const float* mic, float* out) override {
        align_.apply(ref, aligned_.data(), kFileFrame);
        for (std::size_t i = 0; i < kFileFrame; ++i) {
            ref16_[i] = toPcm(aligned_[i]);
            mic16_[i] = toPcm(mic[i]);
        }
        canceller_.process(ref16_.data(), mic16_.data(), out16_.data());
        for (std::size_t i = 0; i < kFileFrame; ++i) out[i] = float(out16_[i]) / 32768.0f;
    }

private:
    velmora::audio::aec::EchoCanceller canceller_{kRate};
    DelayLine align_;
    std::vector<float> aligned_ = std::vector<float>(kFileFrame);
    std::vector<std::int16_t> ref16_ = std::vector<std::int16_t>(kFileFrame), mic16_ = ref16_, out16_ = ref16_;
};

class WebRtcEngine : public Engine {
public:
    enum Kind { normal, extended, mobile };
    WebRtcEngine(int rate, Kind kind, int reportedDelayMs) : stream_(rate, 1, false), delayMs_(reportedDelayMs) {
        webrtc::Config config;
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(kind == extended));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(false));
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
        apm_.reset(webrtc::AudioProcessing::Create(config));
        webrtc::ProcessingConfig processing = {{stream_, stream_, stream_, stream_}};
        apm_->Initialize(processing);
        apm_->high_pass_filter()->Enable(true);
        if (kind == mobile) {
            apm_->echo_control_mobile()->set_routing_mode(webrtc::EchoControlMobile::kSpeakerphone);
            apm_->echo_control_mobile()->enable_comfort_noise(false);
            apm_->echo_control_mobile()->Enable(true);
        } else {
            apm_->echo_cancellation()->enable_drift_compensation(false);
            apm_->echo_cancellation()->Enable(true);
        }
    }
    void run(const float* ref, float* mic, std::size_t n) override {
        ref_.assign(ref, ref + n);
        float* r[1] = {ref_.data()};
        float* m[1] = {mic};
        apm_->ProcessReverseStream(r, stream_, stream_, r);
        apm_->set_stream_delay_ms(delayMs_);
        apm_->ProcessStream(m, stream_, stream_, m);
    }

private:
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig stream_;
    int delayMs_;
    std::vector<float> ref_;
};

class SpeexEngine : public Engine {
public:
    SpeexEngine(int rate, int tailMs, std::size_t refDelay, bool residualSuppression)
        : frame_(rate / 100), align_(refDelay) {
        echo_ = speex_echo_state_init(frame_, rate * tailMs / 1000);
        speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        if (residualSuppression) {
            pre_ = speex_preprocess_state_init(frame_, rate);
            int off = 0;
            speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DENOISE, &off);
            speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_AGC, &off);
            speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
            speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
        }
    }
    ~SpeexEngine() override {
        if (pre_) speex_preprocess_state_destroy(pre_);
        speex_echo_state_destroy(echo_);
    }
    void run(const float* ref, float* mic, std::size_t n) override {
        aligned_.resize(n);
        align_.apply(ref, aligned_.data(), n);
        play_.resize(n);
        rec_.resize(n);
        out_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            play_[i] = toPcm(aligned_[i]);
            rec_[i] = toPcm(mic[i]);
        }
        speex_echo_cancellation(echo_, rec_.data(), play_.data(), out_.data());
        if (pre_) speex_preprocess_run(pre_, out_.data());
        for (std::size_t i = 0; i < n; ++i) mic[i] = float(out_[i]) / 32768.0f;
    }

private:
    int frame_;
    DelayLine align_;
    SpeexEchoState* echo_ = nullptr;
    SpeexPreprocessState* pre_ = nullptr;
    std::vector<float> aligned_;
    std::vector<spx_int16_t> play_, rec_, out_;
};

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) sum += double(x[i]) * x[i];
    return sum;
}

// Amplitude of one frequency over a stretch (Goertzel).
double toneAmplitude(const std::vector<float>& x, double frequency, std::size_t from, std::size_t to) {
    const double w = 2 * std::numbers::pi * frequency / kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / double(to - from);
}

std::vector<float> below8k(const std::vector<float>& x) {
    velmora::audio::aec::ThirdRateResampler r;
    std::vector<float> out(x.size() / 3);
    r.down(x.data(), out.data(), out.size());
    return out;
}

struct Row {
    std::string name;
    std::function<std::unique_ptr<Configuration>()> make;
};

struct Figures {
    double usPerFrame = 0, erle = 0, erleBelow8k = 0, nearLoss = 0, doubleTalkErle = 0;
};

constexpr std::size_t kTotal = 20 * kRate, kSplit = 12 * kRate;

struct Signals {
    std::vector<float> far, mic, nearEnd;
};

const Signals& comparedSignals() {
    static const Signals signals = [] {
        Signals s;
        for (std::size_t i = 0; i < kTotal; ++i) {
            const auto at = std::int64_t(i);
            const float n = i >= kSplit ? nearEnd(at) : 0.0f;
            s.far.push_back(farEnd(at));
            s.nearEnd.push_back(n);
            s.mic.push_back(echo(at) + n);
        }
        return s;
    }();
    return signals;
}

// One pass of a fresh canceller over the signals: the output, and the CPU
// time of each second of it per 10 ms frame (µs).
std::vector<float> runPass(const Row& row, std::vector<double>& cpuPerSecond) {
    const auto& signals = comparedSignals();
    std::vector<float> out(kTotal);
    auto configuration = row.make();
    constexpr std::size_t kSecond = kRate;
    for (std::size_t second = 0; second < kTotal; second += kSecond) {
        const double began = threadCpuSeconds();
        for (std::size_t at = second; at < second + kSecond; at += kFileFrame) {
            configuration->process(signals.far.data() + at, signals.mic.data() + at, out.data() + at);
        }
        cpuPerSecond.push_back((threadCpuSeconds() - began) * 1e6 / double(kSecond / kFileFrame));
    }
    return out;
}

Figures figuresOf(const std::vector<float>& out, std::vector<double> cpuPerSecond) {
    const auto& signals = comparedSignals();
    Figures f;
    std::sort(cpuPerSecond.begin(), cpuPerSecond.end());
    f.usPerFrame = cpuPerSecond[cpuPerSecond.size() / 2];
    const std::size_t settled = 5 * kRate;
    f.erle = 10 * std::log10(energy(signals.mic, settled, kSplit) / energy(out, settled, kSplit));
    const auto mic8 = below8k(signals.mic), out8 = below8k(out);
    f.erleBelow8k = 10 * std::log10(energy(mic8, settled / 3, kSplit / 3) / energy(out8, settled / 3, kSplit / 3));
    const std::size_t talk = 13 * kRate;
    f.nearLoss = 20 * std::log10(toneAmplitude(signals.nearEnd, 520, talk, kTotal) / toneAmplitude(out, 520, talk, kTotal));
    f.doubleTalkErle = 20 * std::log10(toneAmplitude(signals.mic, 1250, talk, kTotal) / toneAmplitude(out, 1250, talk, kTotal));
    return f;
}

std::vector<Row> comparedConfigurations() {
    using W = WebRtcEngine;
    constexpr int kHigh = 48000, kLow = 16000;
    auto webrtc = [](int rate, W::Kind kind, int delayMs, std::size_t micDelay = 0) {
        return [=] { return std::make_unique<EngineConfiguration>(std::make_unique<W>(rate, kind, delayMs), rate, micDelay); };
    };
    // The aligned cancellers get the reference late by the measured delay less
    // 10 ms of margin; the unaligned ones a tail long enough to reach the echo.
    auto aligned = [](int rate) { return std::size_t((kMeasuredDelayMs - 10) * rate / 1000); };
    auto speex = [=](int rate, int tailMs, bool align, bool residual) {
        return [=] {
            return std::make_unique<EngineConfiguration>(std::make_unique<SpeexEngine>(rate, tailMs, align ? aligned(rate) : 0, residual), rate);
        };
    };
    const int d = kMeasuredDelayMs;
    return {
        {"application: webrtc 16k normal, aligned", [] { return std::make_unique<ApplicationConfiguration>(); }},
        {"resampling to 16k and back alone", [=] { return std::make_unique<EngineConfiguration>(std::make_unique<PassThrough>(), kLow); }},
        {"webrtc 48k extended, echo moved to 50 ms, delay 0 (before)", webrtc(kHigh, W::extended, 0, kFileFrame)},
        {"webrtc 48k extended, delay 0", webrtc(kHigh, W::extended, 0)},
        {"webrtc 48k extended, measured delay", webrtc(kHigh, W::extended, d)},
        {"webrtc 48k normal, delay 0", webrtc(kHigh, W::normal, 0)},
        {"webrtc 48k normal, measured delay", webrtc(kHigh, W::normal, d)},
        {"webrtc 16k extended, delay 0", webrtc(kLow, W::extended, 0)},
        {"webrtc 16k extended, measured delay", webrtc(kLow, W::extended, d)},
        {"webrtc 16k normal, delay 0", webrtc(kLow, W::normal, 0)},
        {"webrtc 16k normal, measured delay", webrtc(kLow, W::normal, d)},
        {"webrtc 16k mobile, measured delay", webrtc(kLow, W::mobile, d)},
        {"speexdsp 48k 64 ms, aligned, +residual", speex(kHigh, 64, true, true)},
        {"speexdsp 16k 128 ms, unaligned", speex(kLow, 128, false, false)},
        {"speexdsp 16k 128 ms, unaligned, +residual", speex(kLow, 128, false, true)},
        {"speexdsp 16k 64 ms, aligned", speex(kLow, 64, true, false)},
        {"speexdsp 16k 64 ms, aligned, +residual", speex(kLow, 64, true, true)},
        {"speexdsp 16k 48 ms, aligned", speex(kLow, 48, true, false)},
        {"speexdsp 16k 32 ms, aligned", speex(kLow, 32, true, false)},
    };
}

// The passes go round the configurations in turn, so a change in the
// machine's load falls on all of them alike; the CPU figure is the median of
// every second's cost over all passes.
void BM_EchoCancellersSideBySide(benchmark::State& state) {
    const int passes = std::max(1, int(envNumber("VELMORA_BENCH_AEC_COMPARE_PASSES", 3)));
    const auto rows = comparedConfigurations();
    for (auto _ : state) {
        std::vector<std::vector<double>> cpu(rows.size());
        std::vector<std::vector<float>> outputs(rows.size());
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t r = 0; r < rows.size(); ++r) {
                auto out = runPass(rows[r], cpu[r]);
                if (pass == 0) outputs[r] = std::move(out);
            }
        }
        std::printf("\n%-58s %9s %8s %8s %10s %10s %10s\n", "configuration", "us/frame", "x10.8us", "ERLE dB", "<8k ERLE",
                    "near loss", "talk ERLE");
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto f = figuresOf(outputs[r], cpu[r]);
            std::printf("%-58s %9.1f %8.2f %8.1f %10.1f %10.1f %10.1f\n", rows[r].name.c_str(), f.usPerFrame,
                        f.usPerFrame / kAnchorUs, f.erle, f.erleBelow8k, f.nearLoss, f.doubleTalkErle);
        }
        std::fflush(stdout);
    }
}
BENCHMARK(BM_EchoCancellersSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
