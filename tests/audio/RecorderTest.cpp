#include <gtest/gtest.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "ZevizizIvovivaz/ZevizizIvovivaz.h"
#include "audio/AudioTestSupport.h"
#include "support/MainQueue.h"
#include "support/OwnProcess.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

using namespace std::chrono_literals;
using platform::MicrophoneAuthorizationStatus;
using platform::sim::SimulatedAudioDeviceProfile;
using platform::sim::SimulatedAudioSystem;
using platform::sim::SimulatedSignal;
namespace ta = test::audio;

constexpr double kClockRate = 5;

// The module logger is the first recorder's for the rest of the process, so
// every test's recorders share one logger.
std::shared_ptr<ta::RecordingLogger> sharedLog() {
    static auto log = std::make_shared<ta::RecordingLogger>();
    return log;
}

struct RecorderTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    std::shared_ptr<ta::RecordingLogger> log = sharedLog();
    test::TempDir dir;
    std::filesystem::path destination = dir / "abc.aac";

    void SetUp() override {
        log->clear();
        sim.reset();
        sim.setClockRate(kClockRate);
        sim.setMicrophoneAuthorization(MicrophoneAuthorizationStatus::authorized);
        // The far end the meeting application plays, and another application that is not recorded.
        sim.setApplications({
            {{"us.zoom.xos", 4242, "zoom.us"},
             SimulatedSignal::sum({SimulatedSignal::noise(0.15, 3), SimulatedSignal::tone(300, 0.1)}), false},
            {{"com.spotify.client", 4343, "Spotify"}, SimulatedSignal::tone(2500, 0.2), false},
        });
        // The laptop's microphone hears only the speakers; the headset hears its wearer.
        plug("BuiltInMicrophoneDevice", 48000, SimulatedSignal::silence(), 0.5, 0.04, "bltn");
        plug("USBHeadset", 44100, SimulatedSignal::tone(700, 0.2), 0.0, 0.0, "usb ");
        sim.setDefaultInput("BuiltInMicrophoneDevice");
        // The set-up's own device changes must not reach a recorder started afterwards.
        sim.waitForNotifications();
    }

    void TearDown() override {
        // What the recorder said, to tell a failure's cause.
        if (HasFailure()) {
            for (const auto& l : log->lines()) std::printf("%s: %s\n", l.level.c_str(), l.message.c_str());
        }
    }

    void plug(const std::string& uid, double rate, SimulatedSignal signal, double echo, double delay, const char (&transport)[5]) {
        SimulatedAudioDeviceProfile s;
        s.uid = uid;
        s.name = uid;
        s.sampleRate = rate;
        s.transportType = platform::fourCharCode(transport);
        s.signal = std::move(signal);
        s.echoGain = echo;
        s.echoDelaySeconds = delay;
        sim.plug(s);
    }

    static void simulated(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds / kClockRate)); }

    std::shared_ptr<ZevizizIvovivaz> make(std::optional<std::string> bundle = "us.zoom.xos") {
        return ZevizizIvovivaz::create(destination, bundle, log);
    }

    // Starts the recorder and waits for the main queue to publish it: a stop
    // is refused until then.
    static void startPublished(ZevizizIvovivaz& recorder) {
        ASSERT_TRUE(recorder.start());
        ASSERT_TRUE(test::drainMainQueue([&] { return recorder.isRecording.value(); }));
    }

    std::filesystem::path file(const std::string& name) const { return dir / name; }
    ta::SoundFile sound(const std::string& name) {
        auto s = ta::readSound(file(name));
        EXPECT_TRUE(s) << name;
        return s.value_or(ta::SoundFile{});
    }
    // Waits (up to a minute) until a segment file being written holds some audio, however busy the machine.
    void waitForAudio(const std::string& name, std::uint64_t bytes = 64 * 1024) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (fileSize(file(name)) < bytes && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        ASSERT_GE(fileSize(file(name)), bytes) << name;
    }
    // Waits until the recorder's restarts have run.
    void settle() {
        sim.waitForNotifications();
        simulated(0.5);
    }
};

