// The running program against the local stack: signed in, the "memory" deep
// link shows the memory page, whose searches and filters reach the stack.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;

namespace {

const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

TEST(StartUp, TheMemoryDeepLinkShowsMemorySearchedOnTheLocalStack) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", scenario}));
    ASSERT_TRUE(sandbox.waitForLog("state set to firstInstall"));
    EXPECT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("state set to signedOut(nil)"));
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    EXPECT_TRUE(sandbox.send(signIn)["ok"].toBool());
    EXPECT_TRUE(sandbox.send(R"({"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();

    EXPECT_TRUE(sandbox.send(R"({"event": "openURL", "url": "velmora://memory"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("landing(memory)")) << sandbox.logText();
    // Both pages searched once they were made: all memory and the meetings.
    ASSERT_TRUE(eventually([&] {
        bool all = false, meetings = false;
        for (const auto& r : stack.backend.requests("/v1/brief/memory")) {
            if (r.query.queryItemValue("original_type") == "transcript") meetings = true;
            else all = true;
        }
        return all && meetings;
    }));
    EXPECT_TRUE(eventually([&] { return !stack.backend.requests("/v1/memory/filters").empty(); }));
    EXPECT_TRUE(sandbox.waitForLog("content type: All Memory | query:"));
    EXPECT_EQ(sandbox.interrupt(), 0);
}
