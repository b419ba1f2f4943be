// The recorder of the default input: an AAC stream in an ADTS file, at the
// file's rate and in its channels whatever the device gives, decoded back.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/AdtsDuration.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "ZevizizIvovivaz/InputRecorder.h"
#include "audio/AudioTestSupport.h"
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

// A process killed mid-recording leaves what it wrote: while it records, the
// file already holds whole frames up to about a second ago.
TEST_F(InputRecorderTest, WhileRecordingTheFileHoldsAllButTheLastSecond) {
    plug("Mic", 44100);
    const auto file = dir.path() / "rec.aac";
    auto recorder = InputRecorder::create(file, stereoAac);
    ASSERT_TRUE(recorder);
    const double started = sim.now();
    ASSERT_TRUE((*recorder)->record());
    for (double heard : {3.0, 6.0}) {
        SCOPED_TRACE(heard);
        record(heard - (sim.now() - started));
        const auto whole = platform::adtsDuration(file);
        ASSERT_TRUE(whole) << "no whole frame on disk yet";
        EXPECT_GT(*whole, heard - 2.0);
        EXPECT_LT(*whole, sim.now() - started + 0.5);
    }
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

} // namespace velmora::audio
