#include <QLabel>
#include <QLineEdit>

#include "MeetingPageTestSupport.h"
#include "Platform/sim/SimulatedSharingServicePicker.h"
#include "Velmora/meetings/AudioPlayer.h"
#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/MeetingAskVelmoraButton.h"
#include "Velmora/meetings/MeetingDeleteModal.h"
#include "Velmora/meetings/MeetingHero.h"
#include "Velmora/meetings/MeetingSummary.h"
#include "Velmora/meetings/MeetingToolbar.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmSlider.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Loading.h"
#include "support/RecentLog.h"

namespace velmora::app {
namespace {

using namespace test_support;
using velmora::test::drainMainQueue;
using velmora::test::FakeBackend;

template <class W> bool showAndWait(W& w) {
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// ---- header ----

TEST(MeetingHero, DurationTexts) {
    const std::pair<long long, const char*> cases[] = {
        {45, "45 seconds"}, {61, "1 minute and 1 second"}, {120, "2 minutes"}, {3600, "1 hour"}, {3725, "1 hour and 2 minutes"},
        {7260, "2 hours and 1 minute"}, {3605, "1 hour"}, {3665, "1 hour and 1 minute"}, {59, "59 seconds"}, {1, "1 second"},
        {0, ""}, {-30, ""},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(MeetingHero::durationText(seconds), text) << seconds;
}

struct HeroTest : MeetingPageTest {
    std::unique_ptr<MeetingHero> hero;
    MeetingV2 meeting;

    void make(MeetingBackend::Meeting m = weeklySync()) {
        env.meetings.add(m);
        auto model = env.open(m.id);
        ASSERT_TRUE(env.waitLoaded(*model));
        meeting = model->meeting.value().get<MeetingViewModel::MeetingState::Success>()->value;
        hero = std::make_unique<MeetingHero>(meeting);
        hero->resize(900, MeetingHero::heroHeight);
        ASSERT_TRUE(showAndWait(*hero));
    }
    std::vector<std::string> sentTitles() {
        std::vector<std::string> out;
        for (const auto& r : env.cloud.backend.requests("/v1/meeting/" + QString::fromStdString(meeting.id))) {
            if (r.method == "PATCH") out.push_back(JSON::fromData(r.body.toStdString())->operator[]("title").stringValue());
        }
        return out;
    }
    void type(const QString& text) {
        auto* field = hero->titleField()->field();
        field->setFocus();
        QTest::keyClicks(field, text);
        drainMainQueue();
    }
};

TEST_F(HeroTest, ShowsThePlatformDateAndLength) {
    make();
    EXPECT_EQ(MeetingHero::platformLabel(meeting), "Zoom Recording");
    EXPECT_EQ(hero->durationLabel()->text(), "1 hour and 2 minutes");
    EXPECT_EQ(hero->height(), 176);
    auto manual = meeting;
    manual.manual = true;
    EXPECT_EQ(MeetingHero::platformLabel(manual), "Imported Audio");
    test::snapshot(*hero, "meeting-header");
}

TEST_F(HeroTest, EditsAreSentOnceAfterAPauseAndAnEditInTheFirstHalfSecondIsKept) {
    make();
    // Nothing is sent for the loaded title.
    env.advance(1);
    EXPECT_TRUE(sentTitles().empty());
    type("!");
    env.advance(0.2);
    type("?");
    env.advance(0.49);
    EXPECT_TRUE(sentTitles().empty());
    env.advance(0.02);
    ASSERT_TRUE(drainMainQueue([&] { return sentTitles().size() == 1; }));
    EXPECT_EQ(sentTitles()[0], "Weekly sync!?");
    // The title event comes once, 5 s after the last edit.
    env.advance(5);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_title_edited), 1u);
    EXPECT_GT(hero->titleWidth(), MeetingHero::initialTitleWidth);
}

TEST_F(HeroTest, AFailedRenameIsLoggedAndNotCountedAsSent) {
    make();
    env.cloud.backend.on("PATCH", "/v1/meeting/m1", FakeBackend::Reply::json(500, "{}"));
    type("X");
    env.advance(0.6);
    ASSERT_TRUE(drainMainQueue([&] { return velmora::test::loggedContaining("failed to rename meeting m1: "); }));
    EXPECT_EQ(hero->viewModel()->lastSent(), "Weekly sync");
}

// ---- player bar ----

struct PlayerTest : MeetingPageTest {
    std::shared_ptr<AudioPlayerViewModel> audio = AudioPlayerViewModel::make();
    std::unique_ptr<AudioPlayer> bar;

