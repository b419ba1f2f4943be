// The recording card of the dot with real recordings through the recorder
// manager on a driven clock: its states from running to saved, deleted and
// discarded, the outcome banner and its timer, the meeting hand-over through
// the calendar card against the fake backend, and the "Transcribe Audio" page.
#include <QScrollArea>
#include <cerrno>
#include <thread>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "../../meetings/RecordingFixture.h"
#include "../../ui/controls/ControlsTestSupport.h"
#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedSystemTimeZone.h"
#include "Velmora/dot/transcription/TranscriptionWidgetCalendarViewModel.h"
#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/meetings/VenturaRecordingSession.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "support/Gallery.h"
#include "support/Ink.h"
#include "support/MainQueue.h"
#include "support/RecordedEvents.h"
#include "support/RecordingFakes.h"
#include "support/QtWarningsHeard.h"
#include "support/OwnProcess.h"
#include "support/SmallDisk.h"
#include "support/UploadQueueAccess.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Zudevoz/capture/Storage.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Reply = FakeBackend::Reply;
using telemetry::Command;

namespace {

const char* kAccounts = R"({"credentials":[{"id":"c1","email":"ada@example.com","version":"2","provider":"gcal","name":"Ada"}]})";
const char* kEvents = R"({"events": [
    {"id": "e1", "title": "Design review", "attendees": [], "start_at": "2024-03-05T15:00:00.000-0800"},
    {"id": "e2", "title": "Weekly sync with a title long enough to be cut short on one line", "attendees": [],
     "start_at": "2024-03-05T16:00:00.000-0800"}]})";

