// The Ask page in the running program against the local stack: the deep
// link "thread" opens the thread it names, whose details the backend is
// asked for, and an empty thread asks for its suggested questions.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <chrono>
#include <thread>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

bool waitForRequest(const LocalStack& stack, const QString& path, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stack.backend.requests(path).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Other empty threads of the stack may ask for their suggestions too.
bool waitForSuggestionsOf(const LocalStack& stack, const QString& threadId) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        for (const auto& r : stack.backend.requests("/v1/ask_velmora/suggest"))
            if (r.query.queryItemValue("thread_id") == threadId) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(AskEndToEnd, TheThreadLinkOpensTheThreadOnTheAskPage) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    EXPECT_TRUE(sandbox.waitForLog("state set to firstInstall"));
    EXPECT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    EXPECT_TRUE(sandbox.waitForLog("state set to signedOut(nil)"));
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    EXPECT_TRUE(sandbox.send(signIn)["ok"].toBool());
    EXPECT_TRUE(sandbox.send(R"({"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();

    EXPECT_TRUE(sandbox.send(R"({"event": "openURL", "url": "velmora://thread?id=local-plan"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("landing(ask_velmora(nil))")) << sandbox.logText();
    ASSERT_TRUE(waitForRequest(stack, "/v1/thread/local-plan")) << sandbox.logText();
    EXPECT_FALSE(stack.backend.requests("/v1/thread").empty());

    // The empty thread of the stack offers suggestions for itself.
    EXPECT_TRUE(sandbox.send(R"({"event": "openURL", "url": "velmora://thread?id=local-new"})")["ok"].toBool());
    ASSERT_TRUE(waitForRequest(stack, "/v1/thread/local-new")) << sandbox.logText();
    EXPECT_TRUE(waitForSuggestionsOf(stack, "local-new")) << sandbox.logText();
    EXPECT_EQ(sandbox.interrupt(), 0);
}

} // namespace
