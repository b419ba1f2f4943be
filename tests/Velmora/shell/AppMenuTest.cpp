#include "ShellFixture.h"

#include <atomic>

#include <QAction>
#include <QTest>

#include "Platform/sim/SimulatedPermissionStore.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/LinkBuilder.h"
#include "Velmora/shell/AppMenu.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/system/System.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::test;
using app::Alerts;
using app::AppMenu;
using telemetry::Command;

namespace {

class Menu : public ShellFixture {
protected:
    AppMenu& menu() { return maestro().presenter().appMenu(); }
    QStringList titles(const char* menuName) {
        QStringList out;
        for (auto* a : menu().findChild<QMenu*>(menuName)->actions()) out << (a->isSeparator() ? "-" : a->text());
        return out;
    }
};

TEST_F(Menu, ItemsAreNamedAfterTheApplicationWithTheirShortcuts) {
    EXPECT_EQ(titles("mainMenu"), (QStringList{"About Velmora", "-", "Hide Velmora", "-", "Close Velmora", "-", "Reset All Settings", "-", "Quit"}));
    EXPECT_EQ(titles("editMenu"), (QStringList{"Copy", "Cut", "Paste", "Select All"}));
}

TEST_F(Menu, HideOnlyRecordsAndCloseHidesTheMainWindowThroughTheirShortcuts) {
    maestro().observeState();
    ASSERT_TRUE(showsEventually("signedOut(nil)"));
    auto& window = maestro().presenter().mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecordedEvents events;
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    const auto closed = events.of(Command::velmora_closed);
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[1].second, (std::map<std::string, std::string>{{"source", "status_bar"}}));
}

TEST_F(Menu, FactoryResetAsksThenForgetsEverythingStopsAndExits) {
    signIn();
    const auto probeDir = *System::permissionsDirectory();
    std::ofstream(probeDir / "report") << "x";
    RecordedEvents events;
    // Set by the reset's worker, read here.
    std::atomic<std::optional<int>> exited;
    AppMenu::setExitForTesting([&](int status) { exited.store(status); });

    // Cancelled: nothing happens.
    Alerts::answerNextWith({1});
    menu().factoryReset();
    drainMainQueue();
    EXPECT_TRUE(AuthRepository::shared().authState.value().isSignedIn());
    EXPECT_EQ(events.of(Command::factory_reset_clicked).size(), 1u);

    Alerts::answerNextWith({0});
    menu().factoryReset();
    ASSERT_TRUE(drainMainQueue([&] { return exited.load().has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(exited.load(), 0);
    EXPECT_FALSE(AuthRepository::shared().authState.value().isSignedIn());
    EXPECT_FALSE(VelmoraDefaults::shared()->contains("completed_onboarding"));
    EXPECT_FALSE(std::filesystem::exists(probeDir / "report"));
    std::vector<PrivacyService> reset;
    for (const auto& [service, id] : permissions->resets()) {
        reset.push_back(service);
        EXPECT_EQ(id, platform::Bundle::identifier());
    }
    EXPECT_EQ(reset, (std::vector<PrivacyService>{PrivacyService::microphone, PrivacyService::screenCapture,
                                                   PrivacyService::fullDiskAccess, PrivacyService::accessibility}));
    AppMenu::setExitForTesting({});
}

TEST(LegalLinks, EachOpeningRecordsItsEventBeforeTheBrowserOpens) {
    auto workspace = platform::sim::SimulatedWorkspace::install();
    RecordedEvents events;
    std::size_t openedWhenRecorded = 99;
    auto sub = Telemetry::eventsPublisher().sink([&](const Telemetry::Event&) { openedWhenRecorded = workspace->opened().size(); });
    app::LinkBuilder::openTermsPage(telemetry::MDValues::onboarding);
    EXPECT_EQ(openedWhenRecorded, 0u);
    app::LinkBuilder::openPrivacyPage(telemetry::MDValues::settings);
    app::LinkBuilder::openTermsPage(telemetry::MDValues::onboarding);
    const auto legal = events.of(Command::legal_notes_clicked);
    ASSERT_EQ(legal.size(), 3u);
    EXPECT_EQ(legal[0].second, (std::map<std::string, std::string>{{"value", "terms_and_conditions"}, {"source", "onboarding"}}));
    EXPECT_EQ(legal[1].second, (std::map<std::string, std::string>{{"value", "privacy_policy"}, {"source", "settings"}}));
    ASSERT_EQ(workspace->opened().size(), 3u);
    EXPECT_EQ(workspace->opened()[0].url, app::LinkBuilder::termsURL().toString().toStdString());
    EXPECT_EQ(app::LinkBuilder::trustURL().host(), "trust.velmora.app");
}

} // namespace
