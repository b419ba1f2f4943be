// Zoom and Teams meetings told from their windows on the simulated desktop:
// titles, video and shared content, the waiting room, the window seen last,
// Teams' "Leave" control and the microphone taking over, the subscription's
// retries, and a detector that goes away in a meeting.
#include "RecordingFixture.h"

#include <QFile>
#include <QJsonDocument>

#include "Platform/Bundle.h"
#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedAccessibility.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/dot/VETeamsNewApplication.h"
#include "Velmora/dot/VEZoomApplication.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/controls/Activity.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using namespace velmora::app;

namespace {

QJsonObject fixture(const std::string& name) {
    QFile file(QString(VELMORA_FIXTURES_DIR) + "/desktop/" + QString::fromStdString(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct Posted {
    bool enter;
    std::string metadata;
    bool operator==(const Posted&) const = default;
};

struct MeetingDetectionTest : RecordingFixture {
    std::shared_ptr<platform::sim::SimulatedWindowServer> windowServer = platform::sim::SimulatedWindowServer::install();
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    std::shared_ptr<platform::sim::SimulatedAccessibility> ax = platform::sim::SimulatedAccessibility::install();
    std::vector<Posted> posted;
    VelmoraNotifications::ObserverToken enter, leave;

    void SetUp() override {
        RecordingFixture::SetUp();
        Activity::setAnimationsEnabled(false);
        auto loaded = platform::sim::SimulatedScenario::shared().load(fixture("meetings.json"), std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop");
        ASSERT_TRUE(loaded) << loaded.error();
        auto note = [this](bool entering) {
            return [this, entering](const Notification& n) {
                const auto* m = n.value<JSON>("metadata");
                posted.push_back({entering, m ? m->description() : "none"});
            };
        };
        enter = VelmoraNotifications::observe(VelmoraNotifications::enterMeeting, note(true));
        leave = VelmoraNotifications::observe(VelmoraNotifications::leaveMeeting, note(false));
    }
    void TearDown() override {
        VelmoraNotifications::remove(enter);
        VelmoraNotifications::remove(leave);
        drainMainQueue();
        // A detector's unsubscribing outlives it: let it end before the process may.
        EXPECT_TRUE(drainMainQueue([] { return app::VEApplication::teardownsUnderWay() == 0; }, std::chrono::seconds(30)));
        RecordingFixture::TearDown();
    }

    void send(const QJsonObject& event) {
        auto applied = platform::sim::SimulatedScenario::shared().apply(event);
        EXPECT_TRUE(applied) << applied.error();
    }
    void send(const char* json) { send(QJsonDocument::fromJson(json).object()); }

    template <class T> std::shared_ptr<T> detector(const std::string& bundle) {
        const auto running = platform::Workspace::shared()->firstApplication(bundle);
        EXPECT_TRUE(running);
        if (!running) return nullptr;
        auto made = std::dynamic_pointer_cast<T>(VEApplication::make(bundle, running->processIdentifier, *running, true, {}));
        EXPECT_TRUE(made);
        return made;
    }
    // A check, and the ones queued before it, done.
    template <class T> void check(const std::shared_ptr<T>& d, DispatchQueue& queue) {
        d->checkMeeting();
        settle(queue);
    }
    static std::string zoomPayload() { return std::any_cast<JSON>(VEZoomApplication::meetingUserInfo().at("metadata")).description(); }
    static std::string teamsPayload() { return std::any_cast<JSON>(VETeamsNewApplication::meetingUserInfo().at("metadata")).description(); }
};

} // namespace

TEST_F(MeetingDetectionTest, ZoomIsInAMeetingWhileItsWindowsShowOne) {
    auto zoom = detector<VEZoomApplication>("us.zoom.xos");
    ASSERT_TRUE(zoom);
    settle(zoom->zoomAppQ()); // the start-up check and the subscription
    EXPECT_FALSE(zoom->isInMeeting());
    EXPECT_TRUE(posted.empty()) << "nothing is posted from the start without a meeting";
    EXPECT_EQ(zoom->zoomAppQ().label(), platform::Bundle::identifier() + "VEZoomApplication");
    EXPECT_TRUE(loggedContaining("<zoomClassInit|"));

    // A meeting window: in a meeting, its number kept, one notice; the same answer again only says so.
    send(fixture("zoom-meeting-window.json"));
    check(zoom, zoom->zoomAppQ());
    EXPECT_TRUE(zoom->isInMeeting());
    EXPECT_EQ(zoom->meetingWindowId(), 4302u);
    ASSERT_EQ(posted, (std::vector<Posted>{{true, zoomPayload()}}));
    EXPECT_EQ(posted[0].metadata, JSON::makeDictionary({{"platform", JSON("zoom")}, {"windowId", JSON(0)}, {"app", JSON("us.zoom.xos")}}).description());
    check(zoom, zoom->zoomAppQ());
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_TRUE(wasLogged(std::nullopt, "isInMeeting value set, but did not change (true)"));
    EXPECT_TRUE(loggedContaining("<zoomMeetingOn|"));

    // Minimised, it still exists: still in the meeting. Closed: the meeting is over.
    send(R"({"event": "minimize", "window": 4302})");
    send(R"({"event": "set", "ref": "zoom.meeting", "attribute": "AXTitle", "value": "Minimised"})");
    check(zoom, zoom->zoomAppQ());
    EXPECT_TRUE(zoom->isInMeeting());
    send(R"({"event": "closeWindow", "number": 4302})");
    check(zoom, zoom->zoomAppQ());
    EXPECT_FALSE(zoom->isInMeeting());
    EXPECT_EQ(zoom->meetingWindowId(), std::nullopt);
    EXPECT_EQ(posted, (std::vector<Posted>{{true, zoomPayload()}, {false, zoomPayload()}}));
    EXPECT_EQ(zoom->enterMeetingCounter(), 1);
    EXPECT_EQ(zoom->leaveMeetingCounter(), 1);
}

TEST_F(MeetingDetectionTest, ZoomWindowsTellAMeetingByTitleVideoOrSharedContentButNotInTheWaitingRoom) {
    auto zoom = detector<VEZoomApplication>("us.zoom.xos");
    ASSERT_TRUE(zoom);
    settle(zoom->zoomAppQ());
    struct Case {
        const char* name;
        const char* window; // the "window" object of an openWindow event
        bool meeting;
        std::optional<std::uint32_t> saved;
        const char* line;
    } cases[] = {
        {"share title", R"({"number": 4310, "title": "zoom share toolbar window", "element": {}})", true, std::nullopt,
         "title 'zoom share toolbar window' has a meeting prefix"},
        {"floating video", R"({"number": 4311, "title": "zoom floating video window", "element": {}})", true, std::nullopt, nullptr},
        {"webinar", R"({"number": 4312, "title": "Zoom Webinar - Launch", "element": {}})", true, 4312u, nullptr},
        {"lower-case meeting title", R"({"number": 4313, "title": "zoom meeting notes", "element": {}})", false, std::nullopt, nullptr},
        {"video element", R"({"number": 4314, "title": "Gallery", "element": {"children": [{"role": "AXGroup", "roleDescription": "video render"}]}})",
         true, std::nullopt, "window has 1 video feeds - meeting indicator "},
        {"shared content", R"({"number": 4315, "title": "Screen", "element": {"children": [{"role": "AXGroup", "attributes": {"AXLabelValue": "share content"}}]}})",
         true, std::nullopt, nullptr},
        {"video in the waiting room",
         R"({"number": 4316, "title": "Gallery", "element": {"children": [{"role": "AXGroup", "roleDescription": "video render"},
            {"role": "AXButton", "description": "Test Speaker and Mic"}]}})",
         false, std::nullopt, "waiting room indicators count 1"},
        {"waiting room under a meeting title (kept by its number)",
         R"({"number": 4317, "title": "Zoom Meeting", "element": {"children": [{"role": "AXButton", "description": "Test Speaker and Mic"}]}})",
         true, 4317u, "user is still in a meeting based on previously saved meeting indicator window id 4317"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = QJsonDocument::fromJson(c.window).object();
        send(QJsonObject{{"event", "openWindow"}, {"bundleIdentifier", "us.zoom.xos"}, {"window", window}});
        check(zoom, zoom->zoomAppQ());
        EXPECT_EQ(zoom->isInMeeting(), c.meeting);
        EXPECT_EQ(zoom->meetingWindowId(), c.saved);
        if (c.line) {
            EXPECT_TRUE(wasLogged(std::nullopt, c.line));
        }
        send(QJsonObject{{"event", "closeWindow"}, {"number", window["number"]}});
        check(zoom, zoom->zoomAppQ());
        EXPECT_FALSE(zoom->isInMeeting());
    }
}

TEST_F(MeetingDetectionTest, ZoomChecksOnItsNotificationsTheMicrophoneAndItsPanels) {
    auto zoom = detector<VEZoomApplication>("us.zoom.xos");
    ASSERT_TRUE(zoom);
    // The dot's panel for the main window comes first (and asks for a check itself).
    ASSERT_TRUE(drainMainQueue([&] { return zoom->window(4301) != nullptr; }));
    settle(zoom->zoomAppQ());
    auto checks = [] {
        int n = 0;
        for (const auto& m : loggedMessages()) n += m == "checkZoom meeting called";
        return n;
    };
    // Any microphone notice makes it look, whoever's it is.
    int before = checks();
    VelmoraNotifications::post(VelmoraNotifications::microphoneOn, nullptr,
                               VelmoraNotifications::UserInfo{{"metadata", JSON::makeDictionary({{"app", JSON("com.hnc.Discord")}})}});
    drainMainQueue([&] { return wasLogged(std::nullopt, "micOn notification fired"); }, 5s);
    settle(zoom->zoomAppQ());
    EXPECT_EQ(checks(), before + 1);


    // A panel made for one of its windows, and its release, each ask for a check.
    before = checks();
    auto panel = zoom->makeWindow(4302, *platform::sim::SimulatedScenario::shared().windowElement(4301), QRectF(100, 100, 900, 600), {});
    ASSERT_TRUE(std::dynamic_pointer_cast<VEZoomWindow>(panel));
    EXPECT_EQ(checks(), before + 2) << "the panel's own and the controller's";
    panel.reset();
    EXPECT_EQ(checks(), before + 3);

    // In front, its window notifications each ask for one.
    send(R"({"event": "activate", "bundleIdentifier": "us.zoom.xos"})");
    drainMainQueue();
    before = checks();
    // The activation reaches the observer on its own time: notify until one gets through.
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!wasLogged(std::nullopt, "notification titleChanged fired") && std::chrono::steady_clock::now() < giveUp) {
        send(R"({"event": "notify", "ref": "zoom.home", "notification": "AXTitleChanged"})");
        drainMainQueue([&] { return wasLogged(std::nullopt, "notification titleChanged fired"); }, 100ms);
    }
    EXPECT_GT(checks(), before);
    EXPECT_TRUE(wasLogged(std::nullopt, "notification titleChanged fired"));
    settle(zoom->zoomAppQ());
    EXPECT_FALSE(zoom->isInMeeting());
}

