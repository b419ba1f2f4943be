// The whole program against the fake backend of the local stack: it comes up
// signed out, a sign-in through the control channel starts the signed-in
// services in order, the permission probe reads the running desktop, and
// Ctrl-C ends it the way quitting does.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/LocalStack.h"
#include "support/PrivateSecretStore.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"
#include "support/TutorialBackend.h"

namespace start_up_end_to_end_test {

using velmora::test::LocalStack;
using velmora::test::PrivateSecretStore;
using velmora::test::ProgramSandbox;
using velmora::test::TutorialBackend;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

// Each line appears in the log after the one before it.
::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const auto& line : lines) {
        const auto found = log.find(line, at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "\"" << line << "\" missing or out of order";
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

std::size_t occurrences(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

// Polls the log until `text` is in it `count` times.
bool waitForCount(const ProgramSandbox& sandbox, const std::string& text, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (occurrences(sandbox.logText(), text) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

const QByteArray signInLine = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";

// A first start through the first install and a sign-in, ended once the
// signed-in services run: the next start restores the session.
::testing::AssertionResult signInAndQuit(ProgramSandbox& sandbox) {
    if (!sandbox.start({"--scenario", scenario})) return ::testing::AssertionFailure() << "the program did not start";
    if (!sandbox.waitForLog("state set to firstInstall")) return ::testing::AssertionFailure() << "no first install\n" << sandbox.logText();
    if (!sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool()) return ::testing::AssertionFailure() << "the first install was refused";
    if (!sandbox.waitForLog("state set to signedOut(nil)")) return ::testing::AssertionFailure() << "no sign-in page\n" << sandbox.logText();
    if (!sandbox.send(signInLine)["ok"].toBool()) return ::testing::AssertionFailure() << "the sign-in was refused";
    if (!waitForCount(sandbox, "startup done", 1)) return ::testing::AssertionFailure() << "not started\n" << sandbox.logText();
    if (sandbox.interrupt() != 0) return ::testing::AssertionFailure() << "no clean end\n" << sandbox.logText();
    return ::testing::AssertionSuccess();
}

TEST(StartUp, SignedOutThenSignInThroughTheControlChannelStartsTheSignedInServicesInOrder) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));

    // The introduction is passed, then nobody is signed in yet.
    EXPECT_TRUE(sandbox.waitForLog("state set to firstInstall"));
    EXPECT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog("state set to signedOut(nil)"));

    EXPECT_TRUE(sandbox.send(signInLine)["ok"].toBool());
    // The scenario of `make run` has every permission and the browser extension:
    // no permission step is left, the signed-in services start at once.
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();
    EXPECT_EQ(occurrences(sandbox.logText(), "welcomeBeforePermission"), 0u);
    EXPECT_EQ(occurrences(sandbox.logText(), "state set to signedIn(permissions)"), 0u);

    const auto log = sandbox.logText();
    // The control channel logs its sign-in from its own thread once the sign-in has answered, so
    // that line may come before or after the main thread's state change.
    EXPECT_TRUE(inOrder(log, {"starting up - version", "state set to firstInstall", "state set to signedOut(nil)",
                              "state set to signedIn(landing(loading))"}))
        << log;
    EXPECT_TRUE(inOrder(log, {"state set to signedOut(nil)", "signed in from the control channel"})) << log;
    // The coordinator is made before its page is shown, so its first steps may log before that page.
    EXPECT_TRUE(inOrder(log, {"state set to signedOut(nil)", "Blocklist: syncing", "timezone changing from nil -> ", "startup done"}))
        << log;
    // The blocklist sync reached the backend before the time-zone update.
    EXPECT_TRUE(sandbox.waitForLog("updated user timezone to "));
    const auto requests = stack.backend.requests();
    auto position = [&](const QByteArray& method, const QString& path) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (requests[i].method == method && requests[i].path == path) return int(i);
        }
        return -1;
    };
    const int blocklist = position("GET", "/v1/blocklist");
    EXPECT_GE(blocklist, 0);
    EXPECT_GT(position("PATCH", QString("/v1/users/") + LocalStack::testUserId), blocklist);
    EXPECT_TRUE(stack.storedTimezone().has_value());

    // Signed in already: a second sign-in is answered with why and logged.
    const auto again = sandbox.send(signInLine);
    EXPECT_FALSE(again["ok"].toBool());
    EXPECT_EQ(again["error"].toString(), "already signed in");
    EXPECT_TRUE(sandbox.waitForLog("refused a sign-in from the control channel: already signed in")) << sandbox.logText();

    // The permission probe, run as the permission checker runs it, reads this desktop.
    const auto shared = sandbox.root() / "ctl" / ("permissions-" + std::to_string(sandbox.process().processId()) + ".json");
    ASSERT_TRUE(std::filesystem::exists(shared));
    sandbox.environment().insert("VELMORA_SIM_PERMISSIONS", QString::fromStdString(shared.string()));
    EXPECT_EQ(sandbox.run({"-checkPermissions"}).standardOutput.toStdString(),
              "accessibility: YES\nscreenRecording: YES\nfullDiskAccess: YES\nmicrophone: YES\nplugin: YES\n");
    EXPECT_TRUE(sandbox.send(R"({"event": "setPermission", "permission": "microphone", "status": "denied"})")["ok"].toBool());
    EXPECT_EQ(sandbox.run({"-checkPermissions"}).standardOutput.toStdString(),
              "accessibility: YES\nscreenRecording: YES\nfullDiskAccess: YES\nmicrophone: NO\nplugin: YES\n");

    // Ctrl-C: the application ends as when the user quits, and removes the shared file.
    EXPECT_EQ(sandbox.interrupt(), 0);
    EXPECT_TRUE(inOrder(sandbox.logText(), {"preparing shutting down", "ready for shutdown"}));
    EXPECT_FALSE(std::filesystem::exists(shared));
}

