#include <gtest/gtest.h>

#include "Platform/sim/SimulatedApplicationMover.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/shell/AppMover.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using app::Alerts;
using app::AppMover;
using platform::sim::SimulatedApplicationMover;
using Actions = std::vector<std::string>;

namespace {

class Mover : public ::testing::Test {
protected:
    void SetUp() override {
        Alerts::clearAsked();
        mover->setBundle("/Users/ada/Downloads/Velmora.app", false);
        mover->setApplicationDirectories({{"/System/Applications", 90}, {"/Applications", 40}, {"/Users/ada/Applications", 3}});
    }
    // Runs the mover with the user's answers to its questions.
    Actions move(std::vector<int> answers) {
        Alerts::answerNextWith(std::move(answers));
        AppMover::moveIfNecessary();
        drainMainQueue();
        return mover->actions();
    }
    std::shared_ptr<SimulatedApplicationMover> mover = SimulatedApplicationMover::install();
};

TEST_F(Mover, ABundleInAnApplicationsFolderStaysWhereItIs) {
    mover->setBundle("/Applications/Velmora.app", true);
    EXPECT_EQ(move({}), Actions{});
    EXPECT_TRUE(Alerts::asked().empty());
    EXPECT_TRUE(loggedContaining("bundle is already in applications directory: true"));
}

TEST_F(Mover, TheFullestApplicationsFolderWinsButNeverTheSystemOne) {
    EXPECT_EQ(AppMover::preferredApplicationsFolder(), std::filesystem::path("/Applications"));
    mover->setApplicationDirectories({{"/System/Applications", 90}, {"/Users/ada/Applications", 5}, {"/Applications", 5}});
    EXPECT_EQ(AppMover::preferredApplicationsFolder(), std::filesystem::path("/Applications")) << "ties keep the desktop's order";
    mover->setApplicationDirectories({{"/System/Applications", 90}});
    EXPECT_EQ(move({}), Actions{});
    EXPECT_TRUE(wasLogged("couldNotGetApplicationDir", "unable to get applications directory"));
}

TEST_F(Mover, MovesCopiesAndRelaunchesOrStepsAsideAsTheDestinationRequires) {
    struct Case {
        const char* name;
        std::set<std::filesystem::path> existing;
        std::vector<std::filesystem::path> running;
        Actions actions;
    };
    const Case cases[] = {
        {"nothing there", {}, {},
         {"copy /Users/ada/Downloads/Velmora.app -> /Applications/Velmora.app", "remove /Users/ada/Downloads/Velmora.app",
          "relaunch /Applications/Velmora.app", "exit 0"}},
        {"an older copy that is not running", {"/Applications/Velmora.app"}, {},
         {"trash /Applications/Velmora.app", "copy /Users/ada/Downloads/Velmora.app -> /Applications/Velmora.app",
          "remove /Users/ada/Downloads/Velmora.app", "relaunch /Applications/Velmora.app", "exit 0"}},
        {"a copy running from there", {"/Applications/Velmora.app"}, {"/Applications/Velmora.app"}, {"open /Applications/Velmora.app"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mover = SimulatedApplicationMover::install();
        SetUp();
        mover->setExisting(c.existing);
        mover->setRunningBundles(c.running);
        EXPECT_EQ(move({0}), c.actions);
        ASSERT_EQ(Alerts::asked().size(), 1u);
        EXPECT_EQ(Alerts::asked()[0].message, "Velmora needs to be run from the Applications folder");
        EXPECT_EQ(Alerts::asked()[0].buttons, (QStringList{"Move to Applications", "Cancel and Exit"}));
        EXPECT_TRUE(Alerts::asked()[0].informativeText.isEmpty());
    }
}

TEST_F(Mover, AReadOnlyFolderNeedsAnAdministratorAndACancelledPromptAsksAgain) {
    mover->setReadOnly({"/Applications"});
    mover->answerAuthorizedCopies({{true, false}, {false, true}});
    EXPECT_EQ(move({0, 0}), (Actions{"copy as administrator /Users/ada/Downloads/Velmora.app -> /Applications/Velmora.app",
                                     "copy as administrator /Users/ada/Downloads/Velmora.app -> /Applications/Velmora.app",
                                     "remove /Users/ada/Downloads/Velmora.app", "relaunch /Applications/Velmora.app", "exit 0"}));
    ASSERT_EQ(Alerts::asked().size(), 2u);
    EXPECT_EQ(Alerts::asked()[1].informativeText, "You need to authenticate with your administrator password to complete this step.");
}

TEST_F(Mover, DecliningEndsTheApplicationAndTouchesNoFile) {
    EXPECT_EQ(move({1}), Actions{"exit 0"});
    mover = SimulatedApplicationMover::install();
    SetUp();
    mover->setReadOnly({"/Applications"});
    mover->answerAuthorizedCopies({{false, false}});
    EXPECT_EQ(move({0}), (Actions{"copy as administrator /Users/ada/Downloads/Velmora.app -> /Applications/Velmora.app", "terminate"}));
}

} // namespace
