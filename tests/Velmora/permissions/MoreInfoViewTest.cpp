// The more-info pane of the walkthrough offscreen: its heading, its two
// buttons and their events, hover colours, and a new video each showing.

#include "Platform/VideoPlayer.h"
#include "Velmora/permissions/MoreInfoView.h"
#include "Velmora/permissions/PermissionViews.h"
#include "Velmora/permissions/PermissionsVideoPlayer.h"
#include "Velmora/permissions/PermissionsViewModel.h"
#include "Velmora/permissions/Surface.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmVideoPlayer.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "WalkthroughFixture.h"

using namespace velmora;
using namespace velmora::test;
using app::MoreInfoView;
using app::Permission;
using telemetry::Command;

namespace {

class MoreInfo : public WalkthroughFixture {
protected:
    // A pane on its own over a walkthrough model at `step`.
    std::unique_ptr<MoreInfoView> pane(Permission step) {
        grantThrough(step);
        model = app::PermissionsViewModel::make(&startWatchdog());
        eventually([&] { return model->permission.value() == step; });
        return std::make_unique<MoreInfoView>(model, [this](bool show) { shown = show; });
    }
    void grantThrough(Permission step) {
        for (auto p : app::PermissionsViewModel::walkthroughOrder) {
            if (p == step) return;
            if (p == Permission::accessibility) grant({PrivacyService::accessibility});
            if (p == Permission::microphone) grant({PrivacyService::microphone});
            if (p == Permission::screenRecording) grant({PrivacyService::screenCapture});
            if (p == Permission::fullDiskAccess) grant({PrivacyService::fullDiskAccess});
        }
    }
    std::shared_ptr<app::PermissionsViewModel> model;
    bool shown = true;
};

TEST_F(MoreInfo, TheHeadingNamesTheStepAndTheButtonsRecordTheirOwnValues) {
    struct Case {
        Permission step;
        const char* heading;
        const char* goBack;
        const char* book;
    };
    const Case cases[] = {
        {Permission::accessibility, "What is Accessibility?", "permission_accessibility", "accessibility"},
        {Permission::screenRecording, "What is Screen Recording?", "permission_screen_recording", "screen_recording"},
        {Permission::plugin, "What is Add Browser Extension?", "permission_extension_plugin", "extension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        events.clear();
        auto view = pane(c.step);
        ASSERT_EQ(model->permission.value(), c.step);
        ASSERT_TRUE(showAndWait(*view));
        EXPECT_EQ(view->heading()->text().toStdString(), c.heading);
        EXPECT_EQ(view->bookButton()->height(), 56);
        const auto before = workspace->opened().size();
        QTest::mouseClick(view->bookButton(), Qt::LeftButton);
        EXPECT_EQ(workspace->opened().size(), before + 1);
        EXPECT_EQ(workspace->opened().back().url, bookingPage);
        EXPECT_TRUE(shown); // booking leaves the pane open
        QTest::mouseClick(view->goBackRow(), Qt::LeftButton);
        EXPECT_FALSE(shown);
        ASSERT_EQ(events.of(Command::permission_book_a_call_clicked).size(), 1u);
        EXPECT_EQ(events.of(Command::permission_book_a_call_clicked)[0].second.at("source"), c.book);
        ASSERT_EQ(events.of(Command::auth_back_button_clicked).size(), 1u);
        EXPECT_EQ(events.of(Command::auth_back_button_clicked)[0].second.at("source"), c.goBack);
        model.reset();
        watchdog.reset();
        shown = true;
    }
}

TEST_F(MoreInfo, HoveringTheRowsChangesTheirColoursAndEachShowingMakesANewPausedVideo) {
    auto view = pane(Permission::accessibility);
    ASSERT_TRUE(showAndWait(*view));
    auto* goBack = view->goBackRow();
    const auto links = app::style::color("links");
    const auto headings = app::style::color("dark-headings");
    EXPECT_EQ(goBack->text()->palette().color(QPalette::WindowText), headings);
    QTest::mouseMove(goBack, goBack->rect().center());
    ASSERT_TRUE(eventually([&] { return goBack->hovered(); }, std::chrono::seconds(2)));
    EXPECT_EQ(goBack->text()->palette().color(QPalette::WindowText), links);
    EXPECT_EQ(goBack->icon()->templateTint(), links);
    auto* book = view->bookButton();
    QTest::mouseMove(book, book->rect().center());
    ASSERT_TRUE(eventually([&] { return book->hovered(); }, std::chrono::seconds(2)));
    EXPECT_EQ(goBack->text()->palette().color(QPalette::WindowText), headings);
    EXPECT_EQ(view->findChild<app::Surface*>("bookSurface")->fill(), app::style::color("neutral-75"));
    snapshot(*view, "more-info-view-book-hovered");

    QPointer<app::PermissionsVideoPlayer> first = view->customVideoPlayer();
    ASSERT_TRUE(first);
    first->vmPlayer()->player()->play();
    view->hide();
    EXPECT_NE(first->vmPlayer()->player()->state(), platform::VideoPlayer::State::playing);
    view->show();
    EXPECT_NE(view->customVideoPlayer(), first.data());
    EXPECT_NE(view->customVideoPlayer(), nullptr);
}

} // namespace

// The video keeps its 274 × 160 whole, its controls included, on every step's
// pane (the longest heading takes two lines).
TEST_F(MoreInfo, TheVideoAndItsControlsAreShownWhole) {
    for (Permission step : {Permission::accessibility, Permission::plugin}) {
        SCOPED_TRACE(int(step));
        auto view = pane(step);
        ASSERT_TRUE(showAndWait(*view));
        auto* player = view->customVideoPlayer()->findChild<app::VmVideoPlayer*>("vmPlayer");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->visibleRegion().boundingRect().size(), QSize(274, 160));
        auto* controls = player->findChild<QWidget*>("controls");
        ASSERT_NE(controls, nullptr);
        EXPECT_EQ(controls->visibleRegion().boundingRect().size(), controls->size());
        // Nothing of the card is cut at the pane's bottom.
        auto* book = view->bookButton();
        EXPECT_LE(book->mapTo(view.get(), QPoint(0, book->height())).y(), view->height());
        if (step == Permission::plugin) snapshot(*view, "more-info-view-extension");
        model.reset();
        watchdog.reset();
    }
}
