#include "VelmoraKit/system/LogStream.h"

#include <thread>

#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedSystemLog.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace std::chrono_literals;
using platform::sim::SimulatedAudioSystem;
using platform::sim::SimulatedLogStreamProcess;
using platform::sim::SimulatedSystemLog;
using platform::sim::SimulatedWorkspace;
using test::loggedContaining;

namespace {

constexpr std::string_view kMic = "BuiltInMicrophoneDevice";
constexpr std::string_view kSpeaker = "BuiltInSpeakerDevice";

std::string assertionLine(std::string_view op, std::string_view device, std::string_view pid) {
    // "log stream" entries start with a 31-character timestamp.
    return "2026-12-13 10:00:00.123456+0100 0x1a2b     Default     0x0      123    0    coreaudiod: "
           "(CoreAudio) [com.apple.coreaudio:AQME] HALB_PowerAssertion::" +
           std::string(op) + ": 0x600 with name: 'com.apple.audio." + std::string(device) +
           ".context.preventuseridlesleep' on behalf of " + std::string(pid) + "\n";
}
std::string assertionLine(std::string_view op, std::string_view device, std::int32_t pid) {
    return assertionLine(op, device, std::to_string(pid));
}

struct Posted {
    std::string name;
    std::string app;
    bool operator==(const Posted&) const = default;
};

struct LogStreamTest : ::testing::Test {
    std::shared_ptr<SimulatedWorkspace> workspace = SimulatedWorkspace::install();
    std::vector<Posted> posted;
    std::vector<VelmoraNotifications::ObserverToken> tokens;

    void SetUp() override {
        SimulatedAudioSystem::shared().setInputDevices({{std::string(kMic), "MacBook Pro Microphone"},
                                                        {std::nullopt, "No identifier"}});
        workspace->setRunningApplications({{4242, "us.zoom.xos", "zoom.us"},
                                           {4343, "com.microsoft.teams2", "Microsoft Teams"},
                                           {4444, std::nullopt, "helper"}});
        for (auto name : {VelmoraNotifications::microphoneOn, VelmoraNotifications::microphoneOff}) {
            tokens.push_back(VelmoraNotifications::observe(name, [this](const Notification& n) {
                const auto* metadata = n.value<JSON>("metadata");
                posted.push_back({std::string(VelmoraNotifications::rawValue(n.name)),
                                  metadata ? (*metadata)["app"].stringValue() : "<none>"});
            }));
        }
        LogStream::shared()->setRestartPolicy({0.01, 0.05, 60.0});
    }
    void TearDown() override {
        for (auto& t : tokens) VelmoraNotifications::remove(t);
    }

    std::shared_ptr<SimulatedLogStreamProcess> startAndWait(std::size_t launches = 1) {
        LogStream::startMonitoring();
        return waitForLaunch(launches);
    }
    std::shared_ptr<SimulatedLogStreamProcess> waitForLaunch(std::size_t launches) {
        auto process = SimulatedSystemLog::shared().waitForLaunch(launches, 20s);
        EXPECT_NE(process, nullptr);
        return process;
    }
};

double linesCounted() {
    const auto table = telemetry::Counters::shared().snapshot();
    auto it = table.find({telemetry::CounterType::sum, telemetry::Counter::logstream_lines, std::nullopt});
    return it == table.end() ? 0.0 : it->second;
}

} // namespace

TEST(LineOutputterTest, SplitsLinesAndKeepsTheIncompleteRest) {
    LineOutputter out;
    EXPECT_EQ(out.feed("a\n\nb"), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(out.data, "b");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "incompleteLineInLogStream|b"));
    EXPECT_EQ(out.feed("c\n"), std::vector<std::string>{"bc"});
    EXPECT_EQ(out.data, "");
}

TEST_F(LogStreamTest, LaunchesTheReaderWithThePredicate) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->program(), "/bin/sh");
    EXPECT_EQ(process->arguments(),
              (std::vector<std::string>{"-c", "log stream --predicate \"process == 'coreaudiod' AND (eventMessage "
                                              "CONTAINS 'com.apple.audio' OR eventMessage CONTAINS "
                                              "'::IOWorkLoopInit:')\" "}));
}

