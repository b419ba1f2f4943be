// The pill notices beside the dot: which notices are shown and for how long,
// repeats dropped within four hours, and the usage events of a notice. Time
// is the simulated clock's.
#include <gtest/gtest.h>

#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/app/PillNotification.h"
#include "support/MainQueue.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using Pill = PillNotificationType;
using telemetry::Command;

namespace {

struct Pills {
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    std::shared_ptr<platform::sim::SimulatedClock> clock = [] {
        auto c = std::make_shared<platform::sim::SimulatedClock>();
        platform::Clock::install(c);
        c->freeze();
        c->set(QDateTime::fromString("2026-05-01T09:00:00Z", Qt::ISODate));
        return c;
    }();
    std::shared_ptr<PillNotificationHandler> handler = PillNotificationHandler::make();
    test::RecordedEvents events;

    Pills() {
        workspace->installApplication({"com.example.notes", "/Applications/Notes.app", {{"CFBundleName", "Notes"}}, {}});
    }
    ~Pills() {
        handler.reset();
        test::drainMainQueue();
        platform::Clock::install(nullptr);
    }
    // Moves the clock on; a hide that falls due runs on the main queue.
    void advance(double seconds) {
        clock->advance(seconds);
        test::drainMainQueue();
    }
    // Posted from another thread, as posters do; shown on the main queue.
    void post(const Pill& pill) {
        std::thread([&] { VelmoraNotifications::post(VelmoraNotifications::pillNotification, pill); }).join();
        test::drainMainQueue();
    }
    std::optional<Pill> active() const { return handler->activeNotification.value(); }
    std::size_t appeared() const { return events.of(Command::velmora_dot_notification_appeared).size(); }
};

} // namespace

TEST(PillNotificationTest, RepeatsWithinFourHoursAreDropped) {
    Pills p;
    const Pill notes = Pill::highlighter("com.example.notes");
    const Pill mail = Pill::highlighter("com.example.mail");
    struct Step {
        const char* what;
        double secondsLater;
        Pill pill;
        bool shown;
    };
    const std::vector<Step> steps = {
        {"first highlighter", 0, notes, true},
        {"same one an hour later", 3600, notes, false},
        {"another application", 1, mail, true},
        {"summarize, article", 1, Pill::summarize("com.example.notes", "article"), true},
        {"summarize, other type", 1, Pill::summarize("com.example.notes", "file"), true},
        {"recording started", 1, Pill::transcription(MeetingPlatform::zoom, true), true},
        {"recording started again", 1, Pill::transcription(MeetingPlatform::zoom, true), true},
        {"first one, four hours after it was shown", 14400 - 3605, notes, true},
    };
    std::size_t counted = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        p.advance(step.secondsLater);
        const auto before = p.active();
        p.post(step.pill);
        EXPECT_EQ(p.active(), step.shown ? std::optional(step.pill) : before);
        if (step.shown && !step.pill.isTranscription()) ++counted;
        EXPECT_EQ(p.appeared(), counted); // recording notices are not counted
    }
    const auto events = p.events.of(Command::velmora_dot_notification_appeared);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].second, (std::map<std::string, std::string>{{"source", "highlighter"}, {"app", "Notes"}}));
    EXPECT_EQ(events[1].second.at("app"), "the application");
    EXPECT_EQ(events[2].second.at("source"), "summarize");
}

