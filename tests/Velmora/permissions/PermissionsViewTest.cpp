// The permission walkthrough offscreen: grants made on the simulated desktop
// flow through the probe and the watchdog into the screen, which moves from
// step to step, opens the panes, records its events and shows the more-info
// pane on request.
#include <QLabel>

#include "Velmora/app/MainViewModel.h"
#include "Velmora/permissions/MoreInfoView.h"
#include "Velmora/permissions/PermissionViews.h"
#include "Velmora/permissions/PermissionsView.h"
#include "Velmora/permissions/PermissionsViewModel.h"
#include "Velmora/signin/AuthInfoViews.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "WalkthroughFixture.h"

using namespace velmora;
using namespace velmora::test;
using app::Permission;
using app::PermissionsView;
using telemetry::Command;

namespace {

constexpr const char* accessibilityPane = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* microphonePane = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
constexpr const char* privacyAndSecurity = "x-apple.systempreferences:com.apple.preference.security";

class Walkthrough : public WalkthroughFixture {
protected:
    void SetUp() override {
        WalkthroughFixture::SetUp();
        for (const char* name : {"accessibility", "microphone", "screen_recording", "full_disk_access", "browser"}) serveVideo(name);
    }
    void TearDown() override {
        screen.reset();
        WalkthroughFixture::TearDown();
    }

    PermissionsView& show(bool extensionRequired = true) {
        auto& dog = startWatchdog(extensionRequired);
        screen = std::make_unique<PermissionsView>(mainViewModel, nullptr, &dog);
        screen->resize(app::permissionsScreenWidth, app::permissionsScreenHeight);
        EXPECT_TRUE(showAndWait(*screen));
        return *screen;
    }
    Permission step() const { return screen->viewModel()->permission.value(); }
    std::size_t count(const std::string& url) const {
        const auto urls = openedURLs();
        return std::count(urls.begin(), urls.end(), url);
    }
    std::vector<std::string> sources(Command command, const char* key = "source") {
        std::vector<std::string> out;
        for (const auto& e : events.of(command)) out.push_back(e.second.at(key));
        return out;
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton);
        drainMainQueue();
    }

    app::MainViewModel mainViewModel;
    std::unique_ptr<PermissionsView> screen;
};

TEST_F(Walkthrough, AFreshScreenAsksForAccessibilityAndReopensItsPaneASecondLater) {
    auto& view = show();
    EXPECT_EQ(count(accessibilityPane), 1u); // at creation
    EXPECT_TRUE(mainViewModel.shouldPresentAllSet);
    EXPECT_EQ(step(), Permission::accessibility);
    EXPECT_EQ(view.viewModel()->currentStep(), 1);
    EXPECT_EQ(view.title()->text(), "Accessibility");
    EXPECT_TRUE(view.greyBar()->isVisible());
    // Where this desktop's permissions are granted.
    QStringList bar;
    for (auto* label : view.greyBar()->findChildren<QLabel*>()) bar << label->text();
    EXPECT_TRUE(bar.contains("Enable Velmora in System Settings")) << bar.join(" | ").toStdString();
    EXPECT_FALSE(view.safariButton()->isVisible());
    EXPECT_EQ(view.column()->height(), PermissionsView::columnHeight);
    ASSERT_TRUE(eventually([&] { return view.progressBar()->segments().size() == 5; }));
    EXPECT_EQ(view.progressBar()->segments()[0]->percent(), 25);
    EXPECT_EQ(view.progressBar()->segments()[1]->percent(), 0);
    EXPECT_LE(view.progressBar()->sizeHint().width(), app::permissionsScreenWidth - 2 * 16); // inside the card's padding
    ASSERT_TRUE(eventually([&] { return count(accessibilityPane) == 2; }, std::chrono::seconds(3)));
    // The step's video is fetched meanwhile.
    ASSERT_TRUE(eventually([&] { return view.viewModel()->playerViewModel->isVideoDownloaded(); }));
    snapshot(view, "permissions-view-accessibility");
}