TEST_F(RecorderTest, SegmentsADeviceSwitchAndARateChangeIntoOneEchoCancelledAac) {
    auto recorder = make();
    ASSERT_TRUE(recorder);
    startPublished(*recorder);
    simulated(7);
    sim.setDefaultInput("USBHeadset");
    settle();
    simulated(2);
    sim.setNominalSampleRate("USBHeadset", 48000);
    settle();
    simulated(2);
    ASSERT_TRUE(recorder->stop(false));
    EXPECT_TRUE(test::drainMainQueue([&] { return !recorder->isRecording.value(); }));

    const auto files = recorder->temporaryFiles();
    ASSERT_EQ(files.input.size(), 3u);
    ASSERT_EQ(files.app.size(), 3u);
    EXPECT_EQ(files.inputWav.size(), 3u);
    EXPECT_EQ(files.appWav.size(), 3u);
    EXPECT_EQ(files.aec3.size(), 3u);
    EXPECT_EQ(files.mixed, (std::vector<std::filesystem::path>{file("abc-mixed_1.wav"), file("abc-mixed_2.wav")}));
    EXPECT_EQ(recorder->finalMerged(), file("abc-merged.wav"));

    std::int64_t mergedFrames = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto n = std::to_string(i);
        EXPECT_EQ(files.input[std::size_t(i)], file("abc-input_" + n + ".aiff"));
        EXPECT_EQ(files.app[std::size_t(i)], file("abc-app_" + n + ".aiff"));
        const auto mic = sound("abc-input_" + n + ".aiff");
        const auto app = sound("abc-app_" + n + ".aiff");
        EXPECT_EQ(mic.sampleRate, 48000);
        EXPECT_EQ(mic.channels, 1);
        EXPECT_EQ(mic.format, ta::aiffPcm(24));
        EXPECT_EQ(app.sampleRate, 48000);
        EXPECT_EQ(app.channels, 2);
        EXPECT_EQ(app.format, ta::aiffPcm(32));
        EXPECT_GT(mic.frames, 48000);
        EXPECT_GT(app.frames, 48000);
        for (const auto* kind : {"input", "app", "aec3", "mixed"}) {
            const auto wav = sound(std::string("abc-") + kind + "_" + n + ".wav");
            EXPECT_EQ(wav.sampleRate, 48000) << kind;
            EXPECT_EQ(wav.channels, 1) << kind;
            EXPECT_EQ(wav.format, ta::wavPcm16()) << kind;
        }
        EXPECT_EQ(sound("abc-input_" + n + ".wav").frames, mic.frames);
        EXPECT_EQ(sound("abc-app_" + n + ".wav").frames, app.frames);
        const auto aec = sound("abc-aec3_" + n + ".wav");
        EXPECT_EQ(aec.frames, mic.frames / 480 * 480);
        const auto mixed = sound("abc-mixed_" + n + ".wav");
        EXPECT_EQ(mixed.frames, std::min(app.frames, aec.frames));
        mergedFrames += mixed.frames;
        // Only the meeting application is recorded.
        EXPECT_LT(ta::toneLevel(app.samples[0], 2500, 48000), 0.005);
    }
    EXPECT_EQ(sound("abc-merged.wav").frames, mergedFrames);

    // The laptop microphone heard the speakers: the meeting's far end, whose
    // echo the canceller removes, and the other application's tone, which the
    // reference does not hold: the canceller's suppressor dips it while the
    // far end plays, like a voice talking over it, but keeps it.
    const auto heard = sound("abc-input_0.wav");
    const auto cleaned = sound("abc-aec3_0.wav");
    const std::size_t settled = 4 * 48000;
    ASSERT_GT(heard.samples[0].size(), settled + 48000);
    auto level = [&](const ta::SoundFile& s, double f) { return ta::toneLevel(s.samples[0], f, 48000, settled); };
    const double erle = 20 * std::log10(level(heard, 300) / level(cleaned, 300));
    RecordProperty("pipeline_erle_db", std::to_string(erle));
    EXPECT_GT(erle, 15.0);
    EXPECT_GT(level(cleaned, 2500), 0.1 * level(heard, 2500));
    // The headset's wearer is kept, resampled from 44.1 kHz in segment 1.
    EXPECT_NEAR(ta::toneLevel(sound("abc-input_1.wav").samples[0], 700, 48000, 4800), 0.2, 0.01);
    // The canceller's suppressor may dip a voice talking over the far end, not remove it.
    EXPECT_GT(ta::toneLevel(sound("abc-aec3_1.wav").samples[0], 700, 48000, 4800), 0.05);

    auto aac = ta::decodeAac(destination);
    ASSERT_TRUE(aac);
    EXPECT_EQ(aac->codec, "aac");
    EXPECT_EQ(aac->sampleRate, 48000);
    EXPECT_EQ(aac->channels, 2);
    EXPECT_GE(std::int64_t(aac->samples[0].size()), mergedFrames);
    EXPECT_LE(std::int64_t(aac->samples[0].size()), mergedFrames + 3 * 1024);

    // Restarts and the pipeline in the log; every device listener is gone.
    EXPECT_TRUE(log->has("info", "input device USBHeadset"));
    EXPECT_TRUE(log->has("info", "restarted capture"));
    EXPECT_TRUE(log->has("info", "default input device is USBHeadset, transportType=USB"));
    EXPECT_TRUE(log->has("info", "3 tmp input & output files to mix together"));
    EXPECT_TRUE(log->has("info", "converted mixed file from WAV into AAC"));
    EXPECT_TRUE(log->has("info", "stopped ZevizizIvovivaz"));
    for (const auto& [object, selector] : sim.listeners()) {
        EXPECT_NE(selector, platform::kAudioDevicePropertyNominalSampleRate);
        EXPECT_NE(selector, platform::kAudioHardwarePropertyDefaultInputDevice);
    }
    // Everything made stays after a successful stop.
    for (const auto& name : {"abc-input_2.aiff", "abc-app_2.aiff", "abc-mixed_0.wav", "abc-merged.wav", "abc.aac"}) {
        EXPECT_TRUE(std::filesystem::exists(file(name))) << name;
    }
}

