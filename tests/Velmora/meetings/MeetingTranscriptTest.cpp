#include <QListView>

#include "MeetingPageTestSupport.h"
#include "Velmora/meetings/MeetingTranscript.h"
#include "Velmora/ui/controls/VmActionButtons.h"

namespace velmora::app {
namespace {

using namespace test_support;
using velmora::test::drainMainQueue;

TEST(TranscriptModel, InitialsOfDisplayNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Speaker A", "A"}, {"speaker b", "b"}, {"Ann Lee Ross", "ALR"}, {"", ""}, {"Speaker", ""}, {"  speaker  ", ""}, {"Élodie  Roy", "ÉR"},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(TranscriptModel::initials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

struct TranscriptViewTest : MeetingPageTest {
    std::unique_ptr<MeetingTranscript> view;
    Opened opened;

    void make(bool loadAudio, MeetingBackend::Meeting meeting = withAudio(weeklySync())) {
        env.playback->setLength(4000); // past the last message
        env.meetings.add(meeting);
        opened = open(meeting.id, loadAudio);
        const auto m = opened.meeting->meeting.value();
        view = std::make_unique<MeetingTranscript>(opened.meeting, opened.audio,
                                                   m.get<MeetingViewModel::MeetingState::Success>()->value.startedAt);
        view->resize(800, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        drainMainQueue();
    }
    QPoint rowCentre(int index) { return view->list()->rowRect(index).center(); }
    void clickRow(int index) {
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, view->list()->rowRect(index).translated(-view->list()->viewport()->pos()).center());
        drainMainQueue();
    }
};

TEST_F(TranscriptViewTest, RowsShowTheMessagesAndTheListIsAsTallAsThem) {
    make(false);
    auto& model = view->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.row(0).displayName, "Speaker A");
    EXPECT_EQ(model.row(1).content, "Speaker A asked for the numbers.");
    // Offsets are read once, from the backend's timestamps.
    EXPECT_DOUBLE_EQ(*model.row(2).start, 3725.7);
    // Known speakers get their chip: a 48-point avatar and room for its badge.
    EXPECT_TRUE(model.row(0).speaker);
    const auto g = TranscriptRowDelegate::geometry(model.row(0), 760);
    EXPECT_EQ(g.pill.size(), QSizeF(48, 48));
    EXPECT_GE(g.height, 16 + 48 + 12 + 16);
    // The list shows every row without scrolling: the page scrolls.
    const QRect last = view->list()->rowRect(2);
    EXPECT_EQ(view->list()->height(), last.bottom() + 1);
    EXPECT_TRUE(view->copyButton() && view->copyButton()->isVisible());
    test::snapshot(*view, "19.107-transcript");
}

TEST_F(TranscriptViewTest, TheCopyButtonCopiesThePlainTranscriptAfterItsEvent) {
    make(false);
    pasteboard->writeItems({});
    QTest::mouseClick(view->copyButton()->buttons().front(), Qt::LeftButton);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_transcript_copied), 1u);
    EXPECT_EQ(clipboardText(), *opened.meeting->sourceText.value());
}

TEST_F(TranscriptViewTest, PlayingRowsFollowThePositionWithBothEndsIncluded) {
    make(true);
    auto& model = view->model();
    const struct {
        double at;
        std::vector<bool> playing;
    } cases[] = {
        {0, {true, false, false}}, {4, {true, false, false}}, {4.5, {false, false, false}},
        {187, {false, true, false}}, {200, {false, true, false}}, {3725.7, {false, false, true}},
    };
    for (const auto& c : cases) {
        opened.audio->displayTime.send(c.at);
        drainMainQueue();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(model.isPlaying(i), c.playing[static_cast<std::size_t>(i)]) << c.at << " row " << i;
    }
}

TEST(TranscriptModel, AMessageEndingBeforeItStartsNeverPlays) {
    MeetingEnvironment env;
    auto m = weeklySync();
    m.transcript = std::vector<MeetingBackend::Message>{{"Speaker_A", 10, 5, "Backwards."}};
    env.meetings.add(m);
    auto model = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*model));
    TranscriptModel rows;
    const auto s = model->source.value();
    rows.setTranscript(s.get<MeetingViewModel::SourceState::Success>()->value,
                       model->meeting.value().get<MeetingViewModel::MeetingState::Success>()->value.startedAt, model->speakers.value());
    for (double t : {4.0, 5.0, 7.0, 10.0}) {
        rows.setPlayback(true, t);
        EXPECT_FALSE(rows.isPlaying(0)) << t;
    }
}

TEST_F(TranscriptViewTest, AClickBeforeTheRecordingLoadedOnlyAsksForPlaybackAndPulses) {
    make(false);
    clickRow(2);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_audio_first_played), 0u);
    EXPECT_FALSE(opened.audio->audioPlayer());
    EXPECT_FALSE(view->model().tapped()); // the pulse is over by the next turn
}

TEST_F(TranscriptViewTest, AClickPlaysFromTheMessageInWholeSecondsAndReportsTheFirstUseOnce) {
    make(true);
    clickRow(2);
    ASSERT_TRUE(opened.audio->audioPlayer());
    EXPECT_TRUE(opened.audio->isPlaying());
    EXPECT_DOUBLE_EQ(opened.audio->audioPlayer()->currentTime(), 3725);
    clickRow(0);
    EXPECT_DOUBLE_EQ(opened.audio->audioPlayer()->currentTime(), 0);
    const auto firsts = events.of(telemetry::Command::meeting_detail_audio_first_played);
    ASSERT_EQ(firsts.size(), 1u);
    EXPECT_EQ(firsts[0].second.at("source"), "text");
}

TEST_F(TranscriptViewTest, HoverSearchAndActiveMatchChangeOnlyTheirRows) {
    make(true);
    auto& model = view->model();
    QTest::mouseMove(view->list()->viewport(), view->list()->rowRect(1).translated(-view->list()->viewport()->pos()).center());
    drainMainQueue();
    EXPECT_EQ(model.hovered(), 1);
    test::snapshot(*view, "19.107-transcript-hovered");
    view->setSearchString(QString::fromUtf8("RÉUNION"));
    view->setActiveSearchArrowIndex(0);
    EXPECT_TRUE(model.inSearchMode());
    EXPECT_EQ(model.activeSearchIndex(), 0);
    test::snapshot(*view, "19.107-transcript-searching");
    // A short string ends the marking at once.
    view->setSearchString(QString());
    EXPECT_FALSE(model.inSearchMode());
}

TEST_F(TranscriptViewTest, AFailedTranscriptLeavesTheHeaderAlone) {
    auto m = weeklySync();
    env.meetings.add(m);
    env.cloud.backend.on("GET", "/v1/blob/m1-source", velmora::test::FakeBackend::Reply::text(500, "no"));
    opened = open("m1", false);
    view = std::make_unique<MeetingTranscript>(opened.meeting, opened.audio, QDateTime::currentDateTimeUtc());
    view->resize(600, 200);
    view->show();
    drainMainQueue();
    EXPECT_FALSE(view->list()->isVisible());
    EXPECT_TRUE(!view->copyButton() || !view->copyButton()->isVisible());
}

} // namespace
} // namespace velmora::app
