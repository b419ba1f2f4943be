#include "ShellFixture.h"

#include <fstream>

#include "Platform/sim/SimulatedLoginItems.h"
#include "VelmoraKit/system/System.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::test;
using telemetry::Command;

namespace {

class Delegate : public ShellFixture {};

TEST_F(Delegate, FinishingTheLaunchStartsRoutingThenRecordsTheLaunch) {
    RecordedEvents events;
    EXPECT_EQ(app::Velmora::shared(), delegate.get());
    auto loginItems = std::dynamic_pointer_cast<platform::sim::SimulatedLoginItems>(platform::LoginItems::shared());
    ASSERT_TRUE(loginItems);
    EXPECT_EQ(loginItems->requests(), std::vector<bool>{true});

    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    ASSERT_TRUE(drainMainQueue([&] { return !events.of(Command::velmora_opened).empty(); }));
    EXPECT_EQ(events.of(Command::velmora_opened).front().second,
              (std::map<std::string, std::string>{
                  {"onStart", "true"}, {"modality", "click_on_icon"}, {"onboarding_complete", "true"}, {"login_status", "false"}}));
}

TEST_F(Delegate, ReopeningShowsTheWindowAndRecordsAnOpeningEvenWhenItIsVisible) {
    maestro().observeState();
    EXPECT_TRUE(showsEventually("signedOut(nil)"));
    RecordedEvents events;
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(delegate->applicationShouldHandleReopen(maestro().presenter().mainWindow().isVisible()));
    EXPECT_TRUE(maestro().presenter().mainWindow().isVisible());
    const auto opened = events.of(Command::velmora_opened);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].second, (std::map<std::string, std::string>{{"onStart", "false"},
                                                                     {"modality", "click_on_icon"},
                                                                     {"onboarding_complete", "true"},
                                                                     {"login_status", "false"}}));
}

TEST_F(Delegate, TerminatingEmptiesTheProbeFolderAndRecordsTheQuit) {
    signIn();
    const auto dir = System::permissionsDirectory();
    ASSERT_TRUE(dir);
    std::ofstream(*dir / "report-abc") << "accessibility: YES\n";
    RecordedEvents events;
    delegate->applicationWillTerminate();
    EXPECT_TRUE(drainMainQueue([&] { return !std::filesystem::exists(*dir / "report-abc"); }));
    ASSERT_EQ(events.of(Command::velmora_quit).size(), 1u);
    EXPECT_TRUE(events.of(Command::velmora_quit).front().second.empty());
    // Quitting again, with nothing left, is harmless.
    delegate->applicationWillTerminate();
}

} // namespace