// A process killed mid-recording leaves what it wrote: while it records, both
// files of the segment already read back whole up to about a second ago.
TEST_F(RecorderTest, WhileRecordingTheSegmentsReadBackAllButTheLastSecond) {
    auto recorder = make();
    ASSERT_TRUE(recorder);
    const double started = sim.now();
    startPublished(*recorder);
    const double heard = 4.0;
    while (sim.now() - started < heard) std::this_thread::sleep_for(5ms);
    // However busy the machine, the files catch up with what was heard (until
    // the stop, the headers would say they hold nothing).
    for (const auto* name : {"abc-input_0.aiff", "abc-app_0.aiff"}) {
        SCOPED_TRACE(name);
        double seconds = 0;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((seconds = double(ta::readSound(file(name)).value_or(ta::SoundFile{}).frames) / 48000.0) <= heard - 2.0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_GT(seconds, heard - 2.0);
        EXPECT_LT(seconds, sim.now() - started + 0.5);
    }
    ASSERT_TRUE(recorder->stop(true));
}

TEST_F(RecorderTest, CreationRefusesWrongDestinationsAndMissingPermission) {
    EXPECT_FALSE(ZevizizIvovivaz::create(dir / "abc.m4a", "us.zoom.xos", log));
    EXPECT_TRUE(log->has("error", "destination " + urlDescription(dir / "abc.m4a") + " path extension does not match final format aac"));
    dir.write("taken.aac", "x");
    EXPECT_FALSE(ZevizizIvovivaz::create(dir / "taken.aac", std::nullopt, log));
    EXPECT_TRUE(log->has("error", urlDescription(dir / "taken.aac") + " already exists. failing to create ZevizizIvovivaz"));
    EXPECT_TRUE(log->has("info", "initializing ZevizizIvovivaz with dst: " + urlDescription(dir / "taken.aac") + " for application: nil"));
    for (auto status : {MicrophoneAuthorizationStatus::denied, MicrophoneAuthorizationStatus::notDetermined,
                        MicrophoneAuthorizationStatus::restricted}) {
        sim.setMicrophoneAuthorization(status);
        EXPECT_FALSE(make());
        EXPECT_TRUE(log->has("error", "user has invalid microphone permission status: " + std::to_string(int(status))));
    }
    sim.setMicrophoneAuthorization(MicrophoneAuthorizationStatus::authorized);
    ASSERT_TRUE(make());
    EXPECT_TRUE(log->has("info", "initialized ZevizizIvovivaz with dst: " + urlDescription(destination) +
                                     " for application: Optional(\"us.zoom.xos\")"));
}

TEST_F(RecorderTest, RepeatedStartsAndStopsOnlyLog) {
    auto recorder = make();
    const auto refusedStops = [&] {
        const auto errors = log->messages("error");
        return std::count(errors.begin(), errors.end(), "failed to stop - ZevizizIvovivaz wasn't recording");
    };
    ASSERT_TRUE(recorder->stop(false));
    EXPECT_EQ(refusedStops(), 1);
    ASSERT_TRUE(recorder->start());
    ASSERT_TRUE(recorder->start());
    EXPECT_TRUE(log->has("error", "failed to start - ZevizizIvovivaz is already recording"));
    EXPECT_EQ(recorder->temporaryFiles().input.size(), 1u);

    // A stop before the main queue has published the start is refused and
    // stops nothing.
    ASSERT_TRUE(recorder->stop(false));
    EXPECT_EQ(refusedStops(), 2);
    EXPECT_FALSE(log->hasContaining("info", "stopping ZevizizIvovivaz"));
    EXPECT_EQ(sim.runningStreams(), 1);

    ASSERT_TRUE(test::drainMainQueue([&] { return recorder->isRecording.value(); }));
    ASSERT_TRUE(recorder->stop(true));
    EXPECT_TRUE(log->has("info", "stopping ZevizizIvovivaz - discard: true"));
    EXPECT_EQ(sim.runningStreams(), 0);
    // A second stop while the stop is being published is refused too.
    ASSERT_TRUE(recorder->stop(true));
    EXPECT_EQ(refusedStops(), 3);
}

TEST_F(RecorderTest, WithoutADefaultInputTheApplicationIsStillRecorded) {
    sim.unplug("BuiltInMicrophoneDevice");
    sim.unplug("USBHeadset");
    auto recorder = make();
    startPublished(*recorder);
    EXPECT_TRUE(log->has("info", "default input device is N/A, transportType=Unknown"));
    EXPECT_TRUE(log->has("info", "recording input audio into " + urlDescription(file("abc-input_0.aiff"))));
    EXPECT_TRUE(log->has("info", "recording app output audio into " + urlDescription(file("abc-app_0.aiff"))));
    // The writer was given no device: its start failed and was logged through the module logger.
    EXPECT_TRUE(log->hasContaining("debug", "| abc-input_0.aiff | start error: "));
    for (const auto& [object, selector] : sim.listeners()) EXPECT_NE(selector, platform::kAudioDevicePropertyNominalSampleRate);
    simulated(1);
    waitForAudio("abc-app_0.aiff");
    // No microphone audio: the mix takes the shorter (empty) length, so no recording comes out, and the stop says so.
    auto stopped = recorder->stop(false);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().printed(), "runtimeError(\"the recording holds no audio\")");
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_GT(sound("abc-app_0.aiff").frames, 0);
}