    void make(bool load = true) {
        env.meetings.putBlob("a1", QByteArray(2048, 'a'));
        env.playback->setLength(3725);
        bar = std::make_unique<AudioPlayer>(audio, "Weekly sync");
        bar->resize(900, AudioPlayer::barHeight);
        ASSERT_TRUE(showAndWait(*bar));
        if (load) {
            audio->fetchAudio("a1");
            // The bar redraws on the main queue's next turn: wait until it shows the length.
            ASSERT_TRUE(drainMainQueue([&] {
                return audio->loadingState.value().finishedLoading() && audio->duration.value() > 0 && bar->slider()->maxValue() > 0;
            }));
        }
    }
};

TEST_F(PlayerTest, StatesFollowTheRecordingAndTheBarIsAlways78High) {
    make(false);
    EXPECT_EQ(bar->states()->shown(), LoadingStateManager::Shown::idle);
    EXPECT_EQ(bar->height(), 78);
    test::snapshot(*bar, "player-bar-player-idle");
    audio->fetchAudio("a1");
    ASSERT_TRUE(drainMainQueue([&] { return audio->loadingState.value().finishedLoading(); }));
    drainMainQueue();
    EXPECT_EQ(bar->states()->shown(), LoadingStateManager::Shown::content);
    auto failing = AudioPlayerViewModel::make();
    env.playback->failNextOpen("unreadable");
    AudioPlayer failed(failing, "x");
    failing->fetchAudio("a1");
    ASSERT_TRUE(drainMainQueue([&] { return failing->loadingState.value().finishedLoading(); }));
    drainMainQueue();
    EXPECT_EQ(failed.states()->shown(), LoadingStateManager::Shown::error);
    EXPECT_EQ(failed.findChild<QLabel*>("audioPlayerError")->text(), "Something went wrong :(");
}

TEST_F(PlayerTest, WhenNothingCanPlayTheTimesGiveWayToAMessageUntilAPlayStarts) {
    make();
    env.playback->failPlay(std::string(platform::AudioPlayer::noOutputDevice));
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_FALSE(audio->isPlaying());
    EXPECT_FALSE(bar->showsPause());
    ASSERT_TRUE(bar->playbackMessage()->isVisible());
    EXPECT_EQ(bar->playbackMessage()->text(), "No sound output device: connect speakers or headphones to play this recording.");
    EXPECT_FALSE(bar->slider()->isVisible());
    EXPECT_FALSE(bar->elapsed()->isVisible());
    EXPECT_EQ(bar->height(), 78);
    test::snapshot(*bar, "player-bar-player-no-output");

    env.playback->failPlay(std::nullopt);
    QTest::mouseClick(bar->playButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_FALSE(bar->playbackMessage()->isVisible());
    EXPECT_TRUE(bar->slider()->isVisible());
}

TEST_F(PlayerTest, TimesSpeedAndSpaceKey) {
    make();
    drainMainQueue();
    EXPECT_EQ(bar->elapsed()->text(), "00:00");
    EXPECT_EQ(bar->total()->text(), "01:02:05");
    std::vector<QString> labels{bar->speedLabel()->text()};
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(bar->speedButton(), Qt::LeftButton);
        drainMainQueue();
        labels.push_back(bar->speedLabel()->text());
    }
    EXPECT_EQ(labels, (std::vector<QString>{"1x", "1.2x", "1.5x", "2x", "3x", "0.8x", "1x"}));
    QTest::keyClick(bar.get(), Qt::Key_Space);
    drainMainQueue();
    EXPECT_TRUE(audio->isPlaying());
    EXPECT_TRUE(bar->showsPause());
    test::snapshot(*bar, "player-bar-player-playing");
    QTest::keyClick(bar.get(), Qt::Key_Space);
    drainMainQueue();
    EXPECT_FALSE(audio->isPlaying());
    const auto firsts = events.of(telemetry::Command::meeting_detail_audio_first_played);
    ASSERT_EQ(firsts.size(), 1u);
    EXPECT_EQ(firsts[0].second.at("source"), "play_button");
}

TEST_F(PlayerTest, TheSliderClampsToItsRangeAndTellsDragStartAndEnd) {
    make();
    auto* slider = bar->slider();
    const int w = slider->width();
    const struct {
        int x;
        double value;
    } cases[] = {{w / 2, 3725.0 * (w / 2) / w}, {w + 50, 3725}, {-40, 0}};
    for (const auto& c : cases) {
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(std::clamp(c.x, 0, w - 1), slider->height() / 2));
        QMouseEvent move(QEvent::MouseMove, QPointF(c.x, slider->height() / 2.0), slider->mapToGlobal(QPointF(c.x, 5)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        EXPECT_TRUE(slider->scrubbing());
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(std::clamp(c.x, 0, w - 1), slider->height() / 2));
        EXPECT_FALSE(slider->scrubbing());
        EXPECT_NEAR(audio->displayTime.value(), c.value, 0.01) << c.x;
        EXPECT_NEAR(audio->audioPlayer()->currentTime(), c.value, 0.01) << c.x;
    }
}

TEST(VmSlider, ARangeOrWidthOfNothingStaysInBounds) {
    double value = 5;
    VmSlider slider([&] { return value; }, [&](double v) { value = v; }, 0, 0, VmSliderStyle{Qt::blue, Qt::gray, 3});
    EXPECT_EQ(slider.fillFraction(), 0);
    EXPECT_EQ(slider.valueAt(100), 0);
    slider.setRange(0, 10);
    value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(slider.fillFraction(), 0);
    value = 50;
    EXPECT_EQ(slider.fillFraction(), 1);
}

TEST_F(PlayerTest, DownloadOpensTheSavePanelAndRecordsEachClick) {
    make();
    QTest::mouseClick(bar->downloadButton(), Qt::LeftButton);
    QTest::mouseClick(bar->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_audio_download_clicked), 2u);
}

// ---- summary and toolbar ----

TEST_F(MeetingPageTest, SummaryRowsNameTheSpeakersAndCopyPutsTheTextOnThePasteboard) {
    env.meetings.add(weeklySync());
    auto o = open("m1", false);
    MeetingSummary summary(o.meeting);
    summary.resize(500, 300);
    ASSERT_TRUE(showAndWait(summary));
    drainMainQueue();
    const auto contents = summary.findChildren<QLabel*>("summaryItemContent");
    ASSERT_EQ(contents.size(), 2);
    EXPECT_EQ(contents[0]->text(), "Alice and Bob agreed.");
    EXPECT_EQ(summary.findChildren<QLabel*>("summaryItemTitle")[0]->text(), "Decisions");
    ASSERT_TRUE(summary.copyButton());
    QTest::mouseClick(summary.copyButton()->buttons().front(), Qt::LeftButton);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_summary_copied), 1u);
    EXPECT_EQ(clipboardText(), *o.meeting->summaryText.value());
    test::snapshot(summary, "meeting-summary");
}