// A start on a desktop that gave no runtime folder and has neither a mail
// database nor a chat application: the console stays quiet, and an optional
// source that is simply absent is not reported as an error.
TEST(StartUp, AStartAndASignInWriteNoNoiseAndNoErrorForAbsentOptionalSources) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().remove("XDG_RUNTIME_DIR");
    sandbox.environment().remove("QT_LOGGING_RULES");
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    EXPECT_TRUE(sandbox.waitForLog("state set to firstInstall"));
    EXPECT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog("state set to signedOut(nil)"));
    EXPECT_TRUE(sandbox.send(signInLine)["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();
    EXPECT_EQ(sandbox.interrupt(), 0);

    // Qt's own words (its platform plugin, its media backend) went to the log.
    std::ifstream in(sandbox.standardErrorFile());
    std::string line;
    std::vector<std::string> noise;
    while (std::getline(in, line)) {
        if (!line.empty()) noise.push_back(line);
    }
    EXPECT_EQ(noise, std::vector<std::string>{});
    std::vector<std::string> errors;
    std::istringstream log(sandbox.logText());
    while (std::getline(log, line)) {
        if (line.find("ERROR") == std::string::npos) continue;
        for (const char* source : {"maildb", "Mail Envelope", "Safari", "Slack", "slack"}) {
            if (line.find(source) != std::string::npos) errors.push_back(line);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

// The session kept in the desktop's secret store brings the program back
// signed in; signing in again through the control channel then replaces the
// restored profile while its feature-access refresh may still be under way.
// A restart signed in, with the Learn checklist unfinished, lands on the Learn
// page; what the launch holds back until that page is on screen (the menu
// bar's item and its menu, the simulated desktop's channel) is there after it.
TEST(StartUp, ARestartOnTheLearnPageFinishesLaunchingOnceItsContentIsOnScreen) {
    if (auto why = PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
    PrivateSecretStore store;
    const auto failed = store.start();
    ASSERT_EQ(failed, std::nullopt) << *failed;
    LocalStack stack;
    TutorialBackend learn(stack.backend);
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", store.busAddress());
    ASSERT_TRUE(signInAndQuit(sandbox));

    const std::size_t learnPages = occurrences(sandbox.logText(), "learnVelmora");
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    ASSERT_TRUE(waitForCount(sandbox, "learnVelmora", learnPages + 1)) << sandbox.logText();
    // The status item's menu opens once the item is made.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QJsonObject opened;
    while (!(opened = sandbox.send(R"({"event": "statusMenu"})"))["ok"].toBool() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(opened["ok"].toBool()) << QJsonDocument(opened).toJson().toStdString() << sandbox.logText();
    // The desktop's control channel answers.
    const auto state = sandbox.send(R"({"query": "state"})");
    EXPECT_TRUE(state["ok"].toBool()) << QJsonDocument(state).toJson().toStdString();
    ASSERT_EQ(sandbox.interrupt(), 0) << sandbox.logText();
}

TEST(StartUp, RestartedSignedInRefusesASecondSignInThroughTheControlChannelAndKeepsRunning) {
    if (auto why = PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
    PrivateSecretStore store;
    const auto failed = store.start();
    ASSERT_EQ(failed, std::nullopt) << *failed;
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", store.busAddress());
    ASSERT_TRUE(signInAndQuit(sandbox));

    for (std::size_t start = 1; start <= 6; ++start) {
        SCOPED_TRACE("restart " + std::to_string(start));
        const std::size_t profilesBefore = occurrences(sandbox.logText(), "user feature access: [");
        ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
        // Restored from the secret store: a profile with its feature access, no sign-in asked for.
        ASSERT_TRUE(waitForCount(sandbox, "user feature access: [", profilesBefore + 1)) << sandbox.logText();
        ASSERT_TRUE(waitForCount(sandbox, "startup done", start + 1)) << sandbox.logText();
        // Signed in already: a second sign-in is answered with why, logged, and leaves the session be.
        const auto again = sandbox.send(signInLine);
        EXPECT_FALSE(again["ok"].toBool());
        EXPECT_EQ(again["error"].toString(), "already signed in");
        ASSERT_TRUE(waitForCount(sandbox, "refused a sign-in from the control channel: already signed in", start))
            << sandbox.logText();
        EXPECT_EQ(occurrences(sandbox.logText(), "signed in from the control channel"), 1u);
        EXPECT_EQ(sandbox.process().state(), QProcess::Running) << sandbox.logText();
        const auto ended = sandbox.interrupt();
        ASSERT_EQ(ended, 0) << "the program did not end cleanly (" << (sandbox.process().exitStatus() == QProcess::CrashExit ? "crashed" : "exited")
                            << ", status " << sandbox.process().exitCode() << ")\n" << velmora::test::TempDir::read(sandbox.standardErrorFile());
    }
}

} // namespace

}  // namespace start_up_end_to_end_test