TEST_F(RecorderTest, NeverUnmutesOrRaisesTheUsersMicrophone) {
    sim.setSignal("BuiltInMicrophoneDevice", SimulatedSignal::tone(500, 0.3));
    sim.setEcho("BuiltInMicrophoneDevice", 0, 0);
    auto hw = platform::AudioHardware::shared();
    const auto id = *sim.deviceID("BuiltInMicrophoneDevice");
    hw->setPropertyData(id, {platform::kAudioDevicePropertyVolumeScalar, platform::kAudioObjectPropertyScopeInput, 0}, 0.4f);
    hw->setPropertyData(id, {platform::kAudioDevicePropertyMute, platform::kAudioObjectPropertyScopeInput, 0}, std::uint32_t(1));
    auto recorder = make();
    startPublished(*recorder);
    simulated(1);
    ASSERT_TRUE(recorder->stop(true));
    EXPECT_EQ(sim.inputMuted("BuiltInMicrophoneDevice"), true);
    EXPECT_EQ(sim.inputVolume("BuiltInMicrophoneDevice"), 0.4f);
    EXPECT_TRUE(log->has("warn", "default input device BuiltInMicrophoneDevice is muted, recording silence from it"));
}

TEST_F(RecorderTest, MutingSilencesEveryNewSegmentsWriter) {
    sim.setSignal("BuiltInMicrophoneDevice", SimulatedSignal::tone(500, 0.3));
    auto recorder = make();
    recorder->setMuteMicrophone(true);
    EXPECT_TRUE(log->has("debug", "microphone mute status: true"));
    // No segment yet: the writer interface does not know the empty handle.
    EXPECT_TRUE(log->has("debug", "AudioWriter: 0x0 | (key is unsafe to get) | setVolume_block_invoke | AudioWriter has already been destroyed"));
    startPublished(*recorder);
    simulated(1.5);
    sim.setDefaultInput("USBHeadset");
    settle();
    // The headset's segment is open before the muted stretch is timed.
    waitForAudio("abc-input_1.aiff", 1);
    simulated(1.5);
    recorder->setMuteMicrophone(false);
    simulated(1.5);
    ASSERT_TRUE(recorder->stop(false));
    EXPECT_EQ(ta::rms(sound("abc-input_0.aiff").samples[0]), 0.0);
    const auto second = sound("abc-input_1.aiff").samples[0];
    // Silent until unmuted, the headset's tone afterwards.
    EXPECT_EQ(ta::rms(second, 0, 48000), 0.0);
    EXPECT_NEAR(ta::toneLevel(second, 700, 48000, second.size() - 24000), 0.2, 0.02);
}