class RecordingWidget : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        env.auth->signIn();
        env.backend.on("GET", "/v1/oauth_credentials/gcal", Reply::json(200, kAccounts));
        env.backend.onPrefix("GET", "/v1/oauth_credential/", [](const FakeBackend::Request&) { return Reply::json(200, R"({"calendars": []})"); });
        env.backend.on("GET", "/v1/calendar/event", Reply::json(200, kEvents));
        previousZone = platform::sim::SimulatedSystemTimeZone::current()->identifier();
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier("America/Los_Angeles");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        platform::Clock::install(clock);
        clock->freeze();
        clock->set(QDateTime::fromString("2024-03-05T15:07:00-08:00", Qt::ISODate));
        allowed = std::make_unique<RecordingAllowed>();
    }
    void TearDown() override {
        holder.reset();
        allowed.reset();
        drainMainQueue();
        platform::Clock::install(nullptr);
        QLocale::setDefault(QLocale::system());
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier(previousZone);
        ControlsTest::TearDown();
    }

    AudioRecorderManager& manager() { return AudioRecorderManager::shared(); }

    // A started recording, published by the manager.
    std::shared_ptr<RecordingSession> start(MeetingPlatform platform = MeetingPlatform::zoom) {
        manager().start(platform, RecordingSession::StartType::manual);
        RecordingAllowed::settle();
        auto session = manager().recordingSession.value();
        EXPECT_NE(session, nullptr);
        if (!session) return nullptr;
        drainMainQueue([&] { return session->state.value() == RecordingSession::State::started; });
        return session;
    }
    // After a full disk stopped the recording: the page says why, pictured
    // as `picture` at the height the card gives it for its width, not the
    // recording's; a notice says so too, and the log has it. The notice's
    // text is returned.
    std::string expectStoppedByAFullDisk(TranscriptionStartedWidget& page, platform::sim::SimulatedUserNotifications& shown, const char* picture) {
        EXPECT_TRUE(drainMainQueue([&] { return page.notStartedView() != nullptr; }));
        if (!page.notStartedView()) return {};
        EXPECT_EQ(page.notStartedView()->reason()->text().toStdString(), RecordingSession::diskFullText);
        const int fitted = page.hasHeightForWidth() ? page.heightForWidth(page.width()) : page.sizeHint().height();
        page.resize(page.width(), fitted);
        drainMainQueue();
        snapshot(page, picture);
        EXPECT_TRUE(drainMainQueue([&] { return !shown.delivered().empty(); }));
        if (shown.delivered().empty()) return {};
        const auto notice = shown.delivered().front();
        EXPECT_EQ(notice.content.title, RecordingSession::interruptedTitle);
        EXPECT_TRUE(loggedContaining("<recordingInterrupted>"));
        return notice.content.body.value_or("");
    }
    // The widget for the session, shown in a window of the card's width.
    TranscriptionWidgetRecordingView& show(const std::shared_ptr<RecordingSession>& session) {
        holder = std::make_unique<QWidget>();
        holder->setFixedWidth(340);
        auto* layout = new QVBoxLayout(holder.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new TranscriptionWidgetRecordingView(session, [this] { ++backs; });
        layout->addWidget(view);
        layout->addStretch(1);
        EXPECT_TRUE(showAndWait(*holder));
        drainMainQueue();
        return *view;
    }
    void advance(double seconds) {
        // One second at a time, so every tick of the recording's clock runs.
        for (double done = 0; done < seconds; done += 1) {
            clock->advance(std::min(1.0, seconds - done));
            drainMainQueue();
        }
        RecordingAllowed::settle();
    }
    static void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        // Children added to a shown view come on screen a moment later.
        ASSERT_TRUE(drainMainQueue([&] { return target->isVisible(); }));
        QTest::mouseClick(target, Qt::LeftButton);
        drainMainQueue();
    }
    // Stops after `seconds` of recording.
    // Moves the clock until `seconds` have passed since the recording began,
    // then waits for its own tick to tell them (on a busy machine the ticks
    // come late, and counting them would overshoot).
    void recordUntil(const std::shared_ptr<RecordingSession>& session, double seconds) {
        ASSERT_TRUE(session->startTime());
        const auto begun = *session->startTime();
        while (begun.msecsTo(clock->now()) < seconds * 1000) advance(1);
        ASSERT_TRUE(drainMainQueue([&] { return session->recordingDuration.value() >= seconds; }));
    }
    TranscriptionWidgetRecordingView& stoppedAfter(double seconds) {
        auto session = start();
        recordUntil(session, seconds);
        auto& view = show(session);
        click(view.stopButton());
        RecordingAllowed::settle();
        return view;
    }
    // The card gives the widget its natural height for the width, wrapped texts included.
    void fitHolder() {
        holder->resize(holder->width(), holder->heightForWidth(holder->width()));
        drainMainQueue();
    }
    std::string snap(const std::string& name) {
        fitHolder();
        return snapshot(*holder, "recording-widget-" + name);
    }
    // Stop after 150 s, Save, optionally Dismiss 1 s later: the recording is enqueued 3 s after Save, never discarded.
    void saveThenEnqueue(bool dismiss) {
        const int discardsBefore = allowed->script->discards.load();
        auto& view = stoppedAfter(150);
        auto session = view.recordingSession();
        EXPECT_EQ(view.status()->text(), "Stopped");
        EXPECT_FALSE(view.stopButton()->isVisible());
        EXPECT_EQ(view.transcriptionStopped(), std::optional<bool>(true));
        ASSERT_NE(view.decisionRow(), nullptr);
        EXPECT_TRUE(view.saveButton()->isVisible());
        EXPECT_EQ(view.saveButton()->height(), 48);
        EXPECT_NEAR(view.saveButton()->width(), view.deleteButton()->width(), 1);
        ASSERT_EQ(events.of(Command::velmora_dot_transcription_stopped).size(), 1u);
        EXPECT_EQ(events.of(Command::velmora_dot_transcription_stopped)[0].second,
                  (std::map<std::string, std::string>{{"modality", "manual"}, {"app", view.fullName()}}));
        if (!dismiss) snap("stopped");

        click(view.saveButton());
        ASSERT_NE(view.confirmation(), nullptr);
        EXPECT_EQ(view.confirmation()->titleView()->text(), "Recording saved");
        EXPECT_EQ(view.transcriptionStopped(), std::nullopt);
        EXPECT_EQ(view.status()->text(), "Stopped");
        EXPECT_FALSE(view.stopButton()->isVisible());
        EXPECT_EQ(events.of(Command::velmora_dot_transcription_stopped_decision_made)[0].second.at("value"), "save");
        if (!dismiss) snap("saved");

        if (dismiss) {
            advance(1);
            click(view.confirmation()->dismissButton());
            EXPECT_EQ(view.saveOrDeletePressed(), std::nullopt);
            EXPECT_EQ(backs, 2); // the dismissal, then the cleared outcome
            // The recording the user saved is still there, waiting for its enqueue.
            EXPECT_EQ(manager().recordingSession.value(), session);
            advance(2);
        } else {
            advance(2);
            EXPECT_EQ(manager().recordingSession.value(), session);
            advance(1);
            EXPECT_EQ(backs, 1);
        }
        ASSERT_TRUE(drainMainQueue([&] { return manager().recordingSession.value() == nullptr; }));
        RecordingAllowed::settle();
        settle(session->queue());
        drainMainQueue();
        // Enqueued, not discarded: the recording was handed on, kept by the user's choice.
        EXPECT_EQ(allowed->script->discards.load(), discardsBefore);
        holder.reset();
    }

    CloudEnvironment env;
    std::shared_ptr<platform::sim::SimulatedClock> clock = std::make_shared<platform::sim::SimulatedClock>();
    std::unique_ptr<RecordingAllowed> allowed;
    std::unique_ptr<QWidget> holder;
    RecordedEvents events;
    std::string previousZone;
    int backs = 0;
};