TEST_F(MeetingDetectionTest, SixFailedSubscriptionsAreRetriedASecondApartThenGivenUp) {
    const auto pid = *platform::sim::SimulatedScenario::shared().pid("us.zoom.xos");
    // No observer can be made for Zoom (a fresh process: none was made before).
    ax->setObserverCreationError(pid, platform::AXError::cannotComplete);
    auto zoom = detector<VEZoomApplication>("us.zoom.xos");
    ASSERT_TRUE(zoom);
    settle(zoom->zoomAppQ());
    for (int left = 4; left >= 0; --left) {
        EXPECT_EQ(zoom->retriesLeft(), left);
        EXPECT_TRUE(loggedContaining("failed to subscribe to window's creation, focus and title changes for us.zoom.xos, retries left " +
                                     std::to_string(left)));
        advance(0.9);
        settle(zoom->zoomAppQ());
        EXPECT_EQ(zoom->retriesLeft(), left) << "not before a second";
        advance(0.1);
        settle(zoom->zoomAppQ());
    }
    EXPECT_TRUE(loggedContaining("<failSubscribeZoomMeetingIndication|none|"));
    EXPECT_TRUE(loggedContaining("failed to subscribe to window's creation, focus and title changes for us.zoom.xos, no retries left"));
    // Counted by its own lines: the detector's window check may still be logging.
    const auto attempts = [] {
        const auto all = loggedMessages();
        return std::count_if(all.begin(), all.end(), [](const std::string& line) { return line.find("axObserverSubscribe|us.zoom.xos|") != std::string::npos; });
    };
    const auto made = attempts();
    advance(10);
    settle(zoom->zoomAppQ());
    EXPECT_EQ(attempts(), made) << "no further attempt";
    ax->setObserverCreationError(pid, std::nullopt);
}

