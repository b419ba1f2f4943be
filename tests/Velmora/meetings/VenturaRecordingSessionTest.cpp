#include <gtest/gtest.h>

#include <thread>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "support/RecordingFakes.h"
#include "Velmora/meetings/VenturaRecordingSession.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

namespace velmora::app {
namespace {

using namespace std::chrono_literals;
using platform::sim::SimulatedAudioSystem;

struct VenturaRecordingSessionTest : ::testing::Test {
    SimulatedAudioSystem& sim = SimulatedAudioSystem::shared();
    test::TempDir dir;

    void SetUp() override {
        sim.reset();
        sim.setClockRate(5);
        sim.setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::authorized);
        // The set-up's own device changes must not reach a recorder started afterwards.
        test::zoomAndTheLaptopsMicrophone(sim);
    }
};

TEST_F(VenturaRecordingSessionTest, DrivesTheRecorderAndLogsEachStep) {
    auto session = VenturaRecordingSession::create(dir / "rec.aac", std::nullopt);
    ASSERT_TRUE(session);
    EXPECT_TRUE(test::wasLogged(std::nullopt, "audio: init ventura audio recorder for application nil"));
    ASSERT_TRUE(session->start());
    EXPECT_TRUE(test::wasLogged(std::nullopt, "audio: starting ventura recorder"));
    EXPECT_TRUE(test::wasLogged(std::nullopt, "audio: started ventura recorder"));
    // Without a bundle identifier every application's audio is recorded.
    ASSERT_FALSE(sim.streamsMade().empty());
    EXPECT_FALSE(sim.streamsMade().back().filter.includedApplication);

    // A second start is the recorder's error line, under the module's key.
    ASSERT_TRUE(session->start());
    EXPECT_TRUE(test::wasLogged("failedZevizizIvovivaz", "recorder: failed to start - ZevizizIvovivaz is already recording"));

    // The recorder stops once the main queue has published its start.
    ASSERT_TRUE(test::drainMainQueue());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(session->stop());
    EXPECT_TRUE(test::wasLogged(std::nullopt, "audio: stopped ventura recorder"));
    EXPECT_TRUE(test::wasLogged(std::nullopt, "recorder: stopped ZevizizIvovivaz"));
    EXPECT_GT(std::filesystem::file_size(dir / "rec.aac"), 0u);
}

TEST_F(VenturaRecordingSessionTest, FailuresArePassedOnWithoutTheSecondLine) {
    EXPECT_FALSE(VenturaRecordingSession::create(dir / "rec.m4a", "us.zoom.xos"));
    EXPECT_TRUE(test::loggedContaining("audio: init ventura audio recorder for application Optional(\"us.zoom.xos\")"));
    EXPECT_TRUE(test::loggedContaining("recorder: destination file://"));

    sim.setStartCaptureError(platform::FrameworkError{platform::kScreenCaptureErrorDomain, -3801, "declined"});
    auto session = VenturaRecordingSession::create(dir / "rec.aac", "us.zoom.xos");
    ASSERT_TRUE(session);
    auto started = session->start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().frameworkError()->code, -3801);
    EXPECT_TRUE(test::wasLogged(std::nullopt, "audio: starting ventura recorder"));
    EXPECT_FALSE(test::wasLogged(std::nullopt, "audio: started ventura recorder"));

    // Discarding a recorder that never started only logs.
    ASSERT_TRUE(session->discard());
    EXPECT_TRUE(test::wasLogged(std::nullopt, "audio: discarded ventura recorder"));
    EXPECT_TRUE(test::wasLogged("failedZevizizIvovivaz", "recorder: failed to stop - ZevizizIvovivaz wasn't recording"));
}

} // namespace
} // namespace velmora::app