TEST_F(RecordingWidget, ARecordingThatCannotStartOrHoldsNoAudioShowsWhyInsteadOfAClockAndOffersOnlyDelete) {
    const struct {
        const char* name;
        bool failStart;
        const char* shown;
    } cases[] = {
        {"cannot-start", true, "Recording could not start: no input device"},
        {"no-audio", false, "Nothing was recorded: the recording holds no audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The one before goes first: its end withdraws what the new one grants.
        allowed.reset();
        allowed = std::make_unique<RecordingAllowed>();
        std::shared_ptr<RecordingSession> session;
        if (c.failStart) {
            allowed->script->startError = "no input device";
            manager().start(MeetingPlatform::zoom, RecordingSession::StartType::manual);
            RecordingAllowed::settle();
            session = manager().recordingSession.value();
            ASSERT_NE(session, nullptr);
            ASSERT_TRUE(drainMainQueue([&] { return session->failure.value().has_value(); }));
            show(session);
        } else {
            allowed->script->stopError = "the recording holds no audio";
            allowed->script->written.reset();
            session = start();
            ASSERT_NE(session, nullptr);
            recordUntil(session, 150);
            auto& view = show(session);
            click(view.stopButton());
            RecordingAllowed::settle();
            settle(session->queue());
            ASSERT_TRUE(drainMainQueue([&] { return session->failure.value().has_value(); }));
        }
        auto* view = holder->findChild<TranscriptionWidgetRecordingView*>();
        ASSERT_NE(view, nullptr);
        drainMainQueue();
        EXPECT_EQ(view->status()->text(), "Not recording");
        EXPECT_FALSE(view->stopButton()->isVisible());
        EXPECT_FALSE(view->elapsed()->isVisible()) << "no clock over a recording that holds nothing";
        ASSERT_TRUE(view->failureText()->isVisible());
        EXPECT_EQ(view->failureText()->text(), c.shown);
        fitHolder();
        EXPECT_GE(view->failureText()->height(), view->failureText()->heightForWidth(view->failureText()->width())) << "the reason whole";
        ASSERT_NE(view->decisionRow(), nullptr);
        EXPECT_FALSE(view->saveButton()->isVisible());
        snap(std::string("failed-") + c.name);

        click(view->deleteButton());
        EXPECT_EQ(view->saveOrDeletePressed(), std::optional<SaveOrDelete>(SaveOrDelete::deleted));
        ASSERT_TRUE(drainMainQueue([&] { return manager().recordingSession.value() == nullptr; }));
        holder.reset();
        allowed.reset();
        drainMainQueue();
    }
}

TEST_F(RecordingWidget, RunningShowsTheIconStatusNameTimeAndTheMeetingsAroundItsStart) {
    auto session = start();
    auto& view = show(session);
    EXPECT_TRUE(view.isRunning());
    EXPECT_EQ(view.status()->text(), "Transcribing");
    EXPECT_TRUE(view.stopButton()->isVisible());
    EXPECT_EQ(view.nameField()->field()->placeholderText(), "Enter Transcription Name");
    EXPECT_EQ(view.fullName(), std::string(MeetingPlatform(MeetingPlatform::zoom).fullName()));
    EXPECT_EQ(view.modality(), "manual");
    EXPECT_EQ(view.decisionRow(), nullptr);
    // The calendar card lists the events around the recording's start once the accounts are in.
    ASSERT_NE(view.calendarView(), nullptr);
    ASSERT_TRUE(drainMainQueue([&] { return view.calendarView()->selectMeeting()->rows().size() == 2; }));
    EXPECT_EQ(env.backend.requests("/v1/calendar/event").size(), 1u);
    EXPECT_EQ(env.backend.requests("/v1/calendar/event").front().query.queryItemValue("target_start_at", QUrl::FullyDecoded),
              QString::fromStdString(iso8601(*session->startTime(), QTimeZone("America/Los_Angeles"))));

    // The time follows the session's clock.
    for (auto [seconds, text] : std::vector<std::pair<double, const char*>>{{59, "00:59"}, {3599, "59:59"}, {3600, "01:00:00"}}) {
        recordUntil(session, seconds);
        // The label follows the session on the main queue.
        EXPECT_TRUE(drainMainQueue([&] { return view.elapsed()->text() == text; })) << view.elapsed()->text().toStdString();
        if (seconds == 59) snap("running");
    }
}

TEST_F(RecordingWidget, TheCardLaysOutWithoutANegativeSizeThroughARecording) {
    test::QtWarningsHeard heard;
    auto session = start();
    auto& view = show(session);
    recordUntil(session, 3);
    click(view.stopButton());
    RecordingAllowed::settle();
    drainMainQueue();
    const auto negative = heard.containing(QStringLiteral("Negative sizes"));
    EXPECT_TRUE(negative.empty()) << negative.front();
}

TEST_F(RecordingWidget, TypingNamesTheRecordingAndPickingAMeetingHandsItOver) {
    auto session = start();
    auto& view = show(session);
    ASSERT_TRUE(drainMainQueue([&] { return view.calendarView()->selectMeeting()->rows().size() == 2; }));
    auto rows = [&] { return view.calendarView()->selectMeeting()->rows(); };

    // An empty name takes the picked meeting's title.
    click(rows()[0]->action());
    EXPECT_EQ(session->calendarEventId.value(), std::optional<std::string>("e1"));
    EXPECT_EQ(session->name.value(), "Design review");
    EXPECT_EQ(view.nameField()->field()->text(), "Design review");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(rows()[0]->isSelected());
    EXPECT_EQ(view.calendarView()->selectMeeting()->list()->isVisible(), false);
    snap("meeting-picked");
    // The name and the picked row are drawn whole, the tail of the g included.
    EXPECT_TRUE(drawsWholeLine(*view.nameField(), "Design review", view.nameField()->field()->font()));
    EXPECT_TRUE(drawsWholeLine(*rows()[0]->title(), "Design review", rows()[0]->title()->font()));

    // Un-picking keeps the name; a typed name stays when another is picked.
    click(rows()[0]->action());
    EXPECT_EQ(session->calendarEventId.value(), std::nullopt);
    EXPECT_EQ(session->name.value(), "Design review");
    view.nameField()->field()->selectAll();
    QTest::keyClicks(view.nameField()->field(), "Board call");
    drainMainQueue();
    EXPECT_EQ(session->name.value(), "Board call");
    ASSERT_EQ(rows().size(), 2u);
    click(rows()[1]->action());
    EXPECT_EQ(session->calendarEventId.value(), std::optional<std::string>("e2"));
    EXPECT_EQ(session->name.value(), "Board call");
    // No further request for any of it.
    EXPECT_EQ(env.backend.requests("/v1/calendar/event").size(), 1u);
}

TEST_F(RecordingWidget, StopThenSaveEnqueuesThreeSecondsLater) { saveThenEnqueue(false); }

TEST_F(RecordingWidget, DismissingTheSavedBannerKeepsTheRecordingForItsEnqueue) { saveThenEnqueue(true); }

TEST_F(RecordingWidget, DeleteDiscardsAtOnceAndGoesBack) {
    auto& view = stoppedAfter(150);
    click(view.deleteButton());
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(view.saveOrDeletePressed(), std::optional<SaveOrDelete>(SaveOrDelete::deleted));
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->titleView()->text(), "Recording deleted");
    EXPECT_EQ(events.of(Command::velmora_dot_transcription_stopped_decision_made)[0].second.at("value"), "delete");
    snap("deleted");
    ASSERT_TRUE(drainMainQueue([&] { return manager().recordingSession.value() == nullptr; }));
}

