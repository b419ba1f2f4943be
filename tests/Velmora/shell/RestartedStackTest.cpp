// A day of `make run` carried over a restart: the built program records a
// meeting against a local stack that keeps its state in a file, asks about
// it, and the meeting and a speaker are named; then both stop. Started again
// on the same profile and the same file, the program is still signed in and
// shows the meeting, its names and the thread as they were left.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>

#include <chrono>

#include "support/LocalStack.h"
#include "support/MainQueue.h"
#include "support/PrivateSecretStore.h"
#include "support/ProgramDriver.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

using velmora::test::FakeIdentityProvider;
using velmora::test::LocalStack;
using velmora::test::PrivateSecretStore;
using velmora::test::ProgramDriver;
using velmora::test::ProgramSandbox;
using velmora::test::TempDir;
using velmora::test::UploadBackend;
using namespace std::chrono_literals;

namespace {

const QString runDesktop = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

// A change made beside the program, as another of the user's devices would make it.
int patch(const LocalStack& stack, const QString& path, const QJsonObject& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(stack.backend.baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.sendCustomRequest(request, "PATCH", QJsonDocument(body).toJson(QJsonDocument::Compact));
    velmora::test::drainMainQueue([&] { return reply->isFinished(); }, 30s);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

TEST(RestartedStack, AProgramStartedAgainShowsTheMeetingThreadAndNamesOfTheLastRun) {
    if (auto why = PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
    PrivateSecretStore store;
    ASSERT_EQ(store.start(), std::nullopt);
    TempDir kept;
    const auto stateFile = kept / "stack.sqlite3";
    ProgramSandbox sandbox;
    sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", store.busAddress());
    sandbox.environment().insert("LANG", "en_US.UTF-8");
    sandbox.environment().insert("LC_ALL", "en_US.UTF-8");
    ProgramDriver program{sandbox};
    std::string meetingId;
    std::string threadId;
    const QString question = "Who sends the notes?";

    {
        LocalStack stack({}, FakeIdentityProvider::clientId, stateFile);
        sandbox.setConfig(stack.configYaml(sandbox.root()));
        ASSERT_TRUE(sandbox.start({"--scenario", runDesktop}));
        ASSERT_TRUE(sandbox.waitForLog("state set to firstInstall")) << sandbox.logText();
        ASSERT_TRUE(program.ok({{"event", "completeFirstInstall"}}));
        ASSERT_TRUE(program.ok({{"event", "signIn"}, {"email", LocalStack::testEmail}, {"password", LocalStack::testPassword}}));
        ASSERT_TRUE(sandbox.waitForLog("startup done", 60s)) << sandbox.logText();

        ASSERT_TRUE(program.recordMeeting("us.zoom.xos", 130));
        ASSERT_TRUE(stack.uploads.waitFor(UploadBackend::Route::transcription, 1, 60s)) << sandbox.logText();
        meetingId = stack.uploads.received(UploadBackend::Route::transcription).front().ids.front();
        ASSERT_TRUE(program.ok({{"event", "clock"}, {"frozen", false}}));
        const QString meetingPath = QString::fromStdString("/v1/meeting/" + meetingId);
        EXPECT_EQ(patch(stack, meetingPath, {{"title", "Budget review"}}), 200);
        EXPECT_EQ(patch(stack, meetingPath, {{"user_speakers", QJsonObject{{"A", "Katherine Johnson"}}}}), 200);

        // Asked about on its page, as a person asks.
        ASSERT_TRUE(program.ok({{"event", "openURL"}, {"url", QString::fromStdString("velmora://mtg?tid=" + meetingId)}}));
        ASSERT_TRUE(program.click({{"widget", "askAboutMeeting"}}));
        // The meeting's thread is made at the backend first; asked before it is
        // listed, the question goes to the thread the page showed until then.
        const auto listed = [&](const QString& title) {
            for (const auto& w : program.state()["screen"].toArray())
                if (w.toObject()["rows"].toArray().contains(title)) return true;
            return false;
        };
        ASSERT_TRUE(program.until([&] { return listed("Budget review"); }, 60s)) << program.shown().join(" | ").toStdString();
        ASSERT_TRUE(program.click({{"widget", "textEntry"}}));
        ASSERT_TRUE(program.type(question));
        ASSERT_TRUE(program.click({{"widget", "sendButton"}}));
        ASSERT_TRUE(program.until([&] { return !stack.threads.questions().empty(); }, 60s)) << program.shown().join(" | ").toStdString();
        threadId = stack.threads.ids().front();
        ASSERT_TRUE(program.until([&] { return program.shown().join("\n").contains("Katherine Johnson: None from my side."); }))
            << program.shown().join(" | ").toStdString();
        EXPECT_EQ(sandbox.interrupt(), 0);
    }

    LocalStack again({}, FakeIdentityProvider::clientId, stateFile);
    ASSERT_EQ(again.stateNotice(), "");
    sandbox.setConfig(again.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", runDesktop}));
    // Signed in from the secret store: the stack still knows the session.
    ASSERT_TRUE(sandbox.waitForLog("startup done", 60s)) << sandbox.logText();

    // The meeting under memory's Meetings, by the name it was given.
    ASSERT_TRUE(program.click({{"widget", "memoryButton"}}));
    ASSERT_TRUE(program.click({{"widget", "meetingsButton"}}));
    EXPECT_TRUE(program.shows("Budget review")) << program.shown().join(" | ").toStdString();
    // Its page, with its speaker's name.
    ASSERT_TRUE(program.ok({{"event", "openURL"}, {"url", QString::fromStdString("velmora://mtg?tid=" + meetingId)}}));
    EXPECT_TRUE(program.until([&] { return program.shown().contains("Katherine Johnson"); })) << program.shown().join(" | ").toStdString();
    // The thread, with the question and its answer citing the meeting.
    ASSERT_TRUE(program.ok({{"event", "openURL"}, {"url", QString::fromStdString("velmora://thread?id=" + threadId)}}));
    EXPECT_TRUE(program.until([&] {
        const QString all = program.shown().join("\n");
        return program.shown().filter(QRegularExpression("^Q\\.\\s+" + QRegularExpression::escape(question) + "$")).size() == 1 &&
               all.contains("Katherine Johnson: None from my side.") &&
               all.contains(QString::fromStdString("(citation:ref-" + meetingId + ")"));
    })) << program.shown().join(" | ").toStdString();
    EXPECT_EQ(sandbox.interrupt(), 0);
}

// Started again, the program lands on Ask and asks for its thread list; a
// thread made from the page before that list arrives stays in it, open.
TEST(RestartedStack, AThreadMadeWhileTheListOfARestartedProgramLoadsStaysListed) {
    if (auto why = PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
    PrivateSecretStore store;
    ASSERT_EQ(store.start(), std::nullopt);
    TempDir kept;
    const auto stateFile = kept / "stack.sqlite3";
    ProgramSandbox sandbox;
    sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", store.busAddress());
    ProgramDriver program{sandbox};
    {
        LocalStack stack({}, FakeIdentityProvider::clientId, stateFile);
        sandbox.setConfig(stack.configYaml(sandbox.root()));
        ASSERT_TRUE(sandbox.start({"--scenario", runDesktop}));
        ASSERT_TRUE(sandbox.waitForLog("state set to firstInstall")) << sandbox.logText();
        ASSERT_TRUE(program.ok({{"event", "completeFirstInstall"}}));
        ASSERT_TRUE(program.ok({{"event", "signIn"}, {"email", LocalStack::testEmail}, {"password", LocalStack::testPassword}}));
        ASSERT_TRUE(sandbox.waitForLog("startup done", 60s)) << sandbox.logText();
        EXPECT_EQ(sandbox.interrupt(), 0);
    }

    LocalStack again({}, FakeIdentityProvider::clientId, stateFile);
    // The list is made as its request comes, and written only once let go.
    again.threads.hold(velmora::test::ThreadBackend::Route::list, true);
    sandbox.setConfig(again.configYaml(sandbox.root()));
    ASSERT_TRUE(sandbox.start({"--scenario", runDesktop}));
    ASSERT_TRUE(sandbox.waitForLog("landing(ask_velmora(nil))", 60s)) << sandbox.logText();
    ASSERT_TRUE(again.threads.waitFor(velmora::test::ThreadBackend::Route::list, 1, 60s)) << sandbox.logText();
    const auto before = again.threads.ids().size();
    ASSERT_TRUE(program.click({{"widget", "newThreadButton"}}));
    ASSERT_TRUE(program.until([&] { return again.threads.ids().size() == before + 1; })) << sandbox.logText();
    const std::string made = again.threads.ids().front();
    again.threads.hold(velmora::test::ThreadBackend::Route::list, false);

    // Every thread of the stack listed, and the new one still open: not the
    // pinned thread that heads the list.
    const auto mainWindow = [&] {
        for (const auto& w : program.state()["screen"].toArray())
            if (w.toObject()["objectName"] == "mainWindow") return w.toObject();
        return QJsonObject();
    };
    ASSERT_TRUE(program.until([&] { return !mainWindow()["rows"].toArray().isEmpty(); }));
    const QJsonObject shown = mainWindow();
    EXPECT_EQ(std::size_t(shown["rows"].toArray().size()), before + 1) << made << ": " << QJsonDocument(shown).toJson().toStdString();
    EXPECT_FALSE(shown["texts"].toArray().contains("Meeting notes")) << QJsonDocument(shown).toJson().toStdString();
    EXPECT_EQ(sandbox.interrupt(), 0);
}

} // namespace
