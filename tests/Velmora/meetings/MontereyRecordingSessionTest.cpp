// The microphone-only recorder as a session drives it: its log lines, an ADTS
// file at the destination, and discard removing it.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Velmora/meetings/MontereyRecordingSession.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::test;
using app::MontereyRecordingSession;
using platform::sim::SimulatedAudioSystem;

namespace {

struct MontereyRecordingSessionTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    TempDir dir;
    void SetUp() override {
        sim.reset();
        sim.setClockRate(8);
        platform::sim::SimulatedAudioDeviceProfile mic;
        mic.uid = "BuiltInMicrophoneDevice";
        mic.name = "MacBook Pro Microphone";
        mic.signal = platform::sim::SimulatedSignal::tone(300, 0.3);
        sim.plug(mic);
        sim.setDefaultInput(mic.uid);
    }
    void TearDown() override { sim.reset(); }
    void waitSimulated(double seconds) {
        const double until = sim.now() + seconds;
        while (sim.now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    static std::string head(const std::filesystem::path& file, std::size_t n) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(n, '\0');
        in.read(bytes.data(), std::streamsize(n));
        bytes.resize(std::size_t(in.gcount()));
        return bytes;
    }
};

} // namespace

TEST_F(MontereyRecordingSessionTest, RecordsAnAdtsFileAndDiscardRemovesIt) {
    EXPECT_EQ(&MontereyRecordingSession::recordingFormat(), &MontereyRecordingSession::recordingFormat()) << "one format for all";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto destination = dir.path() / ("r" + std::to_string(round) + ".aac");
        auto recorder = MontereyRecordingSession::create(destination);
        ASSERT_TRUE(recorder);
        EXPECT_TRUE(wasLogged(std::nullopt, "audio: init monterey audio recorder"));
        ASSERT_TRUE(recorder->start());
        EXPECT_TRUE(wasLogged(std::nullopt, "audio: started monterey recorder"));
        waitSimulated(1.0);
        ASSERT_TRUE(recorder->stop());
        EXPECT_TRUE(wasLogged(std::nullopt, "audio: stopped monterey recorder"));
        const auto bytes = head(destination, 2);
        ASSERT_EQ(bytes.size(), 2u);
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << "an ADTS frame header";
        EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xF0, 0xF0);
        if (round == 1) {
            ASSERT_TRUE(recorder->discard());
            EXPECT_FALSE(std::filesystem::exists(destination));
            EXPECT_TRUE(wasLogged(std::nullopt, "audio: discarding monterey recorder"));
            // Gone already: the removal's error is the discard's.
            EXPECT_FALSE(recorder->discard());
        }
    }
}

TEST_F(MontereyRecordingSessionTest, FailuresToMakeOrStartAreLoggedAndStopWithoutStartIsQuiet) {
    EXPECT_FALSE(MontereyRecordingSession::create(dir.path() / "missing" / "r.aac"));
    EXPECT_TRUE(loggedContaining("<failCreateMontereyRecorder> failed to create monterey recorder: "));

    sim.reset(); // no microphone at all
    auto recorder = MontereyRecordingSession::create(dir.path() / "r.aac");
    ASSERT_TRUE(recorder);
    const auto started = recorder->start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().printed(), "runtimeError(\"unknownError\")");
    EXPECT_TRUE(wasLogged("failStartMontereyRecorder", "failed to start monterey recorder"));
    EXPECT_TRUE(recorder->stop());
    EXPECT_TRUE(wasLogged(std::nullopt, "audio: stopping monterey recorder"));
}