TEST_F(LogStreamTest, TakeAndReleaseOfAnInputDevicePostOnAndOff) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    process->emitOutput(assertionLine("Take", kMic, 4242));
    EXPECT_TRUE(loggedContaining("bundleMicrophoneUsage|Take|4242|"));
    EXPECT_TRUE(loggedContaining("|us.zoom.xos|BuiltInMicrophoneDevice|"));
    EXPECT_TRUE(loggedContaining("|2026-12-13 10:00:00.123456+0100"));
    // The time of handling: whole seconds and the zone's offset ("Z" or "+hh:mm").
    const QRegularExpression now(R"(\|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\|2026-12-13 10:00:00)");
    const auto recent = Log::recentMessages();
    EXPECT_TRUE(std::any_of(recent.begin(), recent.end(), [&](const std::string& m) {
        return m.starts_with("bundleMicrophoneUsage|") && now.match(QString::fromStdString(m)).hasMatch();
    }));
    process->emitOutput("\n" + assertionLine("Release", kMic, 4242) + "unrelated line\n");
    EXPECT_EQ(posted, (std::vector<Posted>{{"microphoneOn", "us.zoom.xos"}, {"microphoneOff", "us.zoom.xos"}}));
    // Every line counts, empty and unmatched ones too.
    EXPECT_EQ(linesCounted(), 4.0);
}

TEST_F(LogStreamTest, RepeatsAreJudgedPerProcessAndDevice) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    // The first line passes whatever its operation.
    process->emitOutput(assertionLine("Release", kMic, 4343));
    process->emitOutput(assertionLine("Release", kMic, 4343));
    EXPECT_TRUE(loggedContaining("skip repeated event: Release|4343|"));
    process->emitOutput(assertionLine("Take", kMic, 4242));
    process->emitOutput(assertionLine("Take", kMic, 4242));
    process->emitOutput(assertionLine("Take", kMic, 4343));
    // Zoom lets go while Teams still holds the microphone: no off yet.
    process->emitOutput(assertionLine("Release", kMic, 4242));
    process->emitOutput(assertionLine("Release", kMic, 4343));
    EXPECT_EQ(posted, (std::vector<Posted>{{"microphoneOff", "com.microsoft.teams2"},
                                           {"microphoneOn", "us.zoom.xos"},
                                           {"microphoneOn", "com.microsoft.teams2"},
                                           {"microphoneOff", "com.microsoft.teams2"}}));
}

TEST_F(LogStreamTest, UnexpectedOperationCaseIsRecordedButNotPosted) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    process->emitOutput(assertionLine("take", kMic, 4242));
    EXPECT_TRUE(test::wasLogged(std::nullopt, "operation is not expected: take"));
    process->emitOutput(assertionLine("TAKE", kMic, 4242));
    EXPECT_TRUE(loggedContaining("skip repeated event: TAKE|4242|"));
    process->emitOutput(assertionLine("Take", kMic, 4242));
    EXPECT_EQ(posted, (std::vector<Posted>{{"microphoneOn", "us.zoom.xos"}}));
}

TEST_F(LogStreamTest, LinesThatRaiseNoNotice) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    struct Case {
        std::string line;
        std::string logged;
    };
    const auto self = static_cast<std::int32_t>(::getpid());
    const Case cases[] = {
        {assertionLine("Take", kMic, self), "velmoraAudioDeviceUsage|Take|" + std::to_string(self) + "|"},
        {assertionLine("Take", kSpeaker, 4242), "bundleSpeakerUsage|Take|4242|"},
        {assertionLine("Take", kMic, 4444), "processUsingAudioDeviceNotFound|Take|4444|"}, // helper, no parent app
        {assertionLine("Take", kMic, "99999999999"), "failedParsingMicrophoneUserProcessId|Take|"},
    };
    for (const auto& c : cases) {
        process->emitOutput(c.line);
        EXPECT_TRUE(loggedContaining(c.logged)) << c.logged;
    }
    EXPECT_TRUE(posted.empty());
    // Our own line did not count as a first operation: the next Take posts.
    process->emitOutput(assertionLine("Take", kMic, 4242));
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(LogStreamTest, ProcessWithoutBundleCountsAsItsParentsApplication) {
    // A real child of this test process, which the workspace lists as an app.
    QProcess child;
    child.start("sleep", {"60"});
    ASSERT_TRUE(child.waitForStarted(10000));
    workspace->launch({static_cast<std::int32_t>(::getpid()), "com.example.host", "Host"});
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    process->emitOutput(assertionLine("Take", kMic, static_cast<std::int32_t>(child.processId())));
    child.kill();
    child.waitForFinished(10000);
    EXPECT_EQ(posted, (std::vector<Posted>{{"microphoneOn", "com.example.host"}}));
}

TEST_F(LogStreamTest, AggregateDeviceCountsAsInputOnceMapped) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    const std::string aggregate = "CADefaultDeviceAggregate-AggregateAudioDevice-4120";
    process->emitOutput(assertionLine("Take", aggregate, 4242));
    EXPECT_TRUE(loggedContaining("bundleSpeakerUsage|Take|4242|"));
    process->emitOutput("2026-12-13 10:00:00.000000+0100 coreaudiod: ::IOWorkLoopInit: 88 " + std::string(kMic) +
                        " (" + aggregate + "): starting\n");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "device lookup|" + std::string(kMic) + "|" + aggregate));
    process->emitOutput(assertionLine("Release", aggregate, 4242));
    process->emitOutput(assertionLine("Take", aggregate, 4242));
    EXPECT_EQ(posted, (std::vector<Posted>{{"microphoneOff", "us.zoom.xos"}, {"microphoneOn", "us.zoom.xos"}}));
}