TEST_F(MeetingDetectionTest, AZoomThatQuitsInAMeetingPostsNothingAndItsRecordingIsHandedOn) {
    auto zoom = detector<VEZoomApplication>("us.zoom.xos");
    ASSERT_TRUE(zoom);
    settle(zoom->zoomAppQ());
    send(fixture("zoom-meeting-window.json"));
    check(zoom, zoom->zoomAppQ());
    ASSERT_TRUE(zoom->isInMeeting());
    auto& manager = AudioRecorderManager::shared();
    auto session = makeSession(MeetingPlatform::zoom);
    DispatchQueue::main().sync([&] { manager.recordingSession.send(session); });
    posted.clear();
    // The manager hears of the quit as the windows go: checks set off by
    // their going find an application that quit.
    zoom->markTerminated();
    send(R"({"event": "quit", "bundleIdentifier": "us.zoom.xos"})");
    std::weak_ptr<VEZoomApplication> gone = zoom;
    zoom.reset();
    // The last reference may go on one of the detector's queues: its teardown ends there.
    drainMainQueue([&] { return manager.recordingSession.value() == nullptr; }, 5s);
    settle(manager.queue());
    EXPECT_TRUE(posted.empty()) << "no leaveMeeting at teardown";
    EXPECT_TRUE(loggedContaining("<zoomClassDeinit|"));
    EXPECT_EQ(manager.recordingSession.value(), nullptr) << "the base teardown enqueued it";

    settle(session->queue());
}