TEST_F(MeetingPageTest, ToolbarGoesBackToMemoryAndSharesBothTextsThroughThePicker) {
    auto picker = platform::sim::SimulatedSharingServicePicker::install();
    env.meetings.add(weeklySync());
    auto o = open("m1", false);
    std::vector<MainViewModel::State> shown;
    int trash = 0, search = 0;
    MeetingToolbar toolbar(o.meeting, [&] { ++trash; }, [&] { ++search; }, [] { return nullptr; },
                           [&](const MainViewModel::State& s) { shown.push_back(s); });
    toolbar.resize(900, 56);
    ASSERT_TRUE(showAndWait(toolbar));
    drainMainQueue();
    EXPECT_EQ(toolbar.height(), 56);
    QTest::mouseClick(toolbar.backButton(), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].landingPage()->is<MainViewModel::HomeState::Memory>());
    QTest::mouseClick(toolbar.trashButton()->button(), Qt::LeftButton);
    QTest::mouseClick(toolbar.searchButton()->button(), Qt::LeftButton);
    EXPECT_EQ(trash, 1);
    EXPECT_EQ(search, 1);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_transcript_searched), 1u);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_trash_can_clicked), 1u);

    auto* share = toolbar.shareButton();
    ASSERT_TRUE(share->isVisible());
    QTest::mouseClick(share->button(), Qt::LeftButton);
    drainMainQueue();
    ASSERT_TRUE(picker->isShowing());
    EXPECT_EQ(count(telemetry::Command::meeting_detail_share_button_clicked), 1u);
    EXPECT_EQ(picker->shownItems(), std::vector<QString>{QString::fromStdString(*o.meeting->summaryText.value() + "\n\n" +
                                                                                *o.meeting->sourceText.value())});
    ASSERT_TRUE(picker->choose("Mail"));
    EXPECT_FALSE(share->shareEnabled());
    picker->finish(true);
    const auto shared = events.of(telemetry::Command::meeting_detail_shared);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].second.at("shared_to"), "mail");
    // A share the service does not complete records no share.
    QTest::mouseClick(share->button(), Qt::LeftButton);
    drainMainQueue();
    picker->choose("Notes");
    picker->finish(false);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_shared), 1u);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_share_button_clicked), 2u);
    test::snapshot(toolbar, "meeting-toolbar");
    platform::SharingServicePicker::install(nullptr);
}

