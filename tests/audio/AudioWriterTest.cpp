#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <mutex>
#include <random>
#include <thread>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "ZevizizIvovivaz/writer/AudioWriter.h"
#include "audio/AudioTestSupport.h"
#include "support/TempDir.h"

namespace velmora::audio::writer {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimulatedAudioDeviceProfile;
using platform::sim::SimulatedAudioSystem;
using platform::sim::SimulatedSignal;
namespace ta = test::audio;

std::mutex linesLock;
std::vector<std::string> lines;

void collect(const char* line) {
    std::lock_guard guard(linesLock);
    lines.emplace_back(line);
}

struct AudioWriterTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    test::TempDir dir;

    void SetUp() override {
        sim.reset();
        sim.setClockRate(4);
        plug("Mic", 48000, {SimulatedSignal::tone(440, 0.5)});
        setLogger(&collect);
        std::lock_guard guard(linesLock);
        lines.clear();
    }

    void plug(const std::string& uid, double rate, std::vector<SimulatedSignal> channels, std::uint32_t frames = 512) {
        SimulatedAudioDeviceProfile profile;
        profile.uid = uid;
        profile.name = uid;
        profile.sampleRate = rate;
        profile.bufferFrameSize = frames;
        profile.inputChannels = std::uint32_t(channels.size());
        profile.signal = channels[0];
        profile.otherChannels.assign(channels.begin() + 1, channels.end());
        sim.plug(profile);
    }

    static std::vector<std::string> logged() {
        std::lock_guard guard(linesLock);
        return lines;
    }
    static bool has(const std::string& line) {
        auto all = logged();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    static std::string prefix(Handle w, const std::string& name) { return fmt::format("AudioWriter: {} | {} | ", fmt::ptr(w), name); }

    // Records the device for `seconds` of simulated time.
    ta::SoundFile record(const std::string& uid, double seconds, std::optional<float> volume = std::nullopt) {
        auto w = create(dir / "mic.aiff", "mic.aiff", uid);
        if (volume) setVolume(w, *volume);
        EXPECT_EQ(start(w), 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / sim.clockRate()));
        EXPECT_EQ(stop(w), 0);
        destroy(w);
        return ta::readSound(dir / "mic.aiff").value_or(ta::SoundFile{});
    }
};

