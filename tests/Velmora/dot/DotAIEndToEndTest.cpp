// The summary in the running program: an article in front on the simulated
// desktop, the user's "openVelmoraTLDR" shortcut pressed through the control
// channel as velmora-desktop presses it, and the article's text reaching the
// local stack's text operations; the card shows the streamed answer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

#include "Platform/UserDefaults.h"
#include "support/LocalStack.h"
#include "support/ProgramSandbox.h"

using velmora::test::LocalStack;
using velmora::test::ProgramSandbox;
using namespace std::chrono_literals;

namespace {

const QString fixtures = QString(VELMORA_FIXTURES_DIR) + "/desktop/";

template <class F> bool eventually(F&& done, std::chrono::seconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

} // namespace

TEST(DotEndToEnd, TheShortcutSummarizesTheArticleInFront) {
    LocalStack stack;
    ProgramSandbox sandbox;
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    {
        velmora::platform::UserDefaults defaults(sandbox.defaultsFile());
        defaults.set("KeyboardShortcuts_openVelmoraTLDR", QString(R"({"carbonModifiers":256,"carbonKeyCode":1})"));
    }
    ASSERT_TRUE(sandbox.start({"--scenario", fixtures + "article-run.json"}));
    ASSERT_TRUE(sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool());
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    ASSERT_TRUE(sandbox.send(signIn)["ok"].toBool());
    // The browser extension's report completes the permissions.
    ASSERT_TRUE(sandbox.send(R"({"event": "extensionReport", "bundleIdentifier": "com.google.Chrome"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog("startup done")) << sandbox.logText();
    ASSERT_TRUE(sandbox.waitForLog("window model initialised")) << sandbox.logText();

    // The reader in front: its article becomes the frontmost record.
    ASSERT_TRUE(sandbox.send(R"({"event": "activate", "bundleIdentifier": "com.example.reader"})")["ok"].toBool());
    ASSERT_TRUE(sandbox.waitForLog(R"(-> Optional("com.example.reader"))")) << sandbox.logText();
    const auto dot = [&] {
        for (const auto& d : sandbox.send(R"({"query": "state"})")["dots"].toArray()) {
            if (d.toObject()["window"].toInt() == 5501) return d.toObject();
        }
        return QJsonObject{};
    };
    ASSERT_TRUE(eventually([&] { return dot()["visible"].toBool(); })) << sandbox.logText();

    ASSERT_TRUE(sandbox.send(R"({"event": "hotKey", "keyCode": 1, "modifiers": 256})")["ok"].toBool());
    EXPECT_TRUE(eventually([&] { return dot()["state"].toString() == "card" && dot()["widget"].toString() == "summarizeContent"; }));
    ASSERT_TRUE(eventually([&] { return !stack.zidozeriv.runs().empty(); })) << sandbox.logText();

    const auto run = stack.zidozeriv.runs().front();
    EXPECT_EQ(run.path, "/v1/zidozeriv/highlight");
    EXPECT_EQ(run.query.queryItemValue("stream"), "true");
    const auto body = QJsonDocument::fromJson(run.body).object();
    EXPECT_EQ(body["op"].toString(), "summarize");
    const QString content = body["vars"].toObject()["content"].toString();
    EXPECT_TRUE(content.startsWith("Why cities plant trees\n\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("Street trees cool the pavement below them")) << content.toStdString();
    EXPECT_EQ(sandbox.interrupt(), 0);
}