TEST_F(MeetingDetectionTest, TeamsIsInAMeetingWhileALeaveControlShowsUntilTheMicrophoneTakesOver) {
    auto teams = detector<VETeamsNewApplication>("com.microsoft.teams2");
    ASSERT_TRUE(teams);
    settle(teams->teamsAppQ());
    EXPECT_FALSE(teams->isInMeeting()) << "a lower-case 'leave' is no control";
    EXPECT_TRUE(posted.empty());

    send(fixture("teams-meeting-window.json"));
    check(teams, teams->teamsAppQ());
    EXPECT_TRUE(teams->isInMeeting());
    EXPECT_EQ(teams->meetingWindowId(), 4402u);
    ASSERT_EQ(posted, (std::vector<Posted>{{true, teamsPayload()}}));
    EXPECT_EQ(posted[0].metadata,
              JSON::makeDictionary({{"platform", JSON("microsoft_teams2")}, {"windowId", JSON(0)}, {"app", JSON("com.microsoft.teams2")}}).description());

    // The control goes while its window stays: still in the meeting.
    send(R"({"event": "set", "ref": "teams.leave", "attribute": "AXDescription", "value": "Share"})");
    check(teams, teams->teamsAppQ());
    EXPECT_TRUE(teams->isInMeeting());
    EXPECT_TRUE(wasLogged(std::nullopt, "doesMeetingIdExist=true"));

    // The window closes: over.
    send(R"({"event": "closeWindow", "number": 4402})");
    check(teams, teams->teamsAppQ());
    EXPECT_FALSE(teams->isInMeeting());
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_FALSE(posted[1].enter);

    // One microphone notice: from then on the changes are counted, not posted.
    VelmoraNotifications::post(VelmoraNotifications::microphoneOff, nullptr,
                               VelmoraNotifications::UserInfo{{"metadata", JSON::makeDictionary({{"app", JSON("com.microsoft.teams2")}})}});
    drainMainQueue([&] { return teams->micActivityDetectionIsWorking(); }, 5s);
    send(fixture("teams-meeting-window.json"));
    check(teams, teams->teamsAppQ());
    EXPECT_TRUE(teams->isInMeeting());
    EXPECT_EQ(teams->enterMeetingCounter(), 2);
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_TRUE(wasLogged(std::nullopt, "Letting mic based logic trigger meeting ON event"));
}

TEST_F(MeetingDetectionTest, TeamsNotificationsInABurstLeadToOneCheckHalfASecondAfterTheLast) {
    auto teams = detector<VETeamsNewApplication>("com.microsoft.teams2");
    ASSERT_TRUE(teams);
    settle(teams->teamsAppQ());
    send(R"({"event": "activate", "bundleIdentifier": "com.microsoft.teams2"})");
    // The activation reaches the observer on its own time: notify until one gets through, then let its check pass.
    for (int i = 0; i < 50 && !wasLogged(std::nullopt, "notification titleChanged fired"); ++i) {
        send(R"({"event": "notify", "ref": "teams.chat", "notification": "AXTitleChanged"})");
        drainMainQueue([&] { return wasLogged(std::nullopt, "notification titleChanged fired"); }, 100ms);
    }
    advance(1);
    settle(teams->teamsAppQ());
    auto checks = [] {
        int n = 0;
        for (const auto& m : loggedMessages()) n += m == "checkTeams meeting called";
        return n;
    };
    const int before = checks();
    for (int i = 0; i < 10; ++i) {
        send(R"({"event": "notify", "ref": "teams.chat", "notification": "AXTitleChanged"})");
        drainMainQueue();
        advance(0.03);
    }
    EXPECT_EQ(checks(), before);
    advance(0.46); // 0.49 s after the last
    EXPECT_EQ(checks(), before);
    advance(0.01);
    drainMainQueue();
    EXPECT_EQ(checks(), before + 1);
    EXPECT_TRUE(wasLogged(std::nullopt, "check meeting enqueue"));
}