TEST_F(AudioWriterTest, KeepsTheFirstChannelAndWrites48kHz24BitMonoAiff) {
    struct Case {
        double rate;
        std::uint32_t channels;
    } cases[] = {{48000, 1}, {44100, 2}, {16000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const auto uid = fmt::format("Device{}", c.rate);
        std::vector<SimulatedSignal> channels{SimulatedSignal::tone(440, 0.5)};
        for (std::uint32_t i = 1; i < c.channels; ++i) channels.push_back(SimulatedSignal::tone(3000, 0.9));
        plug(uid, c.rate, channels);
        const auto file = record(uid, 2.0);
        EXPECT_EQ(file.sampleRate, 48000);
        EXPECT_EQ(file.channels, 1);
        EXPECT_EQ(file.format & 0xFFFF, 0x0003); // 24-bit PCM
        EXPECT_EQ(file.format & 0xFFF0000, 0x020000); // AIFF
        EXPECT_GT(file.frames, 48000 * 3 / 2);
        ASSERT_FALSE(file.samples.empty());
        EXPECT_NEAR(ta::toneLevel(file.samples[0], 440, 48000, 4800), 0.5, 0.02);
        EXPECT_LT(ta::toneLevel(file.samples[0], 3000, 48000, 4800), 0.01);
    }
    // 24-bit big-endian on disk: the AIFF header says so, and libsndfile reads it back.
    const auto bytes = test::TempDir::read(dir / "mic.aiff");
    EXPECT_EQ(bytes.substr(0, 4), "FORM");
    EXPECT_EQ(bytes.substr(8, 4), "AIFF");
}

TEST_F(AudioWriterTest, VolumeIsClampedAndZeroRecordsSilence) {
    struct Case {
        float volume;
        double level;
    } cases[] = {{1.5f, 0.5}, {0.5f, 0.25}, {0.0f, 0.0}, {-0.2f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        const auto file = record("Mic", 1.0, c.volume);
        EXPECT_GT(file.frames, 48000 / 2);
        EXPECT_NEAR(ta::toneLevel(file.samples[0], 440, 48000, 4800), c.level, 0.01);
        if (c.level == 0) {
            EXPECT_EQ(ta::rms(file.samples[0]), 0.0);
        }
    }
}

TEST_F(AudioWriterTest, RepeatedAndLateCommandsAreHarmless) {
    auto w = create(dir / "mic.aiff", "mic.aiff", "Mic");
    const auto p = prefix(w, "mic.aiff");
    EXPECT_EQ(stop(w), 0);
    EXPECT_TRUE(has(p + "stop | AudioWriter not running. Bailing AudioWriter::stop.\n"));
    ASSERT_EQ(start(w), 0);
    EXPECT_EQ(start(w), 0);
    EXPECT_TRUE(has(p + "start | AudioWriter already running. Bailing.\n"));
    EXPECT_EQ(stop(w), 0);
    // A call the unit does not make any more (it is stopped) only logs.
    std::uint32_t flags = 0;
    platform::AudioTimeStamp ts;
    EXPECT_EQ(inputProc(w, &flags, &ts, 1, 512, nullptr), 0);
    EXPECT_TRUE(has(p + "newAudioData | AudioWriter not running. Bailing newAudioData.\n"));
    destroy(w);
    const auto all = logged();
    const auto deleted = std::find(all.begin(), all.end(), p + "destroy_block_invoke | Deleted writer\n");
    ASSERT_NE(deleted, all.end());
    EXPECT_EQ(*(deleted + 1), p + "stop | AudioWriter not running. Bailing AudioWriter::stop.\n");

    const auto gone = fmt::format("AudioWriter: {} | (key is unsafe to get) | ", fmt::ptr(w));
    EXPECT_EQ(start(w), 0);
    EXPECT_EQ(stop(w), 0);
    setVolume(w, 0.5f);
    destroy(w);
    EXPECT_EQ(inputProc(w, &flags, &ts, 1, 512, nullptr), 0);
    for (const auto* f : {"start_block_invoke", "stop_block_invoke", "setVolume_block_invoke", "destroy_block_invoke", "inputProc_block_invoke"}) {
        EXPECT_TRUE(has(gone + f + " | AudioWriter has already been destroyed\n")) << f;
    }
    EXPECT_EQ(sim.runningUnits(), 0);
}

TEST_F(AudioWriterTest, StartDescribesTheDeviceStream) {
    plug("Stereo", 44100, {SimulatedSignal::tone(440, 0.5), SimulatedSignal::silence()});
    auto w = create(dir / "mic.aiff", "mic.aiff", "Stereo");
    ASSERT_EQ(start(w), 0);
    const auto p = prefix(w, "mic.aiff") + "printAudioStreamDescription | ";
    const auto id = *sim.deviceID("Stereo");
    const std::vector<std::string> expected = {"inputAudioDeviceUID=Stereo", fmt::format("inputAudioDeviceID={}", id),
                                               "mBitsPerChannel=32", "mChannelsPerFrame=2", "mBytesPerFrame=8",
                                               "mFramesPerPacket=1", "mBytesPerPacket=8", "mSampleRate=44100",
                                               "mFormatID=1819304813", "mFormatFlags=9"};
    for (const auto& line : expected) {
        EXPECT_TRUE(has(p + line + "\n")) << line;
    }
    destroy(w);
}

TEST_F(AudioWriterTest, AFailedStartNamesItsStepAndReleasesWhatItMade) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string uid;
        std::string step;
        platform::OSStatus status;
    } cases[] = {
        {"unknown device", [] {}, "NoSuchDevice", "getAudioStreamDescription | AudioObjectGetPropertyData",
         platform::kAudioHardwareBadObjectError},
        {"empty identifier", [] {}, "", "getAudioStreamDescription | AudioObjectGetPropertyData", platform::kAudioHardwareBadObjectError},
        {"device look-up", [&] { sim.failCall("AudioObjectGetPropertyData", -1, platform::kAudioHardwarePropertyTranslateUIDToDevice); },
         "Mic", "getAudioDeviceID | AudioObjectGetPropertyData", -1},
        {"no component", [&] { sim.setComponentAvailable(false); }, "Mic", "createAudioUnit | AudioComponentFindNext", -10875},
        {"instance", [&] { sim.failCall("AudioComponentInstanceNew", -66749); }, "Mic", "createAudioUnit | AudioComponentInstanceNew", -66749},
        {"set property", [&] { sim.failCall("AudioUnitSetProperty", -10865); }, "Mic", "createAudioUnit | AudioUnitSetProperty", -10865},
        {"stream format", [&] { sim.failCall("AudioUnitGetProperty", -10879, platform::kAudioUnitProperty_StreamFormat); }, "Mic",
         "setAudioUnitSampleRate | AudioUnitGetProperty", -10879},
        {"buffer size", [&] { sim.failCall("AudioUnitGetProperty", -10877, platform::kAudioDevicePropertyBufferFrameSize); }, "Mic",
         "getBufferFrameSize | AudioUnitGetProperty", -10877},
        {"initialize", [&] { sim.failCall("AudioUnitInitialize", -10849); }, "Mic", "start | AudioUnitInitialize", -10849},
        {"unit start", [&] { sim.failCall("AudioOutputUnitStart", -10863); }, "Mic", "start | AudioOutputUnitStart", -10863},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFailures();
        sim.setComponentAvailable(true);
        c.arrange();
        const auto file = dir / (std::string(c.name) + ".aiff");
        auto w = create(file, "seg", c.uid);
        EXPECT_EQ(start(w), c.status);
        const auto p = prefix(w, "seg");
        EXPECT_TRUE(has(p + c.step + " error: " + statusText(c.status) + "\n"));
        EXPECT_TRUE(has(fmt::format("AudioWriter: {} | seg | start error: {}\n", fmt::ptr(w), statusText(c.status))));
        EXPECT_EQ(sim.runningUnits(), 0);
        // The file was created and stays, complete and without audio.
        auto sound = ta::readSound(file);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->frames, 0);
        EXPECT_EQ(stop(w), 0);
        destroy(w);
    }
    EXPECT_EQ(statusText(-1), "unknown error code: -1 lookup here: https://www.osstatus.com/search/results?platform=all&framework=all&search=-1");
    EXPECT_EQ(statusText(560947818), "kAudioHardwareBadObjectError");
}

