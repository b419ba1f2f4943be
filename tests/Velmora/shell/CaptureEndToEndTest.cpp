// Capture in the running program: signed in, it follows what the simulated
// desktop shows. A scenario loaded through the control channel and an
// application brought to the front become the frontmost document record, with
// its item switch and window events, in the program's log.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {
const QString fixtures = QString(VELMORA_FIXTURES_DIR) + "/desktop/";
} // namespace

TEST(CaptureEndToEnd, AnApplicationBroughtToTheFrontBecomesTheFrontmostRecord) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "run.json"}));
    ASSERT_TRUE(sandbox.waitForLog("state set to firstInstall"));
    ASSERT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("state set to signedOut(nil)"));
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    ASSERT_TRUE(sandbox.send(signIn)["ok"].toBool());
    // Capture starts with the session, and the window model arrives with the signed-in services.
    ASSERT_TRUE(sandbox.waitForLog(") capture-start() core:ZudevozSensor")) << sandbox.logText();
    ASSERT_TRUE(sandbox.send(R"({"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("window model initialised")) << sandbox.logText();
    ASSERT_TRUE(sandbox.waitForLog("bootstrap: scan complete")) << sandbox.logText();

    // A fresh desktop, then the chat application in front.
    ASSERT_TRUE(sandbox.send(QByteArray(R"({"event": "load", "path": ")") + (fixtures + "desktop.json").toUtf8() + R"("})")["ok"].toBool());
    ASSERT_TRUE(sandbox.send(R"({"event": "activate", "bundleIdentifier": "com.tinyspeck.slackmacgap"})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog(R"(-> Optional("com.tinyspeck.slackmacgap") (Optional("design-review (Channel) - Velmora - Slack")))"))
        << sandbox.logText();
    EXPECT_TRUE(sandbox.waitForLog(") item-switch(")) << sandbox.logText();

    // Its window taking the focus again is a window event about that record.
    ASSERT_TRUE(sandbox.send(R"({"event": "focusWindow", "window": 3301})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog(") window-activate(")) << sandbox.logText();

    EXPECT_EQ(sandbox.interrupt(), 0);
}