TEST_F(LogStreamTest, ChunksThatSplitLinesOrAreNotTextOrEmpty) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    const auto line = assertionLine("Take", kMic, 4242);
    process->emitOutput(line.substr(0, 50));
    EXPECT_TRUE(loggedContaining("incompleteLineInLogStream|2026-12-13"));
    EXPECT_TRUE(posted.empty());
    process->emitOutput(line.substr(50));
    EXPECT_EQ(posted.size(), 1u);

    process->emitOutput("");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "logStreamDataEmpty"));
    process->emitOutput(assertionLine("Release", kMic, 4242) + "\xff\xfe");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "logStreamDataNotString"));
    EXPECT_EQ(posted.size(), 1u); // the whole chunk was dropped

    process->emitError("log: Could not open local log store\n");
    EXPECT_TRUE(test::wasLogged("logStreamShellOutError", "log: Could not open local log store\n"));
    process->emitError("");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "error logStreamDataEmpty"));
    process->emitError("\xc3");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "error logStreamDataNotString"));
}

TEST_F(LogStreamTest, ReaderThatEndsIsRestartedAndKeepsPosting) {
    auto first = startAndWait();
    ASSERT_NE(first, nullptr);
    first->exit(1, "exit");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "logStreamProcessStopped|" +
                                                  std::to_string(first->processIdentifier()) + "|1|exit"));
    EXPECT_TRUE(loggedContaining("restarting it in"));
    auto second = waitForLaunch(2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->arguments(), first->arguments());

    first->emitOutput(assertionLine("Take", kMic, 4242)); // the old reader is gone
    EXPECT_TRUE(posted.empty());
    second->emitOutput(assertionLine("Take", kMic, 4242));
    EXPECT_EQ(posted, (std::vector<Posted>{{"microphoneOn", "us.zoom.xos"}}));

    // Again and again: each ended reader is replaced.
    second->exit(0, "uncaughtSignal");
    auto third = waitForLaunch(3);
    ASSERT_NE(third, nullptr);
}

TEST_F(LogStreamTest, LaunchFailureIsLoggedAndRetried) {
    SimulatedSystemLog::shared().setLaunchFailure("The file \"sh\" couldn't be opened.");
    LogStream::startMonitoring();
    ASSERT_TRUE(SimulatedSystemLog::shared().waitForLaunchAttempts(2, 20s));
    EXPECT_TRUE(test::wasLogged("logStreamShellOutFailedToStart", "The file \"sh\" couldn't be opened."));
    SimulatedSystemLog::shared().setLaunchFailure(std::nullopt);
    auto process = waitForLaunch(1);
    ASSERT_NE(process, nullptr);
    process->emitOutput(assertionLine("Take", kMic, 4242));
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(LogStreamTest, StopTerminatesTheReaderForGood) {
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    LogStream::stopMonitoring();
    EXPECT_EQ(process->terminateCalls(), 1);
    EXPECT_FALSE(process->isRunning());
    EXPECT_TRUE(test::wasLogged("logStreamFallbackOnShellMethod|OSLogEventLiveStream", ""));
    EXPECT_TRUE(test::wasLogged(std::nullopt, "logStreamMonitorStopped|" + std::to_string(process->processIdentifier())));
    // No restart after a stop, however long we wait for the queue.
    LogStream::shared()->queue().sync([] {});
    std::this_thread::sleep_for(200ms);
    LogStream::shared()->queue().sync([] {});
    EXPECT_EQ(SimulatedSystemLog::shared().streams().size(), 1u);
}

TEST_F(LogStreamTest, StopBeforeStartDoesNotFail) {
    LogStream::stopMonitoring();
    EXPECT_TRUE(test::wasLogged(std::nullopt, "logStreamMonitorStopped|0"));
}

TEST_F(LogStreamTest, WithoutTheDeviceWrapperNothingIsAnInputDevice) {
    SimulatedAudioSystem::shared().setAvailable(false);
    auto process = startAndWait();
    ASSERT_NE(process, nullptr);
    process->emitOutput(assertionLine("Take", kMic, 4242));
    EXPECT_TRUE(loggedContaining("audio device wrapper is not initialized"));
    EXPECT_TRUE(loggedContaining("bundleSpeakerUsage|Take|4242|"));
    EXPECT_TRUE(posted.empty());
}
