// The dot overlay's root on the simulated desktop: which applications get a
// controller as they launch, activate, deactivate and quit, turned-off and
// blocklisted ones left alone, at most one dot on screen, summary pills for
// long documents and the three global shortcuts.
#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>

#include "DotFixture.h"
#include "Platform/Bundle.h"
#include "Platform/sim/SimulatedClock.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/app/PillNotification.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEManager.h"
#include "Velmora/dot/VETurnOff.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "support/RecordingFakes.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Events.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;

namespace {

struct Overlay : test::DotDesktop {
    std::shared_ptr<VEManager> manager;

    Overlay() { KeyboardShortcuts::resetForTesting(); }
    ~Overlay() {
        // A controller made at the end may still be starting its monitoring,
        // which must not run into the process's exit.
        if (manager) flush();
        manager.reset();
        test::drainMainQueue();
        KeyboardShortcuts::resetForTesting();
    }
    void start() { manager = VEManager::make(); }
    bool settled(const std::function<bool()>& done) { return test::drainMainQueue(done, std::chrono::seconds(10)); }
    // Lets queued work finish: the manager's queues, then the main queue, twice over.
    void flush() {
        for (int round = 0; round < 3; ++round) {
            test::drainMainQueue();
            int done = 0;
            manager->dQ().async([&] { ++done; });
            manager->visibilityQ().async([&] { ++done; });
            // Held here, so that none goes (with its queue) before its block ran.
            const auto controllers = manager->applications.load();
            for (const auto& c : controllers) c->dQ().async([&] { ++done; });
            const int expected = 2 + int(controllers.size());
            test::drainMainQueue([&] { return done >= expected; });
        }
        test::drainMainQueue();
    }
    std::vector<std::string> tracked() const {
        std::vector<std::string> bundles;
        for (const auto& c : manager->applications.load()) bundles.push_back(c->bundleIdentifier + ":" + std::to_string(c->processIdentifier));
        std::sort(bundles.begin(), bundles.end());
        return bundles;
    }
    std::shared_ptr<VEApplication> controller(const std::string& bundle) const {
        for (const auto& c : manager->applications.load())
            if (c->bundleIdentifier == bundle) return c;
        return nullptr;
    }
    // Every panel on screen, as "window number".
    std::vector<std::uint32_t> dotsOnScreen() const {
        std::vector<std::uint32_t> numbers;
        for (const auto& c : manager->applications.load())
            for (const auto& w : c->windows.load())
                if (w->isVisible()) numbers.push_back(w->windowId);
        return numbers;
    }
    std::shared_ptr<DotsViewModel> dot(const std::string& bundle, std::uint32_t window) const {
        auto c = controller(bundle);
        auto w = c ? c->window(window) : nullptr;
        return w ? w->dotsVM() : nullptr;
    }
    void activate(const char* bundle) { send(("{\"event\": \"activate\", \"bundleIdentifier\": \"" + std::string(bundle) + "\"}").c_str()); }
    void launch(const std::string& application) { send(("{\"event\": \"launch\", \"application\": " + application + "}").c_str()); }
};

std::string application(const std::string& bundle, int pid, const std::string& extra = "") {
    return R"({"bundleIdentifier": ")" + bundle + R"(", "pid": )" + std::to_string(pid) + R"(, "name": "App )" + std::to_string(pid) + "\"" +
           extra + R"(, "windows": [{"number": )" + std::to_string(pid + 1000) +
           R"(, "title": "W", "bounds": {"x": 100, "y": 100, "width": 600, "height": 500}}]})";
}

// Chrome in front with its dot shown; its panel, or none when it never showed.
std::shared_ptr<VEWindow> chromeDotShown(Overlay& o) {
    o.start();
    o.activate("com.google.Chrome");
    if (!o.settled([&] { return o.dotsOnScreen() == std::vector<std::uint32_t>{test::chromeWindow}; })) {
        ADD_FAILURE() << "Chrome's dot never showed";
        return nullptr;
    }
    o.flush();
    return o.manager->visibleWindows.load().front();
}

} // namespace

TEST(VEManager, AtStartUpOnlyZoomGetsAController) {
    Overlay o;
    o.launch(application("us.zoom.xos", 4701));
    o.start();
    ASSERT_TRUE(o.settled([&] { return o.tracked() == std::vector<std::string>{"us.zoom.xos:4701"}; }));
    EXPECT_FALSE(o.controller("us.zoom.xos")->isVisible.load());
    EXPECT_EQ(o.manager->blocklist.size(), 17u);
    EXPECT_NE(std::find(o.manager->blocklist.begin(), o.manager->blocklist.end(), "com.tunnelbear.remembear.RememBearOSX"),
              o.manager->blocklist.end());
    EXPECT_EQ(o.manager->dQ().label(), platform::Bundle::identifier() + ".VEManager");
    EXPECT_EQ(o.manager->visibilityQ().label(), platform::Bundle::identifier() + ".VEManager_Visibility");
}