TEST_F(RecorderTest, DiscardDeletesEveryTemporaryFile) {
    auto recorder = make();
    startPublished(*recorder);
    simulated(1);
    sim.setDefaultInput("USBHeadset");
    settle();
    ASSERT_TRUE(recorder->stop(true));
    EXPECT_TRUE(log->has("info", "discarded ZevizizIvovivaz"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(recorder->temporaryFiles().input.size(), 2u);
}

TEST_F(RecorderTest, AFailedPipelineIsAnErrorAndKeepsTheSegments) {
    auto recorder = make();
    startPublished(*recorder);
    simulated(1);
    waitForAudio("abc-input_0.aiff");
    waitForAudio("abc-app_0.aiff");
    // The application's segment goes missing before the stop.
    std::filesystem::remove(file("abc-app_0.aiff"));
    auto stopped = recorder->stop(false);
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(log->hasContaining("error", "failed to process audio files: Error Domain=libsndfile"));
    EXPECT_FALSE(log->has("info", "stopped ZevizizIvovivaz"));
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(std::filesystem::exists(file("abc-input_0.aiff")));
    EXPECT_TRUE(std::filesystem::exists(file("abc-input_0.wav")));
    // The steps that completed keep their lists; the failed one left its list alone.
    EXPECT_EQ(recorder->temporaryFiles().inputWav.size(), 1u);
    EXPECT_TRUE(recorder->temporaryFiles().appWav.empty());
}

// A disk that fills mid-recording: each segment file stops at its first
// failed write, the recorder says so once, and the stop finishes the recording
// from the sound written until then.
TEST_F(RecorderTest, AFullDiskStopsTheSegmentsSaysSoOnceAndKeepsTheSoundRecordedUntilThen) {
    if (!qEnvironmentVariableIsSet("VELMORA_SMALL_DISK")) {
        test::expectPassesInOwnProcess({{"VELMORA_SMALL_DISK", "1"}});
        return;
    }
    constexpr std::uint64_t room = 512 * 1024;
    test::limitFileSizes(room);
    auto recorder = make();
    ASSERT_TRUE(recorder);
    std::mutex lock;
    std::condition_variable told;
    std::vector<Error> failures;
    recorder->setOnWriteFailed([&](const Error& e) {
        std::lock_guard guard(lock);
        failures.push_back(e);
        told.notify_all();
    });
    startPublished(*recorder);
    // Until the microphone's segment, the slower of the two, has filled the room there is.
    waitForAudio("abc-input_0.aiff", room - 64 * 1024);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(told.wait_for(guard, 60s, [&] { return !failures.empty(); })) << "the full disk went unnoticed";
    }
    simulated(2); // the meeting goes on; the files take nothing more
    for (const auto* name : {"abc-input_0.aiff", "abc-app_0.aiff"}) EXPECT_LE(fileSize(file(name)), room) << name;
    ASSERT_TRUE(recorder->stop(false));
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(failures.size(), 1u) << "told once, whichever file filled first";
        EXPECT_TRUE(isOutOfSpace(failures[0])) << failures[0].printed();
    }
    // Each file's writer gave up at its first failure instead of trying every buffer again.
    std::size_t appFailures = 0, inputFailures = 0;
    for (const auto& l : log->lines()) {
        appFailures += l.message.starts_with("failed to write to avaudiofile");
        inputFailures += l.message.find("ExtAudioFileWriteAsync") != std::string::npos;
    }
    EXPECT_EQ(appFailures, 1u);
    EXPECT_EQ(inputFailures, 1u);
    EXPECT_TRUE(log->hasContaining("error", "a segment file takes no more sound: "));
    const auto seconds = audioFileDuration(destination);
    ASSERT_TRUE(seconds) << seconds.error().printed();
    EXPECT_GT(*seconds, 1.0) << "the sound up to the full disk is in the recording";
}