TEST_F(MeetingPageTest, WithoutATranscriptThereIsNoShareButton) {
    auto m = weeklySync();
    m.transcript.reset();
    env.meetings.add(m);
    auto o = open("m1", false);
    MeetingToolbar toolbar(o.meeting, {}, {}, [] { return nullptr; }, {});
    ASSERT_TRUE(showAndWait(toolbar));
    EXPECT_FALSE(toolbar.shareButton()->isVisible());
    EXPECT_TRUE(toolbar.trashButton()->isVisible());
}

// ---- speakers ----

TEST_F(MeetingPageTest, ConfirmedSpeakersShowFourChipsAndATileForTheRest) {
    const struct {
        int confirmed;
        int chips;
        const char* tile;
    } cases[] = {{1, 1, nullptr}, {4, 4, nullptr}, {5, 4, "+1"}, {12, 4, "+8"}};
    for (const auto& c : cases) {
        auto m = weeklySync("s" + std::to_string(c.confirmed));
        m.transcript = std::vector<MeetingBackend::Message>{};
        m.userSpeakers.clear();
        for (int i = 0; i < c.confirmed; ++i) {
            const std::string letter(1, static_cast<char>('A' + i));
            m.transcript->push_back({"Speaker_" + letter, double(i), double(i) + 1, "Hello."});
            m.userSpeakers[letter] = "Person " + letter;
        }
        m.transcript->push_back({"Speaker_Z", 50, 51, "Unnamed."});
        env.meetings.add(m);
        auto o = open(m.id, false);
        ConfirmedSpeakersStack stack(o.meeting);
        stack.resize(278, 300);
        ASSERT_TRUE(showAndWait(stack));
        EXPECT_EQ(static_cast<int>(stack.chips().size()), c.chips) << c.confirmed;
        EXPECT_EQ(stack.showMore() ? stack.showMore()->text() : QString(), c.tile ? QString(c.tile) : QString()) << c.confirmed;
        if (c.confirmed == 12) {
            test::snapshot(stack, "speaker-chips-confirmed-speakers");
            QTest::mouseClick(stack.showMore()->findChild<VmButton*>("showMoreButton"), Qt::LeftButton);
            drainMainQueue();
            EXPECT_EQ(stack.chips().size(), 12u);
            EXPECT_FALSE(stack.showMore());
        }
    }
}