TEST_F(AudioWriterTest, RenderFailuresLogTheActionFlagsAndCaptureGoesOn) {
    sim.setRenderFailure(std::pair{platform::kAudioUnitErr_CannotDoInCurrentContext,
                                   platform::kAudioUnitRenderAction_PostRender | platform::kAudioUnitRenderAction_PostRenderError});
    auto w = create(dir / "mic.aiff", "mic.aiff", "Mic");
    ASSERT_EQ(start(w), 0);
    std::this_thread::sleep_for(100ms);
    sim.setRenderFailure(std::nullopt);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(stop(w), 0);
    destroy(w);
    const auto p = prefix(w, "mic.aiff") + "printIOActionFlags | newAudioData | ";
    EXPECT_TRUE(has(p + "kAudioUnitRenderAction_PostRender\n"));
    EXPECT_TRUE(has(p + "kAudioUnitRenderAction_PostRenderError\n"));
    EXPECT_FALSE(has(p + "kAudioUnitRenderAction_PreRender\n"));
    auto file = ta::readSound(dir / "mic.aiff");
    ASSERT_TRUE(file);
    EXPECT_GT(file->frames, 0);
}

// The callback never waits for the writer queue, so stopping or destroying
// while callbacks run cannot deadlock (the unit's stop waits for the callback in flight).
TEST_F(AudioWriterTest, StopAndDestroyNeverDeadlockWithACallbackInFlight) {
    setLogger(nullptr);
    plug("Busy", 48000, {SimulatedSignal::noise(0.2)}, 64);
    sim.setClockRate(200);
    // Callbacks take a while, so a stop usually lands while one runs.
    sim.setBeforeCallback([] { std::this_thread::sleep_for(50us); });
    std::mt19937 random(5);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 1000; ++i) {
        auto w = create(dir / "busy.aiff", "busy.aiff", "Busy");
        ASSERT_EQ(start(w), 0) << i;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        if (i % 2 == 0) {
            EXPECT_EQ(stop(w), 0);
        }
        destroy(w);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sim.runningUnits(), 0);
}

TEST_F(AudioWriterTest, LinesGoToTheLoggerOrToStandardOutput) {
    setLogger(nullptr);
    testing::internal::CaptureStdout();
    auto w = create(dir / "mic.aiff", "mic.aiff", "Mic");
    stop(w);
    destroy(w);
    const auto out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("RecordingSession: " + prefix(w, "mic.aiff") + "stop | AudioWriter not running. Bailing AudioWriter::stop.\n"),
              std::string::npos);
    setLogger(&collect);
    EXPECT_TRUE(has(fmt::format("AudioWriter:  | setting logger  | {}\n", fmt::ptr(reinterpret_cast<const void*>(&collect)))));
}

} // namespace
} // namespace velmora::audio::writer