TEST_F(Walkthrough, GrantsMoveTheStepForwardAndRecordOnlyTheCurrentStep) {
    auto& view = show();
    // A later step granted first: no event.
    grant({PrivacyService::screenCapture});
    ASSERT_TRUE(eventually([&] { return view.viewModel()->screenRecording.value(); }));
    EXPECT_TRUE(events.of(Command::permission_gave).empty());
    EXPECT_EQ(step(), Permission::accessibility);

    grant({PrivacyService::accessibility});
    ASSERT_TRUE(eventually([&] { return step() == Permission::microphone; }));
    EXPECT_EQ(sources(Command::permission_gave), std::vector<std::string>{"accessibility"});
    EXPECT_EQ(count(microphonePane), 1u);
    EXPECT_EQ(view.viewModel()->currentStep(), 3); // accessibility and screen recording granted
    EXPECT_EQ(view.title()->text(), "Microphone");
    EXPECT_EQ(view.progressBar()->segments()[1]->percent(), 100);
    snapshot(view, "permissions-view-microphone");

    // Granted while neither this application nor System Settings is active:
    // kept, and applied once this application is active again.
    application->setActive(false);
    grant({PrivacyService::microphone});
    ASSERT_TRUE(eventually([&] { return view.viewModel()->watchdog().requiredPermissions.value().at(Permission::microphone); }));
    drainMainQueue({}, std::chrono::milliseconds(300));
    EXPECT_EQ(step(), Permission::microphone);
    application->setActive(true);
    ASSERT_TRUE(eventually([&] { return step() == Permission::fullDiskAccess; }));
    EXPECT_EQ(sources(Command::permission_gave), (std::vector<std::string>{"accessibility", "microphone"}));

    // Everything but the extension: its step, with the two stores.
    grant({PrivacyService::fullDiskAccess});
    ASSERT_TRUE(eventually([&] { return step() == Permission::plugin; }));
    EXPECT_TRUE(view.safariButton()->isVisible());
    EXPECT_TRUE(view.chromeButton()->isVisible());
    EXPECT_FALSE(view.greyBar()->isVisible());
    EXPECT_EQ(view.column()->height(), PermissionsView::pluginColumnHeight);
    EXPECT_EQ(view.title()->text(), "Add Browser Extension");
    for (auto* store : {view.safariButton(), view.chromeButton()}) {
        EXPECT_EQ(store->content()->height(), 30) << store->accessibleName().toStdString();
        EXPECT_EQ(store->content()->visibleRegion().boundingRect().height(), 30);
    }
    snapshot(view, "permissions-view-extension");
    click(view.chromeButton());
    click(view.safariButton());
    EXPECT_EQ(openedURLs().back(), safariStore);
    EXPECT_EQ(count(chromeStore), 1u);
    EXPECT_EQ(sources(Command::permission_extension_plugin_selected, "value"), (std::vector<std::string>{"chrome", "safari"}));
    EXPECT_EQ(sources(Command::permission_extension_plugin_selected), (std::vector<std::string>{"onboarding", "onboarding"}));
}

TEST_F(Walkthrough, WithoutTheExtensionFourSegmentsAndTheScreenStopsListeningOnceAllAreGranted) {
    auto& view = show(false);
    ASSERT_TRUE(eventually([&] { return view.progressBar()->segments().size() == 4; }));
    grantAll();
    ASSERT_TRUE(eventually([&] { return !view.viewModel()->isFollowingWatchdog(); }));
    EXPECT_FALSE(view.viewModel()->plugin.value());
    EXPECT_TRUE(view.viewModel()->fullDiskAccess.value());
}

TEST_F(Walkthrough, QuickGreyBarTapsOpenPrivacyAndSecurityOnceThenTheStepsPane) {
    auto& view = show();
    ASSERT_TRUE(eventually([&] { return count(accessibilityPane) == 2; }, std::chrono::seconds(3)));
    for (int i = 0; i < 3; ++i) click(view.greyBar());
    EXPECT_EQ(count(privacyAndSecurity), 0u); // not before the taps pause
    ASSERT_TRUE(eventually([&] { return count(privacyAndSecurity) == 1; }, std::chrono::seconds(2)));
    EXPECT_EQ(sources(Command::permission_velmora_enable_clicked), std::vector<std::string>{"accessibility"});
    ASSERT_TRUE(eventually([&] { return count(accessibilityPane) == 3; }, std::chrono::seconds(3)));
    drainMainQueue({}, std::chrono::milliseconds(700));
    EXPECT_EQ(count(privacyAndSecurity), 1u);
    EXPECT_EQ(events.of(Command::permission_velmora_enable_clicked).size(), 1u);
}

TEST_F(Walkthrough, FindOutMoreShowsThePaneUntilGoBackOrAStepChange) {
    auto& view = show();
    click(view.findMoreRow());
    EXPECT_EQ(sources(Command::permission_find_out_more_clicked), std::vector<std::string>{"accessibility"});
    ASSERT_NE(view.moreInfo(), nullptr);
    EXPECT_TRUE(view.moreInfo()->isVisible());
    EXPECT_FALSE(view.column()->isVisible());
    EXPECT_EQ(view.moreInfo()->heading()->text(), "What is Accessibility?");
    snapshot(view, "permissions-view-find-out-more");
    click(view.moreInfo()->goBackRow());
    EXPECT_FALSE(view.shouldPresentFindMore());
    EXPECT_TRUE(view.column()->isVisible());

    // A step change closes the pane.
    click(view.findMoreRow());
    ASSERT_TRUE(view.shouldPresentFindMore());
    grant({PrivacyService::accessibility});
    ASSERT_TRUE(eventually([&] { return step() == Permission::microphone; }));
    EXPECT_FALSE(view.shouldPresentFindMore());
    EXPECT_EQ(view.moreInfo(), nullptr);
    EXPECT_TRUE(view.column()->isVisible());
}

TEST_F(Walkthrough, LeavingTheScreenEmptiesTheVideoCache) {
    auto& view = show();
    ASSERT_TRUE(eventually([&] { return view.viewModel()->playerViewModel->isVideoDownloaded(); }));
    view.hide(); // removed on the persister's queue
    EXPECT_TRUE(eventually([&] { return Persister::getDirectoryContents(System::permissionsDirectory(), false).empty(); }));
    EXPECT_FALSE(view.viewModel()->playerViewModel->isVideoDownloaded());
}

} // namespace