TEST(PillNotificationTest, AShownNoticeHidesAfterFiveSecondsOfTheClock) {
    Pills p;
    p.post(Pill::highlighter("com.example.notes"));
    EXPECT_TRUE(p.handler->hidePending());
    p.advance(4.9);
    EXPECT_EQ(p.active(), Pill::highlighter("com.example.notes"));
    // A dropped repeat changes nothing; a new notice replaces the shown one with the full five seconds.
    p.post(Pill::highlighter("com.example.notes"));
    EXPECT_EQ(p.appeared(), 1u);
    p.post(Pill::summarize("com.example.notes", "thread"));
    EXPECT_EQ(p.active(), Pill::summarize("com.example.notes", "thread"));
    p.advance(4.9);
    EXPECT_EQ(p.active(), Pill::summarize("com.example.notes", "thread"));
    p.advance(0.1);
    EXPECT_EQ(p.active(), std::nullopt);
    EXPECT_FALSE(p.handler->hidePending());

    // Hidden by hand, nothing is left to hide.
    p.post(Pill::summarize("com.example.notes", "article"));
    p.handler->hideActiveNotification();
    test::drainMainQueue();
    EXPECT_EQ(p.active(), std::nullopt);
    EXPECT_FALSE(p.handler->hidePending());

    // Anything but a notice is ignored.
    std::thread([] { VelmoraNotifications::post(VelmoraNotifications::pillNotification, std::string("x")); }).join();
    VelmoraNotifications::post(VelmoraNotifications::pillNotification);
    test::drainMainQueue();
    EXPECT_EQ(p.active(), std::nullopt);
}

TEST(PillNotificationTest, AClickIsCountedForHighlighterAndSummarizeOnly) {
    Pills p;
    Pill::highlighter("com.example.notes").recordClicked();
    Pill::summarize("com.example.unknown", "article").recordClicked();
    Pill::transcription(MeetingPlatform::microsoft_teams, false).recordClicked();
    const auto clicks = p.events.of(Command::velmora_dot_notification_clicked);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].second, (std::map<std::string, std::string>{{"source", "highlighter"}, {"app", "Notes"}}));
    EXPECT_EQ(clicks[1].second, (std::map<std::string, std::string>{{"source", "summarize"}, {"app", "the application"}}));
}

TEST(PillNotificationTest, NoticesAreEqualByCaseAndValues) {
    const std::vector<Pill> distinct = {
        Pill::transcription(MeetingPlatform::zoom, true),  Pill::transcription(MeetingPlatform::zoom, false),
        Pill::transcription(MeetingPlatform::slack, true), Pill::highlighter("a"),
        Pill::summarize("a", "article"),                   Pill::summarize("a", "file"),
    };
    std::unordered_map<Pill, int> seen;
    for (const auto& pill : distinct) ++seen[pill];
    EXPECT_EQ(seen.size(), distinct.size());
    EXPECT_EQ(Pill::summarize("a", "file"), Pill::summarize("a", "file"));
    EXPECT_EQ(std::hash<Pill>{}(Pill::highlighter("a")), std::hash<Pill>{}(Pill::highlighter("a")));
    EXPECT_FALSE(Pill::highlighter("a") == Pill::summarize("a", ""));
}

TEST(PillNotificationTest, TitlesNameTheNotice) {
    const struct {
        Pill pill;
        const char* title;
    } cases[] = {
        {Pill::transcription(MeetingPlatform::zoom, true), "Zoom Transcription Started"},
        {Pill::transcription(MeetingPlatform::zoom, false), "Zoom Transcription Ended"},
        {Pill::highlighter("com.example.notes"), "Open AI Highlighter"},
        {Pill::summarize("com.example.notes", "article"), "AI Summarize This Article"},
        {Pill::summarize("com.example.notes", "file"), "AI Summarize This File"},
        {Pill::summarize("com.example.notes", "mAIL thread"), "AI Summarize This Mail Thread"},
        {Pill::summarize("com.example.notes", ""), "AI Summarize This "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.pill.title(), c.title);
}

TEST(PillNotificationTest, NoticesShownMoreThanFourHoursAgoAreForgotten) {
    Pills p;
    p.post(Pill::highlighter("com.example.notes"));
    p.advance(3600);
    p.post(Pill::highlighter("com.example.mail"));
    EXPECT_EQ(p.handler->lastDisplayed().size(), 2u);
    // Four hours after the first: it is forgotten (and shown again); the second is kept.
    p.advance(14400 - 3600);
    p.post(Pill::summarize("com.example.notes", "file"));
    EXPECT_EQ(p.handler->lastDisplayed().size(), 2u);
    EXPECT_FALSE(p.handler->lastDisplayed().contains(Pill::highlighter("com.example.notes")));
    EXPECT_TRUE(p.handler->lastDisplayed().contains(Pill::highlighter("com.example.mail")));
}