TEST_F(RecordingWidget, RecordingsOfTheMinimumLengthOrLessDiscardThemselves) {
    // 120 s is dropped by the session, so it is never offered a Save.
    for (double seconds : {119.0, 120.0}) {
        SCOPED_TRACE(seconds);
        events.clear();
        auto& view = stoppedAfter(seconds);
        auto session = view.recordingSession();
        EXPECT_EQ(view.decisionRow(), nullptr) << "recorded " << session->recordingDuration.value() << " s";
        ASSERT_NE(view.confirmation(), nullptr);
        EXPECT_EQ(view.confirmation()->titleView()->text(), "Recording discarded <120.0s");
        EXPECT_EQ(view.status()->text(), "Stopped");
        if (seconds == 120.0) snap("discarded");
        advance(2);
        EXPECT_EQ(manager().recordingSession.value(), session);
        advance(1);
        ASSERT_TRUE(drainMainQueue([&] { return manager().recordingSession.value() == nullptr; }));
        EXPECT_TRUE(events.of(Command::velmora_dot_transcription_stopped_decision_made).empty());
        holder.reset();
    }
    EXPECT_FALSE(TranscriptionWidgetRecordingView::isTooShort(120.5));
}

TEST_F(RecordingWidget, APlatformWithoutAnApplicationShowsNoIcon) {
    auto session = start(MeetingPlatform::gmeet);
    auto& view = show(session);
    EXPECT_EQ(view.platformIcon(), nullptr);
    EXPECT_TRUE(view.status()->isVisible());
}

