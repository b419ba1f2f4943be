#pragma once
// Shared by the audio benchmarks: a scratch folder, a resident-memory sampler,
// generated signals as functions of the sample index, and sound files written
// block by block.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sndfile.h>
#include <string>
#include <thread>
#include <vector>

namespace velmora::bench::audio {

inline double envNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// A fresh folder under the temporary directory, removed with its contents.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// Samples the resident set every 20 ms while alive.
class RssSampler {
public:
    RssSampler() : start_(residentMiB()), peak_(start_) {
        thread_ = std::thread([this] {
            while (!done_.load()) {
                const double now = residentMiB();
                double seen = peak_.load();
                while (now > seen && !peak_.compare_exchange_weak(seen, now)) {}
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~RssSampler() { stop(); }
    void stop() {
        done_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    double start() const { return start_; }
    double peak() const { return peak_.load(); }

private:
    double start_;
    std::atomic<double> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// White noise as a function of the sample index, in -1 ... 1.
inline float noiseAt(std::uint64_t seed, std::int64_t index) {
    std::uint64_t z = std::uint64_t(index) * 0x9E3779B97F4A7C15ull + seed * 0xD1B54A32D192ED03ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return float(double(z >> 11) * (2.0 / 9007199254740992.0) - 1.0);
}

inline float toneAt(double frequency, double amplitude, std::int64_t index, double rate = 48000) {
    return float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(index) / rate));
}

// Writes `frames` frames of `channels` channels, each sample from `sample(channel, index)`.
inline bool writeSound(const std::filesystem::path& path, int format, int channels, std::int64_t frames,
                       const std::function<float(int, std::int64_t)>& sample, int rate = 48000) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> block(std::size_t(65536) * std::size_t(channels));
    for (std::int64_t at = 0; at < frames;) {
        const auto n = std::min<std::int64_t>(65536, frames - at);
        for (std::int64_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) block[std::size_t(i * channels + c)] = sample(c, at + i);
        sf_writef_float(f, block.data(), n);
        at += n;
    }
    return sf_close(f) == 0;
}

// Mean square of a mono file's samples from frame `from` on.
inline double meanSquare(const std::filesystem::path& path, std::int64_t from = 0) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return 0;
    sf_seek(f, from, SEEK_SET);
    std::vector<float> block(65536);
    double sum = 0;
    std::int64_t count = 0;
    for (sf_count_t got; (got = sf_read_float(f, block.data(), sf_count_t(block.size()))) > 0;) {
        for (sf_count_t i = 0; i < got; ++i) sum += double(block[std::size_t(i)]) * block[std::size_t(i)];
        count += got;
    }
    sf_close(f);
    return count ? sum / double(count) : 0;
}

} // namespace velmora::bench::audio