TEST_F(RecorderTest, DeviceChangesAfterTheRecorderIsGoneTouchNothing) {
    {
        auto recorder = make();
        startPublished(*recorder);
        simulated(0.5);
        sim.setDefaultInput("USBHeadset");
        settle();
        // Dropped without a stop: its listeners and open segment go with it.
    }
    // A restart still running on the recorder's queue holds it until that ends.
    // Every capture that was started has stopped: a restart may have started a second one.
    const auto gone = [&] {
        const auto infos = log->messages("info");
        const auto started = std::count(infos.begin(), infos.end(), "started stream capture for capture engine");
        const auto stopped = std::count(infos.begin(), infos.end(), "stopped stream capture for capture engine");
        return log->has("info", "deiniting ventura recorder") && started > 0 && started == stopped &&
               sim.runningUnits() == 0 && sim.runningStreams() == 0;
    };
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!gone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(gone()) << ::testing::PrintToString(log->lines());
    for (const auto& [object, selector] : sim.listeners()) {
        EXPECT_NE(selector, platform::kAudioDevicePropertyNominalSampleRate);
        EXPECT_NE(selector, platform::kAudioHardwarePropertyDefaultInputDevice);
    }
    log->clear();
    sim.setDefaultInput("BuiltInMicrophoneDevice");
    sim.setNominalSampleRate("BuiltInMicrophoneDevice", 44100);
    sim.setNominalSampleRate("USBHeadset", 32000);
    settle();
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(RecorderTest, RapidDeviceSwitchesKeepSegmentsInPairs) {
    auto recorder = make();
    startPublished(*recorder);
    for (int i = 0; i < 10; ++i) {
        sim.setDefaultInput(i % 2 ? "BuiltInMicrophoneDevice" : "USBHeadset");
        simulated(0.1);
    }
    ASSERT_TRUE(recorder->stop(false));
    const auto files = recorder->temporaryFiles();
    EXPECT_EQ(files.input.size(), files.app.size());
    EXPECT_GE(files.input.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(destination));
}

} // namespace
} // namespace velmora::audio
