// The meeting page in the running program against the local stack: a deep
// link sent through the simulated desktop's tool opens a meeting, whose
// record and files the page then fetches from the backend.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

namespace meeting_end_to_end_test {

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

bool waitForRequest(const LocalStack& stack, const QString& path, std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (!stack.backend.requests(path).empty()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

TEST(MeetingEndToEnd, ADeepLinkOpensTheMeetingPageWhichFetchesTheRecordAndItsFiles) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    EXPECT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    EXPECT_TRUE(sandbox.send(signIn)["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("signed in from the control channel")) << sandbox.logText();

    // As a person would: the desktop tool hands the link to the program.
    QProcess tool;
    tool.start(QCoreApplication::applicationDirPath() + "/../Velmora/velmora-desktop",
               {"--socket", QString::fromStdString(sandbox.socketPath()),
                R"({"event": "openURL", "url": "velmora://mtg?tid=local-weekly"})"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardOutput().toStdString();

    for (const char* path : {"/v1/meeting/local-weekly", "/v1/blob/local-weekly-source", "/v1/blob/local-weekly-summary",
                             "/v1/blob/local-weekly-notes"}) {
        EXPECT_TRUE(waitForRequest(stack, path)) << path << "\n" << sandbox.logText();
    }
    EXPECT_EQ(sandbox.interrupt(), 0);
}

} // namespace

}  // namespace meeting_end_to_end_test