TEST_F(RecordingWidget, BannerClearsItselfAfterThreeSecondsOrOnDismissOnce) {
    struct Run {
        bool dismissAfterOne;
        int dismissals;
    };
    for (auto run : {Run{false, 0}, Run{true, 1}}) {
        SCOPED_TRACE(run.dismissAfterOne);
        std::optional<SaveOrDelete> outcome = SaveOrDelete::deleted;
        int dismissals = 0;
        auto banner = std::make_unique<TranscriptionWidgetConfirmationView>(
            SaveOrDelete::deleted, Binding<std::optional<SaveOrDelete>>{[&] { return outcome; }, [&](auto v) { outcome = v; }},
            [&] { ++dismissals; });
        banner->setFixedWidth(320);
        ASSERT_TRUE(showAndWait(*banner));
        EXPECT_TRUE(banner->timerRunning());
        advance(1);
        EXPECT_EQ(outcome, std::optional<SaveOrDelete>(SaveOrDelete::deleted));
        if (run.dismissAfterOne) {
            click(banner->dismissButton());
            EXPECT_EQ(outcome, std::nullopt);
            EXPECT_FALSE(banner->timerRunning());
            outcome = SaveOrDelete::deleted; // a firing timer would clear it again
        }
        advance(2.5);
        EXPECT_EQ(outcome, run.dismissAfterOne ? std::optional<SaveOrDelete>(SaveOrDelete::deleted) : std::nullopt);
        EXPECT_EQ(dismissals, run.dismissals);
    }
}

