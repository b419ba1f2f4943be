// The recorder of the default input: an AAC stream in an ADTS file, at the
// file's rate and in its channels whatever the device gives, decoded back.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Platform/AdtsDuration.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "ZevizizIvovivaz/InputRecorder.h"
#include "audio/AudioTestSupport.h"
#include "support/OwnProcess.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace velmora::audio {
namespace {

using platform::sim::SimulatedAudioDeviceProfile;
using platform::sim::SimulatedAudioSystem;
using platform::sim::SimulatedSignal;
namespace ta = test::audio;

// What the microphone-only recorder asks for: AAC, 48 kHz, two channels, ADTS.
const AudioFileSettings stereoAac{AudioFileSettings::Format::mpeg4AAC, 32, std::nullopt, true, true, 48000.0, 2,
                                  AudioFileSettings::FileType::aacADTS};

struct InputRecorderTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    test::TempDir dir;
    void SetUp() override {
        sim.reset();
        sim.setClockRate(8);
    }
    void TearDown() override { sim.reset(); }
    void plug(const std::string& uid, double rate) {
        SimulatedAudioDeviceProfile profile;
        profile.uid = uid;
        profile.name = uid;
        profile.sampleRate = rate;
        profile.signal = SimulatedSignal::tone(440, 0.5);
        sim.plug(profile);
        sim.setDefaultInput(uid);
    }
    // Until `seconds` of the simulated clock have passed.
    void record(double seconds) {
        const double until = sim.now() + seconds;
        while (sim.now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

} // namespace

TEST_F(InputRecorderTest, TheDefaultInputIsEncodedAtTheFilesRateInBothChannels) {
    for (double deviceRate : {48000.0, 44100.0}) {
        SCOPED_TRACE(deviceRate);
        sim.reset();
        sim.setClockRate(8);
        plug("Mic-" + std::to_string(int(deviceRate)), deviceRate);
        const auto file = dir.path() / ("rec-" + std::to_string(int(deviceRate)) + ".aac");
        auto recorder = InputRecorder::create(file, stereoAac);
        ASSERT_TRUE(recorder);
        ASSERT_TRUE((*recorder)->prepareToRecord());
        EXPECT_TRUE(std::filesystem::exists(file)) << "prepared: the file is there";
        ASSERT_TRUE((*recorder)->record());
        EXPECT_TRUE((*recorder)->isRecording());
        record(2.0);
        (*recorder)->stop();
        EXPECT_FALSE((*recorder)->isRecording());
        EXPECT_EQ(sim.runningUnits(), 0);

        const auto decoded = ta::decodeAac(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->container, "aac");
        EXPECT_EQ(decoded->codec, "aac");
        EXPECT_EQ(decoded->sampleRate, 48000);
        ASSERT_EQ(decoded->channels, 2);
        const double seconds = double(decoded->samples[0].size()) / 48000.0;
        EXPECT_GT(seconds, 1.5);
        EXPECT_LT(seconds, 3.0);
        for (const auto& channel : decoded->samples) EXPECT_GT(ta::toneLevel(channel, 440, 48000, 4800), 0.2);
    }
}

// A process killed mid-recording leaves what it wrote: once the microphone
// falls silent (its callbacks held), the file soon holds whole frames up to
// about a second before, without the recorder being stopped.
TEST_F(InputRecorderTest, WhileRecordingTheFileHoldsAllButTheLastSecond) {
    plug("Mic", 48000);
    std::mutex lock;
    std::condition_variable resumed;
    bool held = false;
    sim.setBeforeCallback([&] {
        std::unique_lock guard(lock);
        resumed.wait(guard, [&] { return !held; });
    });
    const auto file = dir.path() / "rec.aac";
    auto recorder = InputRecorder::create(file, stereoAac);
    ASSERT_TRUE(recorder);
    // Released however the test ends (before the recorder goes), or its stop would wait for a held callback.
    struct Release {
        std::function<void()> release;
        ~Release() { release(); }
    } release{[&] {
        {
            std::lock_guard guard(lock);
            held = false;
        }
        resumed.notify_all();
        sim.setBeforeCallback(nullptr);
    }};
    ASSERT_TRUE((*recorder)->record());
    record(4.0);
    {
        std::lock_guard guard(lock);
        held = true;
    }
    const double heard = double(sim.renderedInputFrames()) / 48000.0;
    std::optional<double> whole;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(whole = platform::adtsDuration(file)) || *whole <= heard - 1.5) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(whole) << "no whole frame on disk";
    EXPECT_GT(*whole, heard - 1.5);
    EXPECT_LT(*whole, heard + 0.1);
    release.release();
    (*recorder)->stop();
}

TEST_F(InputRecorderTest, NoRecordingWithoutAFolderOrAnInputDevice) {
    EXPECT_FALSE(InputRecorder::create(dir.path() / "missing" / "rec.aac", stereoAac));
    auto recorder = InputRecorder::create(dir.path() / "rec.aac", stereoAac);
    ASSERT_TRUE(recorder);
    EXPECT_FALSE((*recorder)->record()) << "no device at all";
    EXPECT_FALSE((*recorder)->isRecording());
    (*recorder)->stop(); // nothing to stop
    plug("Mic", 48000);
    sim.failCall("AudioOutputUnitStart", platform::kAudioHardwareUnspecifiedError);
    EXPECT_FALSE((*recorder)->record());
    EXPECT_EQ(sim.runningUnits(), 0);
    sim.clearFailures();
    EXPECT_TRUE((*recorder)->record()) << "a later try may work";
    (*recorder)->stop();
}

// A disk that fills mid-recording: the recorder stops writing, says so once,
// and keeps what it wrote, cut after its last whole frame.
TEST_F(InputRecorderTest, AFullDiskStopsTheFileAndKeepsItsWholeFrames) {
    if (!qEnvironmentVariableIsSet("VELMORA_SMALL_DISK")) {
        test::expectPassesInOwnProcess({{"VELMORA_SMALL_DISK", "1"}});
        return;
    }
    constexpr std::uint64_t room = 96 * 1024; // about six seconds of the stereo stream
    test::limitFileSizes(room);
    plug("Mic", 48000);
    const auto file = dir.path() / "rec.aac";
    auto recorder = InputRecorder::create(file, stereoAac);
    ASSERT_TRUE(recorder);
    std::mutex lock;
    std::condition_variable told;
    std::vector<Error> failures;
    (*recorder)->setOnWriteFailed([&](const Error& e) {
        std::lock_guard guard(lock);
        failures.push_back(e);
        told.notify_all();
    });
    ASSERT_TRUE((*recorder)->record());
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(told.wait_for(guard, std::chrono::seconds(60), [&] { return !failures.empty(); })) << "the full disk went unnoticed";
    }
    record(2.0); // the microphone goes on; the file takes nothing more
    (*recorder)->stop();

    {
        std::lock_guard guard(lock);
        ASSERT_EQ(failures.size(), 1u) << "told once";
        EXPECT_TRUE(isOutOfSpace(failures[0])) << failures[0].printed();
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "what was recorded is kept";
    const auto size = std::filesystem::file_size(file);
    EXPECT_LE(size, room);
    EXPECT_GT(size, room / 2);
    EXPECT_EQ(platform::adtsWholeFramesLength(file), size) << "cut after its last whole frame";
    const auto seconds = platform::adtsDuration(file);
    ASSERT_TRUE(seconds);
    EXPECT_GT(*seconds, 3.0);
    const auto decoded = ta::decodeAac(file);
    ASSERT_TRUE(decoded);
    for (const auto& channel : decoded->samples) EXPECT_GT(ta::toneLevel(channel, 440, 48000, 4800), 0.2);
}

} // namespace velmora::audio