TEST(VEManager, ApplicationsGetControllersAsTheyLaunchAndActivate) {
    Overlay o;
    o.start();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> tracked;
    };
    const Step steps[] = {
        {"a password manager activated", [&] { o.activate("com.tunnelbear.remembear.RememBearOSX"); }, {}},
        {"Chrome activated", [&] { o.activate("com.google.Chrome"); }, {"com.google.Chrome:4602"}},
        {"a background-only process launched", [&] { o.launch(application("com.example.daemon", 4702, R"(, "activationPolicy": "prohibited")")); },
         {"com.google.Chrome:4602"}},
        {"an application launched", [&] { o.launch(application("com.example.editor", 4703)); }, {"com.example.editor:4703", "com.google.Chrome:4602"}},
        {"a second process of it", [&] { o.launch(application("com.example.editor", 4704)); },
         {"com.example.editor:4703", "com.example.editor:4704", "com.google.Chrome:4602"}},
        {"the Dock launched", [&] { o.launch(application("com.apple.dock", 4705)); },
         {"com.example.editor:4703", "com.example.editor:4704", "com.google.Chrome:4602"}},
        {"one still launching activated", [&] {
             o.workspace->setFinishedLaunching(4603, false);
             o.activate("org.mozilla.firefox");
         },
         {"com.example.editor:4703", "com.example.editor:4704", "com.google.Chrome:4602"}},
        {"activated again once launched", [&] {
             o.workspace->setFinishedLaunching(4603, true);
             o.activate("org.mozilla.firefox");
         },
         {"com.example.editor:4703", "com.example.editor:4704", "com.google.Chrome:4602", "org.mozilla.firefox:4603"}},
        {"Chrome quits", [&] { o.send(R"({"event": "quit", "bundleIdentifier": "com.google.Chrome"})"); },
         {"com.example.editor:4703", "com.example.editor:4704", "org.mozilla.firefox:4603"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        o.flush();
        EXPECT_EQ(o.tracked(), s.tracked);
    }
    // A second launch notice for one process creates nothing.
    o.workspace->post(platform::WorkspaceNotification::didLaunchApplication, *o.workspace->application(4703));
    o.flush();
    EXPECT_TRUE(test::wasLogged(std::nullopt, "VEApplication for com.example.editor already exists, skipping"));
}

TEST(VEManager, OnlyTheFrontmostApplicationShowsItsDot) {
    Overlay o;
    o.start();
    o.activate("com.google.Chrome");
    ASSERT_TRUE(o.settled([&] { return o.dotsOnScreen() == std::vector<std::uint32_t>{test::chromeWindow}; }));
    o.activate("com.example.notes");
    ASSERT_TRUE(o.settled([&] { return o.dotsOnScreen() == std::vector<std::uint32_t>{test::groceriesWindow}; }));
    // Chrome keeps its controller, invisible; it shows again when it comes back.
    EXPECT_FALSE(o.controller("com.google.Chrome")->isVisible.load());
    o.activate("com.google.Chrome");
    ASSERT_TRUE(o.settled([&] { return o.dotsOnScreen() == std::vector<std::uint32_t>{test::chromeWindow}; }));
    o.flush();
    EXPECT_EQ(o.manager->visibleWindows.load().size(), 1u);
    EXPECT_EQ(o.manager->visibleWindows.load().front()->windowId, test::chromeWindow);
}

TEST(VEManager, AnApplicationThatDiedWithoutAWordIsDroppedAtTheNextActivation) {
    Overlay o;
    o.start();
    o.activate("com.google.Chrome");
    o.activate("com.example.notes");
    ASSERT_TRUE(o.settled([&] { return o.tracked().size() == 2; }));
    // Chrome's process is gone; no termination notice comes.
    o.ax->removeApplication(test::chromePid);
    o.activate("org.mozilla.firefox");
    o.flush();
    EXPECT_EQ(o.tracked(), (std::vector<std::string>{"com.example.notes:4601", "org.mozilla.firefox:4603"}));
    EXPECT_TRUE(test::loggedContaining("Invalid axUIApplication: app being activated=org.mozilla.firefox, invalid=com.google.Chrome"));
}

TEST(VEManager, TurningAnApplicationOffDropsItsDotUntilTheTimeIsUp) {
    Overlay o;
    auto clock = platform::sim::SimulatedClock::current();
    clock->freeze();
    o.start();
    o.activate("com.google.Chrome");
    ASSERT_TRUE(o.settled([&] { return o.dotsOnScreen() == std::vector<std::uint32_t>{test::chromeWindow}; }));
    turnOff::turnOff("com.google.Chrome", VETurnOff::for_1_hour);
    ASSERT_TRUE(o.settled([&] { return o.tracked().empty() && o.dotsOnScreen().empty(); }));
    o.activate("com.example.notes");
    o.activate("com.google.Chrome");
    o.flush();
    EXPECT_EQ(o.tracked(), std::vector<std::string>{"com.example.notes:4601"});
    clock->advance(3600);
    o.activate("com.google.Chrome");
    ASSERT_TRUE(o.settled([&] { return o.controller("com.google.Chrome") != nullptr; }));
    clock->resume();
}

// Turning the dot off drops the application's meeting detection with its
// controller: nothing would see the meeting end, so its recording ends there.
TEST(VEManager, TurningAMeetingApplicationOffEndsOnlyItsOwnRecording) {
    struct Case {
        const char* bundle;
        int pid;
        MeetingPlatform platform;
    };
    for (const auto& c : {Case{"us.zoom.xos", 4701, MeetingPlatform::zoom},
                          Case{"com.microsoft.teams2", 4711, MeetingPlatform::microsoft_teams2}}) {
        SCOPED_TRACE(c.bundle);
        Overlay o;
        o.launch(application(c.bundle, c.pid));
        o.start();
        o.activate(c.bundle);
        o.activate("com.google.Chrome");
        ASSERT_TRUE(o.settled([&] { return o.controller(c.bundle) && o.controller("com.google.Chrome"); }));
        auto& recorder = AudioRecorderManager::shared();
        test::TempDir recordings;
        const auto session = test::makeFakeSession(recordings.path(), c.platform, RecordingSession::StartType::automatic);
        recorder.recordingSession.send(session);

        // Another application turned off leaves the meeting's recording alone.
        turnOff::turnOff("com.google.Chrome", VETurnOff::for_1_hour);
        ASSERT_TRUE(o.settled([&] { return !o.controller("com.google.Chrome"); }));
        o.flush();
        EXPECT_EQ(recorder.recordingSession.value(), session);

        turnOff::turnOff(c.bundle, VETurnOff::for_1_hour);
        EXPECT_TRUE(o.settled([&] { return recorder.recordingSession.value() == nullptr; }));
        EXPECT_TRUE(test::loggedContaining(std::string(c.bundle) + " deinit - recording " + session->id + " stopping"));
        recorder.waitUntilIdle();
        // The session's queue still hands its last state to the main queue: wait
        // for it while the main queue runs, never blocking the main thread on it.
        auto drained = std::make_shared<std::atomic<bool>>(false);
        session->queue().async([drained] { *drained = true; });
        EXPECT_TRUE(o.settled([&] { return drained->load(); }));
        turnOff::turnOn("com.google.Chrome");
        turnOff::turnOn(c.bundle);
    }
}

TEST(VEManager, SeenLongDocumentsAskForASummaryPill) {
    Overlay o;
    o.start();
    std::vector<PillNotificationType> pills;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::pillNotification, [&](const VelmoraNotifications::Notification& n) {
        if (const auto* pill = std::any_cast<PillNotificationType>(&n.object)) pills.push_back(*pill);
    });
    using zudevoz::DOR;
    struct Case {
        const char* what;
        DOR::DORType type;
        std::optional<DOR::ContentType> content;
        std::string link;
        int length;
        zudevoz::Event::Name::Kind event;
        std::optional<PillNotificationType> pill;
    };
    const Case cases[] = {
        {"an article of 2500 characters", DOR::DORType::web, DOR::ContentType::article, "https://example.com/a", 2500,
         zudevoz::Event::Name::Kind::seen, std::nullopt},
        {"an article of 2501", DOR::DORType::web, DOR::ContentType::article, "https://example.com/a", 2501, zudevoz::Event::Name::Kind::seen,
         PillNotificationType::summarize("com.example.notes", "article")},
        {"read, not seen", DOR::DORType::web, DOR::ContentType::article, "https://example.com/a", 3000, zudevoz::Event::Name::Kind::read,
         std::nullopt},
        {"a PDF file", DOR::DORType::file, std::nullopt, "file://" + (o.dir / "report.pdf").string(), 2501, zudevoz::Event::Name::Kind::seen,
         PillNotificationType::summarize("com.example.notes", "file")},
        {"a PDF file named in capitals", DOR::DORType::file, std::nullopt, "file://" + (o.dir / "REPORT.PDF").string(), 2501,
         zudevoz::Event::Name::Kind::seen, std::nullopt},
        {"another file", DOR::DORType::file, std::nullopt, "file://" + (o.dir / "report.txt").string(), 5000, zudevoz::Event::Name::Kind::seen,
         std::nullopt},
    };
    // The files exist: a record of a file that is gone is dropped.
    for (const char* name : {"report.pdf", "REPORT.PDF", "report.txt"}) o.dir.write(name, "%PDF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pills.clear();
        auto dor = DOR::make("Doc", c.type, "com.example.notes", test::groceriesWindow,
                             JSON::makeDictionary({{"extracted", JSON(std::string(std::size_t(c.length), 'x'))}}), QUrl(QString::fromStdString(c.link)),
                             zudevoz::Sensor::generic, c.content, std::nullopt, QDateTime::currentDateTimeUtc(),
                             QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(dor);
        zudevoz::DORManager::process(dor);
        zudevoz::DORManager::waitUntilIdle();
        zudevoz::Events::waitUntilIdle();
        zudevoz::Events::publisher().send(std::make_shared<zudevoz::Event>(zudevoz::Event::Name{c.event, dor->id}, zudevoz::Event::Sensor::attention, JSON()));
        // The events thread may be delivering its own event (the document's opening) and hand this one on after it.
        zudevoz::Events::waitUntilIdle();
        if (c.pill) {
            EXPECT_EQ(pills, std::vector<PillNotificationType>{*c.pill});
        } else {
            EXPECT_TRUE(pills.empty());
        }
    }
    // Nothing for an application that has the dot turned off.
    turnOff::turnOff("com.example.notes", VETurnOff::turn_off_permanently);
    pills.clear();
    auto dor = DOR::make("Doc", DOR::DORType::web, "com.example.notes", test::groceriesWindow,
                         JSON::makeDictionary({{"extracted", JSON(std::string(4000, 'x'))}}), QUrl("https://example.com/b"),
                         zudevoz::Sensor::generic, DOR::ContentType::article, std::nullopt, QDateTime::currentDateTimeUtc(),
                         QDateTime::currentDateTimeUtc());
    zudevoz::DORManager::process(dor);
    zudevoz::DORManager::waitUntilIdle();
    zudevoz::Events::waitUntilIdle();
    zudevoz::Events::publisher().send(std::make_shared<zudevoz::Event>(zudevoz::Event::Name{zudevoz::Event::Name::Kind::seen, dor->id},
                                                                     zudevoz::Event::Sensor::attention, JSON()));
    zudevoz::Events::waitUntilIdle();
    EXPECT_TRUE(pills.empty());
    VelmoraNotifications::remove(token);
    zudevoz::DORManager::resetForTesting();
}

// A dot shown beside the one of the application in front: a late one of an
// application no longer in front is let go quietly; a second one of the
// application in front is the fault, and the older one goes.
TEST(VEManager, OfTwoShownDotsTheOneOfTheApplicationInFrontStays) {
    struct Case {
        const char* what;
        const char* bundle;
        std::int32_t pid;
        bool newcomerKept;
    };
    for (const auto& c : {Case{"late dot of another application", "com.example.notes", test::notesPid, false},
                          Case{"second dot of the application in front", "com.google.Chrome", test::chromePid, true}}) {
        SCOPED_TRACE(c.what);
        const auto violations = [] {
            const auto logged = test::loggedMessages();
            return std::count(logged.begin(), logged.end(), "<dotsArrayViolation> dots array has 2 windows");
        };
        const auto violationsBefore = violations();
        Overlay o;
        auto chrome = chromeDotShown(o);
        ASSERT_TRUE(chrome);
        auto other = VEWindow::make<VEWindow>(test::groceriesWindow, c.bundle, c.pid, o.windowElement(test::groceriesWindow),
                                              QRectF(200, 100, 800, 600), o.manager);
        other->orderFront();
        o.manager->visibilityQ().sync([] {});
        o.flush();
        const auto kept = c.newcomerKept ? other : chrome;
        const auto gone = c.newcomerKept ? chrome : other;
        EXPECT_EQ(o.manager->visibleWindows.load(), std::vector<std::shared_ptr<VEWindow>>{kept});
        EXPECT_TRUE(kept->isVisible());
        EXPECT_FALSE(gone->isVisible());
        EXPECT_EQ(violations() - violationsBefore, c.newcomerKept ? 1 : 0);
        other->orderOut();
        chrome->orderOut();
        o.flush();
        EXPECT_TRUE(o.manager->visibleWindows.load().empty());
    }
}

// On a switch, the application now in front may show its dot before the one
// left behind has hidden its own: that one is let go, and it is no fault.
TEST(VEManager, ADotOfTheApplicationLeftBehindIsLetGoWithoutAFault) {
    Overlay o;
    auto chrome = chromeDotShown(o);
    ASSERT_TRUE(chrome);
    // Notes comes to the front and shows its dot before Chrome's is ordered out.
    o.activate("com.example.notes");
    auto notes = VEWindow::make<VEWindow>(test::groceriesWindow, "com.example.notes", test::notesPid, o.windowElement(test::groceriesWindow),
                                          QRectF(200, 100, 800, 600), o.manager);
    notes->orderFront();
    o.manager->visibilityQ().sync([] {});
    EXPECT_EQ(o.manager->visibleWindows.load(), std::vector<std::shared_ptr<VEWindow>>{notes});
    EXPECT_FALSE(test::loggedContaining("dotsArrayViolation"));
    notes->orderOut();
    o.flush();
    EXPECT_FALSE(chrome->isVisible());
}

TEST(VEManager, TheThreeShortcutsActOnTheShownDot) {
    Overlay o;
    test::RecordedEvents events;
    using Shortcut = KeyboardShortcuts::Shortcut;
    KeyboardShortcuts::assignShortcut(Shortcut(0, 0x100), KeyboardShortcuts::Name::openVelmoraAnywhere());
    KeyboardShortcuts::assignShortcut(Shortcut(1, 0x100), KeyboardShortcuts::Name::openVelmoraTLDR());
    KeyboardShortcuts::assignShortcut(Shortcut(2, 0x100), KeyboardShortcuts::Name::startTranscription());
    o.start();
    o.activate("com.google.Chrome");
    ASSERT_TRUE(o.settled([&] { return o.dotsOnScreen() == std::vector<std::uint32_t>{test::chromeWindow}; }));
    auto model = o.dot("com.google.Chrome", test::chromeWindow);
    const auto hotKey = [&](int key) { o.send(("{\"event\": \"hotKey\", \"keyCode\": " + std::to_string(key) + ", \"modifiers\": 256}").c_str()); };
    // A shortcut acts behind the manager's queue, then on the main queue.
    const auto press = [&](int key) {
        hotKey(key);
        auto through = std::make_shared<std::atomic<bool>>(false);
        o.manager->dQ().async([through] { *through = true; });
        ASSERT_TRUE(o.settled([&] { return through->load(); }));
        test::drainMainQueue();
    };
    const auto state = [&] { return std::pair(model->invokedCardState.value(), model->invokedCardWidgetType.value().kind()); };
    press(0);
    EXPECT_EQ(state(), std::pair(InvokedCardState::card, Kind::home));
    press(0);
    EXPECT_EQ(state(), std::pair(InvokedCardState::dot, Kind::home));
    // The summary: opened on it, then closed by the same shortcut.
    press(1);
    EXPECT_EQ(state(), std::pair(InvokedCardState::card, Kind::summarizeContent));
    press(1);
    EXPECT_EQ(state(), std::pair(InvokedCardState::dot, Kind::summarizeContent));
    const auto summarized = events.of(telemetry::Command::velmora_dot_summarized);
    ASSERT_EQ(summarized.size(), 1u);
    EXPECT_EQ(summarized[0].second, (std::map<std::string, std::string>{{"interaction", "shortcut"}}));
    // Open on another widget: the summary shortcut switches to it.
    model->setInvokedCardWidget(Kind::memory);
    model->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::click);
    test::drainMainQueue();
    press(1);
    EXPECT_EQ(state(), std::pair(InvokedCardState::card, Kind::summarizeContent));
    // Transcription: a recording for Chrome's platform, its widget shown.
    auto& recorder = AudioRecorderManager::shared();
    test::RecordingAllowed allowed;
    press(2);
    EXPECT_EQ(state(), std::pair(InvokedCardState::card, Kind::transcribeOnGoing));
    allowed.settle();
    ASSERT_TRUE(recorder.recordingSession.value());
    EXPECT_EQ(recorder.recordingSession.value()->platform, MeetingPlatform::google_chrome);
    recorder.enqueue();
    // Released, the manager's actions do nothing.
    o.manager.reset();
    test::drainMainQueue();
    hotKey(0);
    test::drainMainQueue();
}