TEST_F(RecordingWidget, BannerTitlesAndColours) {
    struct Case {
        SaveOrDelete type;
        const char* title;
        const char* icon;
        const char* color;
    };
    for (const auto& c : {Case{SaveOrDelete::saved, "Recording saved", "checkmark", "success"},
                          Case{SaveOrDelete::deleted, "Recording deleted", "trash", "error"},
                          Case{SaveOrDelete::discarded, "Recording discarded <120.0s", "trash", "error"}}) {
        EXPECT_EQ(TranscriptionWidgetConfirmationView::title(c.type), c.title);
        EXPECT_STREQ(TranscriptionWidgetConfirmationView::iconName(c.type), c.icon);
        EXPECT_STREQ(TranscriptionWidgetConfirmationView::colorName(c.type), c.color);
    }
    for (auto [value, text] : std::vector<std::pair<double, const char*>>{{120, "120.0"}, {0.5, "0.5"}, {119.9, "119.9"}}) {
        EXPECT_EQ(TranscriptionWidgetConfirmationView::decimalText(value), text);
    }
}

TEST_F(RecordingWidget, TranscribeAudioPageFollowsTheManagersRecording) {
    std::vector<QSizeF> sizes;
    int backsFromPage = 0;
    CardWidgetActions actions{[&] { ++backsFromPage; }, [] {}, nullptr,
                              Binding<QSizeF>{[&] { return sizes.empty() ? QSizeF() : sizes.back(); },
                                              [&](QSizeF s) { sizes.push_back(s); }}};
    auto page = std::make_unique<TranscriptionStartedWidget>(actions, manager());
    page->setFixedWidth(340);
    ASSERT_TRUE(showAndWait(*page));
    drainMainQueue();
    EXPECT_EQ(page->recordingView(), nullptr);
    EXPECT_EQ(page->header()->titleView()->text(), "Transcribe Audio");
    ASSERT_FALSE(sizes.empty());
    const QSizeF headerOnly = sizes.back();

    auto session = start();
    ASSERT_TRUE(drainMainQueue([&] { return page->recordingView() != nullptr; }));
    QApplication::processEvents();
    drainMainQueue([&] { return sizes.back().height() > headerOnly.height(); });
    EXPECT_GT(sizes.back().height(), headerOnly.height());
    snapshot(*page, "recording-widget-transcribe-audio");

    // Delete goes back through the page's own back action.
    advance(150);
    click(page->recordingView()->stopButton());
    RecordingAllowed::settle();
    page->recordingView()->deleteRecording();
    EXPECT_EQ(backsFromPage, 1);
    ASSERT_TRUE(drainMainQueue([&] { return page->recordingView() == nullptr; }));
}