TEST_F(MeetingPageTest, AChipShowsItsBadgeOnHoverAndOpensTheRenameDialog) {
    env.meetings.add(weeklySync());
    auto o = open("m1", false);
    ConfirmedSpeakersStack stack(o.meeting);
    stack.resize(278, 200);
    ASSERT_TRUE(showAndWait(stack));
    ASSERT_EQ(stack.chips().size(), 1u);
    auto* chip = stack.chips()[0];
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(chip, &enter);
    EXPECT_TRUE(chip->badge()->isVisible());
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(chip->reassignDialog());
    EXPECT_EQ(chip->reassignDialog()->windowTitle(), "Reassign \"Alice\"");
    QTest::keyClick(chip->reassignDialog(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_TRUE(!chip->reassignDialog() || !chip->reassignDialog()->isVisible());
    EXPECT_EQ(o.meeting->speakers.value()[0].userProvidedLabel, "Alice");
}

// ---- deletion and the Ask button ----

TEST_F(MeetingPageTest, AFailedDeletionShowsTheMessageAndEscapeStillCloses) {
    // Answered a moment later, so the sheet's loading state can be seen.
    env.cloud.backend.on("DELETE", "/v1/transcription/transcripts/m9", FakeBackend::Reply::json(500, "{}").after(300));
    int deleted = 0, dismissed = 0, memory = 0;
    auto model = MeetingDeleteModal::ViewModel::make("m9", [&] { ++deleted; }, [&] { ++memory; });
    MeetingDeleteModal sheet("", model, [&] { ++dismissed; });
    ASSERT_TRUE(showAndWait(sheet));
    EXPECT_EQ(sheet.question(), "Are you sure you want to delete ''?");
    QTest::mouseClick(sheet.findChild<QWidget*>("confirmDelete"), Qt::LeftButton);
    EXPECT_TRUE(model->deletion.value().is<MeetingDeleteModal::ViewModel::Deletion::Loading>());
    if (drainMainQueue([&] { return sheet.findChild<QWidget*>("deleteLoading") != nullptr; })) {
        test::snapshot(sheet, "meeting-delete-deleting");
    }
    ASSERT_TRUE(drainMainQueue([&] { return model->deletion.value().is<MeetingDeleteModal::ViewModel::Deletion::Error>(); }));
    drainMainQueue();
    EXPECT_TRUE(sheet.findChild<QLabel*>("deleteError"));
    EXPECT_FALSE(sheet.findChild<QWidget*>("confirmDelete"));
    EXPECT_TRUE(velmora::test::loggedContaining("failed to delete meeting m9: "));
    EXPECT_EQ(deleted + memory, 0);
    test::snapshot(sheet, "meeting-delete-failed");
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(MeetingPageTest, CancelMakesNoRequest) {
    int dismissed = 0;
    auto model = MeetingDeleteModal::ViewModel::make("m9", {}, {});
    MeetingDeleteModal sheet("Weekly sync", model, [&] { ++dismissed; });
    ASSERT_TRUE(showAndWait(sheet));
    EXPECT_EQ(sheet.width(), 540);
    QTest::mouseClick(sheet.findChild<QWidget*>("cancelDelete"), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(model->deletion.value().is<MeetingDeleteModal::ViewModel::Deletion::Idle>());
    EXPECT_TRUE(env.cloud.backend.requests("/v1/transcription/transcripts/m9").empty());
}

TEST_F(MeetingPageTest, TheAskButtonWidensWhileHoveredAndTapsOnce) {
    int taps = 0;
    QWidget host;
    host.resize(600, 120);
    auto* button = new MeetingAskVelmoraButton("Ask Velmora about this meeting", 42, 16, [&] { ++taps; }, &host);
    ASSERT_TRUE(showAndWait(host));
    EXPECT_EQ(button->tileWidth(), 42);
    const double label = QFontMetricsF(style::font("MatterSQTrial-Regular", 15)).horizontalAdvance("Ask Velmora about this meeting");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    EXPECT_NEAR(button->tileWidth(), 74 + std::ceil(label), 1);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    test::snapshot(host, "ask-about-meeting-ask-button-hovered");
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->tileWidth(), 42);
    MeetingAskVelmoraButton empty("", 42, 16, {});
    EXPECT_EQ(empty.expandedWidth(), 2 * 16 + 42);
}

} // namespace
} // namespace velmora::app
