// A two-hour meeting recording (AAC, about 110 MB, written by FFmpeg once and
// kept in the temporary folder): the download into a file of its own until
// the machine's player reports the length, the resident memory the player adds
// while it plays, 100 random seeks, and counting the file's frames for its length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include <QCoreApplication>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>

#include "Platform/AdtsDuration.h"
#include "Platform/AudioPlayer.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"

namespace {

using namespace velmora;
constexpr double hours2 = 2 * 3600;

std::filesystem::path recording() {
    const auto file = std::filesystem::temp_directory_path() / "velmora-bench-2h-meeting.aac";
    if (std::filesystem::exists(file) && std::filesystem::file_size(file) > 50'000'000) return file;
    auto writer = audio::AudioFileWriter::create(file, audio::aacSettings, true);
    if (!writer) return {};
    const auto rate = audio::aacSettings.sampleRate;
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<std::size_t>(rate)));
    for (int second = 0; second < hours2; ++second) {
        // A voice-like warble, so the encoder has something to say.
        for (std::size_t i = 0; i < channels[0].size(); ++i) {
            const double t = second + i / rate;
            channels[0][i] = channels[1][i] = static_cast<float>(0.2 * std::sin(2 * M_PI * (220 + 30 * std::sin(t)) * t));
        }
        const float* planes[] = {channels[0].data(), channels[1].data()};
        if (!(*writer)->write(planes, static_cast<std::uint32_t>(rate))) return {};
    }
    if (!(*writer)->finish()) return {};
    return file;
}

long rssKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_audio_meeting_recording";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void BM_TwoHourRecording(benchmark::State& state) {
    application();
    const auto file = recording();
    if (file.empty()) {
        state.SkipWithError("could not write the recording");
        return;
    }
    QFile in(QString::fromStdString(file.string()));
    in.open(QIODevice::ReadOnly);
    test::CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/blob/rec", test::FakeBackend::Reply::text(200, in.readAll(), "audio/aac"));
    platform::AudioPlayer::install(nullptr);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::promise<cloud::DownloadRequest::Result> done;
        Cloud::downloadBLOB("rec").intoUniqueFile().callAsync([&](auto r) { done.set_value(std::move(r)); });
        auto future = done.get_future();
        test::drainMainQueue([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::minutes(5));
        const auto downloaded = future.get();
        if (!downloaded) {
            state.SkipWithError("download failed");
            return;
        }
        const long idle = rssKiB();
        auto player = platform::AudioPlayer::open(*downloaded);
        if (!player) {
            state.SkipWithError(player.error().c_str());
            return;
        }
        std::atomic<bool> reported{false};
        double length = 0;
        (*player)->prepareToPlay();
        (*player)->loadDuration([&](platform::AudioPlayer::Duration d) {
            length = d.seconds;
            reported = true;
        });
        test::drainMainQueue([&] { return reported.load(); }, std::chrono::minutes(2));
        state.counters["download_to_playable_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["length_s"] = length;
        if (QMediaDevices::audioOutputs().isEmpty()) {
            // Qt's player crashes playing into no output: only the download is measured.
            state.SetLabel("no audio output: playing, its memory and seeks not measured");
            player->reset();
            QFile::remove(downloaded->toLocalFile());
            continue;
        }
        (*player)->play();
        test::drainMainQueue([&] { return (*player)->currentTime() > 2; }, std::chrono::seconds(10));
        state.counters["playing_rss_above_idle_MB"] = (rssKiB() - idle) / 1024.0;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(0, hours2 - 10);
        double worst = 0, total = 0;
        for (int i = 0; i < 100; ++i) {
            const double target = at(random);
            const auto seekStart = std::chrono::steady_clock::now();
            (*player)->setCurrentTime(target);
            test::drainMainQueue([&] { return std::abs((*player)->currentTime() - target) < 1; }, std::chrono::seconds(5));
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - seekStart).count();
            worst = std::max(worst, ms);
            total += ms;
        }
        state.counters["seek_mean_ms"] = total / 100;
        state.counters["seek_worst_ms"] = worst;
        (*player)->stop();
        player->reset();
        QFile::remove(downloaded->toLocalFile());
    }
}
BENCHMARK(BM_TwoHourRecording)->Iterations(1)->Unit(benchmark::kSecond);

// The player's worker reads every frame header of the file for its length.
void BM_CountTwoHourRecordingFrames(benchmark::State& state) {
    const auto file = recording();
    if (file.empty()) {
        state.SkipWithError("could not write the recording");
        return;
    }
    double length = 0;
    for (auto _ : state) length = platform::adtsDuration(file).value_or(0);
    state.counters["length_s"] = length;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
}
BENCHMARK(BM_CountTwoHourRecordingFrames)->Unit(benchmark::kMillisecond);

} // namespace