TEST_F(RecordingWidget, ARecordingStoppedByAFullDiskEndsAndThePageAndANoticeSayWhy) {
    auto shown = simulatedNotifications();
    shown->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
    CardWidgetActions actions{[] {}, [] {}, nullptr, Binding<QSizeF>{[] { return QSizeF(); }, [](QSizeF) {}}};
    auto page = std::make_unique<TranscriptionStartedWidget>(actions, manager());
    page->setFixedWidth(340);
    ASSERT_TRUE(showAndWait(*page));

    auto session = start();
    ASSERT_NE(session, nullptr);
    session->name.send("Weekly sync");
    recordUntil(session, 150);
    ASSERT_TRUE(allowed->script->interrupt);
    std::thread([&] { allowed->script->interrupt(audio::Error::framework({"NSPOSIXErrorDomain", ENOSPC, "No space left on device"})); }).join();
    RecordingAllowed::settle();
    settle(session->queue());
    settle(session->queue());

    ASSERT_TRUE(drainMainQueue([&] { return manager().recordingSession.value() == nullptr; }));
    EXPECT_EQ(allowed->script->stops.load(), 1);
    EXPECT_EQ(allowed->script->discards.load(), 0) << "what was recorded is kept";
    EXPECT_EQ(expectStoppedByAFullDisk(*page, *shown, "recording-widget-stopped-by-full-disk"),
              "Your disk is full, so Velmora stopped recording \"Weekly sync\". What was recorded until then is saved and will be "
              "transcribed.");

    // The next recording clears it.
    start();
    ASSERT_TRUE(drainMainQueue([&] { return page->notStartedView() == nullptr && page->recordingView() != nullptr; }));
}

// Headphones: the meeting's sound comes from the application, through the real
// recorders onto a disk that fills a moment in. The page and a notice say why
// it stopped, as on the microphone's road.
TEST_F(RecordingWidget, AnApplicationAudioRecordingStoppedByAFullDiskShowsWhyOnThePageAndInANotice) {
    if (!qEnvironmentVariableIsSet("VELMORA_SMALL_DISK")) {
        expectPassesInOwnProcess({{"VELMORA_SMALL_DISK", "1"}});
        return;
    }
    auto& sim = platform::sim::SimulatedAudioSystem::shared();
    zoomAndTheLaptopsMicrophone(sim);
    // What the recording hands on stays in the held queue.
    zudevoz::storage::setBlobsDirectoryForTesting(allowed->folder.path());
    zudevoz::test::UploadQueueAccess::hold(true);
    zudevoz::test::UploadQueueAccess::settle();
    const auto folder = allowed->folder.path();
    manager().setSessionFactoryForTesting([folder](MeetingPlatform p, RecordingSession::StartType type, RecordingSession::OverLimit overLimit) {
        return RecordingSession::create(
            p, type, std::move(overLimit),
            [](const auto& destination, const auto& bundle) { return VenturaRecordingSession::create(destination, bundle); }, folder);
    });
    auto shown = simulatedNotifications();
    shown->setAuthorizationStatus(platform::NotificationAuthorizationStatus::authorized);
    CardWidgetActions actions{[] {}, [] {}, nullptr, Binding<QSizeF>{[] { return QSizeF(); }, [](QSizeF) {}}};
    auto page = std::make_unique<TranscriptionStartedWidget>(actions, manager());
    page->setFixedWidth(340);
    ASSERT_TRUE(showAndWait(*page));
    // The application's segment (32-bit stereo at 48 kHz) fills this in about 1.4 s.
    limitFileSizes(512 * 1024);

    auto session = start();
    ASSERT_NE(session, nullptr);
    clock->advance(300); // longer than the shortest recording kept
    drainMainQueue();
    ASSERT_TRUE(drainMainQueue([&] { return manager().recordingSession.value() == nullptr; }, std::chrono::seconds(120)))
        << "the recording went on with nothing written";
    settle(session->queue());
    EXPECT_FALSE(session->failure.value()) << "what was recorded is kept";
    const auto body = expectStoppedByAFullDisk(*page, *shown, "recording-widget-application-audio-stopped-by-full-disk");
    EXPECT_TRUE(body.starts_with("Your disk is full, so Velmora stopped recording ")) << body;
}

} // namespace
