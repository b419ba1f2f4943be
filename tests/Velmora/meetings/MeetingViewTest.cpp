#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "MeetingPageTestSupport.h"
#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/meetings/AudioPlayer.h"
#include "Velmora/meetings/MeetingAskVelmoraButton.h"
#include "Velmora/meetings/MeetingDeleteModal.h"
#include "Velmora/meetings/MeetingHero.h"
#include "Velmora/meetings/MeetingSummary.h"
#include "Velmora/meetings/MeetingToolbar.h"
#include "Velmora/meetings/MeetingTranscript.h"
#include "Velmora/meetings/MeetingView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "support/Ink.h"
#include "support/TutorialBackend.h"

#include <QLineEdit>

namespace velmora::app {
namespace meeting_view_test {

using namespace test_support;
using velmora::test::drainMainQueue;
using velmora::test::FakeBackend;
using State = MainViewModel::State;

struct MeetingViewTest : MeetingPageTest {
    std::vector<State> shown;
    int deleted = 0;
    std::unique_ptr<MeetingView> page;

    MeetingView& openPage(const std::string& id, bool waitLoaded = true) {
        page = std::make_unique<MeetingView>(id, [this] { ++deleted; }, [this](const State& s) { shown.push_back(s); }, env.learn);
        page->resize(1100, 800);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        if (waitLoaded) {
            EXPECT_TRUE(env.waitLoaded(*page->meetingViewModel()));
            drainMainQueue([&] {
                const auto a = page->audioPlayerViewModel()->loadingState.value();
                return !page->loadedPage() || !page->player() || a.finishedLoading();
            });
        }
        return *page;
    }
};

TEST_F(MeetingViewTest, WhileLoadingOnlyTheIndicatorShows) {
    env.meetings.add(weeklySync());
    env.cloud.backend.on("GET", "/v1/meeting/slow", FakeBackend::Reply::json(200, "{}").after(1500));
    auto& view = openPage("slow", false);
    EXPECT_TRUE(view.findChild<QWidget*>("meetingLoading")->isVisible());
    EXPECT_FALSE(view.toolbar());
    view.openSearch(); // command-F does nothing yet
    EXPECT_FALSE(view.searchState().topSearchBarActive);
    test::snapshot(view, "meeting-page-loading");
}

TEST_F(MeetingViewTest, AFailedLoadOffersAnotherTryAndTheWayBack) {
    env.cloud.backend.on("GET", "/v1/meeting/gone", FakeBackend::Reply::json(500, "{}"));
    auto& view = openPage("gone");
    ASSERT_TRUE(drainMainQueue([&] { return view.findChild<QWidget*>("meetingError") != nullptr; }));
    auto* error = view.findChild<QWidget*>("meetingError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(view.loadedPage());
    auto* message = error->findChild<VmErrorView*>("meetingErrorMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->titleView()->text(), "Something Went Wrong");
    auto* retry = error->findChild<VmButton*>("meetingRetry");
    auto* back = error->findChild<VmButton*>("meetingErrorBack");
    ASSERT_TRUE(retry && back);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(back->isVisible());
    test::snapshot(view, "meeting-page-failed");

    // The way back leads to the memory page.
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], State::landing(MainViewModel::HomeState::memory()));

    // Another try, once the backend answers, shows the meeting.
    const auto record = env.meetings.add(weeklySync("gone")).rawData().value_or("{}");
    env.cloud.backend.on("GET", "/v1/meeting/gone", FakeBackend::Reply::json(200, "{\"transcript\": " + record + "}"));
    const auto asked = env.cloud.backend.requests("/v1/meeting/gone").size();
    QTest::mouseClick(view.findChild<VmButton*>("meetingRetry"), Qt::LeftButton);
    EXPECT_TRUE(drainMainQueue([&] { return env.cloud.backend.requests("/v1/meeting/gone").size() == asked + 1 && view.loadedPage(); }));
    EXPECT_TRUE(view.loadedPage() && view.loadedPage()->isVisible());
}

TEST_F(MeetingViewTest, ARecordLargerThanAllowedShowsTheErrorPanel) {
    cloud::TransferLimits limits;
    limits.meeting = 8 * 1024;
    velmora::test::ScopedTransferLimits scoped(limits);
    env.cloud.backend.on("GET", "/v1/meeting/huge", FakeBackend::Reply::endlessBody(R"({"transcript": {"name": ")", QByteArray(16 * 1024, 'x')));
    auto& view = openPage("huge");
    ASSERT_TRUE(drainMainQueue([&] { return view.findChild<QWidget*>("meetingError") != nullptr; }));
    EXPECT_TRUE(view.findChild<QWidget*>("meetingError")->isVisible());
    EXPECT_FALSE(view.loadedPage());
    test::snapshot(view, "meeting-page-answer-too-large");
}

TEST_F(MeetingViewTest, AMeetingWithARecordingHasThePlayerAndRoomAboveIt) {
    env.meetings.add(withAudio(weeklySync()));
    auto& view = openPage("m1");
    ASSERT_TRUE(view.loadedPage());
    ASSERT_TRUE(view.player());
    // The recording is fetched when the page shows.
    EXPECT_TRUE(view.audioPlayerViewModel()->loadingState.value().is<AudioPlayerViewModel::LoadingState::Success>());
    EXPECT_EQ(env.cloud.backend.requests("/v1/blob/m1-audio").size(), 1u);
    EXPECT_EQ(view.player()->height(), AudioPlayer::barHeight);
    EXPECT_EQ(view.player()->mapTo(&view, QPoint(0, view.player()->height())).y(), view.height());
    auto* section = view.findChild<QWidget*>("meetingTranscriptSection");
    EXPECT_EQ(section->layout()->contentsMargins(), QMargins(44, 56, 56, 80));
    EXPECT_TRUE(view.hero() && view.summary() && view.transcript());
    EXPECT_EQ(view.toolbar()->height(), 56);
    test::snapshot(view, "meeting-page-loaded-audio");
    // The large title is drawn whole: the tails of g, p and y are not cut.
    auto* title = view.hero()->titleField();
    EXPECT_TRUE(test::drawsWholeLine(*title, title->field()->text(), title->field()->font())) << title->field()->text().toStdString();

    // Leaving the page pauses a playing recording.
    view.audioPlayerViewModel()->play();
    ASSERT_TRUE(view.audioPlayerViewModel()->isPlaying());
    view.hide();
    EXPECT_FALSE(view.audioPlayerViewModel()->isPlaying());
}

TEST_F(MeetingViewTest, AMeetingWithoutRecordingOrSummaryHasNeither) {
    auto m = weeklySync();
    m.summary.reset();
    env.meetings.add(m);
    auto& view = openPage("m1");
    ASSERT_TRUE(view.loadedPage());
    EXPECT_FALSE(view.player());
    EXPECT_FALSE(view.summary());
    EXPECT_TRUE(env.cloud.backend.requests("/v1/blob/m1-audio").empty());
    EXPECT_EQ(view.findChild<QWidget*>("meetingTranscriptSection")->layout()->contentsMargins().bottom(), 0);
    test::snapshot(view, "meeting-page-loaded-no-audio");
}

TEST_F(MeetingViewTest, CommandFOpensTheSearchWhichMarksTheTranscript) {
    env.meetings.add(withAudio(weeklySync()));
    auto& view = openPage("m1");
    QTest::keyClick(view.loadedPage(), Qt::Key_F, Qt::ControlModifier);
    drainMainQueue();
    ASSERT_TRUE(view.searchState().topSearchBarActive);
    auto* bar = view.searchBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(view.toolbar()->searchButton()->isVisible());
    QTest::keyClicks(bar->queryBar()->field(), "reunion"); // the accent is matched without regard to it
    ASSERT_TRUE(drainMainQueue([&] { return bar->indexReady(); }));
    env.advance(0.4);
    EXPECT_EQ(view.searchState().searchedString, "reunion");
    EXPECT_TRUE(view.transcript()->model().inSearchMode());
    // No active match until an arrow step.
    EXPECT_FALSE(view.activeSearchSection());
    QTest::mouseClick(bar->downArrow(), Qt::LeftButton);
    EXPECT_EQ(view.activeSearchSection(), 0);
    EXPECT_EQ(view.transcript()->model().activeSearchIndex(), 0);
    test::snapshot(view, "meeting-page-searching");
    // Escape hides the bar; the search button comes back.
    QTest::keyClick(bar->queryBar()->field(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_FALSE(view.searchState().topSearchBarActive);
    EXPECT_TRUE(view.toolbar()->searchButton()->isVisible());
}

TEST_F(MeetingViewTest, TheAskButtonRecordsItsEventThenShowsTheAskPageAboutTheMeetingAsItIsNamed) {
    auto m = weeklySync();
    m.platform = "all";
    env.meetings.add(m);
    const struct {
        const char* what;
        const char* typed; // typed over the title on the page first, or nothing
        const char* name;
    } cases[] = {
        {"as loaded", nullptr, "Weekly sync"},
        {"renamed on the page", "Roadmap review", "Roadmap review"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        const auto before = count(telemetry::Command::ask_velmora_about_this_clicked);
        auto& view = openPage("m1");
        if (c.typed) {
            auto* field = view.hero()->titleField()->field();
            QTest::mouseClick(field, Qt::LeftButton);
            field->selectAll();
            QTest::keyClicks(field, c.typed);
            drainMainQueue();
            ASSERT_EQ(view.hero()->viewModel()->title.value(), c.typed);
        }
        auto* ask = view.askButton();
        ASSERT_TRUE(ask);
        QTest::mouseClick(ask, Qt::LeftButton, {}, QPoint(ask->width() - MeetingAskVelmoraButton::trailingPadding - 10, 10));
        ASSERT_EQ(count(telemetry::Command::ask_velmora_about_this_clicked), before + 1);
        EXPECT_EQ(events.of(telemetry::Command::ask_velmora_about_this_clicked).back().second.at("source"), "meetings");
        ASSERT_EQ(shown.size(), 1u);
        const auto* page = shown[0].landingPage();
        ASSERT_TRUE(page && page->is<MainViewModel::HomeState::AskVelmora>());
        const auto draft = page->get<MainViewModel::HomeState::AskVelmora>()->draft;
        ASSERT_TRUE(draft);
        // The thread and its one source carry the meeting's name as the page shows it.
        EXPECT_EQ(draft->title, c.name);
        ASSERT_EQ(draft->sources.size(), 1u);
        const auto& ref = draft->sources[0];
        EXPECT_EQ(ref.id, "m1");
        EXPECT_EQ(ref.name, c.name);
        EXPECT_EQ(ref.application, "");
        EXPECT_EQ(ref.type, MemoryItem::Kind::transcription);
        // No link at all, never a file URL of an empty path.
        EXPECT_TRUE(ref.deepLink.isEmpty());
    }
}

TEST_F(MeetingViewTest, DeletingAsksThenDeletesGoesToMemoryAndCallsBack) {
    env.meetings.add(weeklySync());
    auto& view = openPage("m1");
    QTest::mouseClick(view.toolbar()->trashButton()->button(), Qt::LeftButton);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_trash_can_clicked), 1u);
    auto* sheet = view.deleteSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->question(), "Are you sure you want to delete 'Weekly sync'?");
    test::snapshot(*sheet, "meeting-delete-confirm");
    QTest::mouseClick(sheet->findChild<QWidget*>("confirmDelete"), Qt::LeftButton);
    ASSERT_TRUE(drainMainQueue([&] { return deleted == 1; }));
    EXPECT_EQ(env.meetings.deletedIds(), std::vector<std::string>{"m1"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].landingPage()->is<MainViewModel::HomeState::Memory>());
    EXPECT_EQ(count(telemetry::Command::meeting_detail_deleted), 1u);
}

TEST_F(MeetingViewTest, OpeningAndClosingThePageLeavesNoTemporaryFile) {
    env.meetings.add(withAudio(weeklySync()));
    for (int i = 0; i < 20; ++i) {
        openPage("m1");
        ASSERT_TRUE(page->player());
        page.reset();
        drainMainQueue();
    }
    EXPECT_TRUE(MeetingEnvironment::tempFiles("m1-").empty());
}

}  // namespace meeting_view_test
} // namespace velmora::app
