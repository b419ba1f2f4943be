// The backend `make run` starts: besides signing in, it serves the Learn
// page's checklist, a playable onboarding video for every permission, and
// Google's consent for adding a calendar where the configuration sends the
// program; given a state file, what it received outlives it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

#include <fstream>
#include <future>
#include <iterator>

#include "VelmoraKit/system/Config.h"
#include "support/FakeGoogle.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

Answer call(const QByteArray& method, const QString& url, const QByteArray& body = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    velmora::test::drainMainQueue([&] { return reply->isFinished(); }, 30s);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                  reply->readAll()};
    reply->deleteLater();
    return answer;
}

Answer get(const QString& url) { return call("GET", url); }

// The fake backend program on ephemeral ports, given `config`; its first line of output.
struct Running {
    velmora::test::TempDir dir;
    QProcess program;
    QByteArray first;

    explicit Running(const std::string& config, const QStringList& more = {}) {
        std::ofstream(dir / "config.yaml") << config;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationDirPath() + "/velmora-fake-backend",
                      QStringList{"--config", QString::fromStdString((dir / "config.yaml").string())} + more);
        if (!program.waitForStarted(10000)) return;
        while (!first.contains('\n') && program.waitForReadyRead(60000)) first += program.readAllStandardOutput();
    }
    ~Running() { stop(); }
    // True when the program ended on SIGTERM.
    bool stop() {
        if (program.state() == QProcess::NotRunning) return true;
        program.terminate();
        return program.waitForFinished(10000);
    }
    QString port(const char* server) const {
        return QRegularExpression(QString(server) + " on 127.0.0.1:(\\d+)").match(QString::fromUtf8(first)).captured(1);
    }
};

const std::string kStacks = "stacks:\n  local:\n    api: http://127.0.0.1:0\n"
                            "  auth0:\n    domain: 127.0.0.1:0\n    client_id: velmora-local-client\n"
                            "mixpanel:\n  api: http://127.0.0.1:0\n";

TEST(FakeBackendProgram, ServesGooglesConsentWhereTheProgramIsSentToAddACalendar) {
    Running backend(kStacks + "gcal_sync:\n  client_id: gcal-test-client\n  client_secret: \"gcal-test-secret_9Zq\"\n"
                              "  authorization_endpoint: http://127.0.0.1:0/o/oauth2/v2/auth\n"
                              "  token_endpoint: http://127.0.0.1:0/token\n");
    const QString port = backend.port("Google");
    ASSERT_FALSE(port.isEmpty() || port == "0") << backend.first.toStdString();
    QUrl page("http://127.0.0.1:" + port + "/o/oauth2/v2/auth");
    QUrlQuery query;
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"client_id", velmora::test::FakeGoogle::clientId}, {"response_type", "code"},
             {"redirect_uri", "https://app.example/gcal/oauth-callback"}, {"code_challenge_method", "S256"},
             {"code_challenge", "challenge"}, {"state", "s-1"}}) {
        query.addQueryItem(name, value);
    }
    page.setQuery(query);
    const auto hops = std::async(std::launch::async, [&] { return velmora::test::visit(page); }).get();
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].status, 302);
    // Consent given at once: back to the program with a code and the state.
    EXPECT_EQ(hops[0].location.toString(QUrl::RemoveQuery), "https://app.example/gcal/oauth-callback");
    EXPECT_FALSE(QUrlQuery(hops[0].location).queryItemValue("code").isEmpty());
    EXPECT_EQ(QUrlQuery(hops[0].location).queryItemValue("state"), "s-1");
}

// `make run` starts the program with the shipped config.yaml: its Google
// client is the one the fake backend's Google knows, on that backend's port.
TEST(FakeBackendProgram, TheShippedConfigurationSendsAddedCalendarsToTheLocalGoogle) {
    std::ifstream file(std::string(VELMORA_SOURCE_DIR) + "/resources/config.yaml");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto config = velmora::YamlNode::parse(text);
    ASSERT_TRUE(config);
    const auto gcal = (*config)["gcal_sync"];
    EXPECT_EQ(gcal["client_id"].text(), velmora::test::FakeGoogle::clientId);
    EXPECT_EQ(gcal["client_secret"].text(), velmora::test::FakeGoogle::clientSecret);
    const QUrl authorization(QString::fromStdString(gcal["authorization_endpoint"].text().value_or("")));
    const QUrl token(QString::fromStdString(gcal["token_endpoint"].text().value_or("")));
    EXPECT_EQ(authorization.host(), "127.0.0.1");
    EXPECT_EQ(authorization.path(), "/o/oauth2/v2/auth");
    EXPECT_EQ(token.host(), "127.0.0.1");
    EXPECT_EQ(token.path(), "/token");
    EXPECT_EQ(token.port(), authorization.port());
    // A port of its own, apart from the stack's others.
    for (const auto& other : {(*config)["stacks"]["local"]["api"], (*config)["mixpanel"]["api"]}) {
        EXPECT_NE(QUrl(QString::fromStdString(other.text().value_or(""))).port(), authorization.port());
    }
}

// Killed the moment after it answered, it still serves the change at its next start on the file.
TEST(FakeBackendProgram, KeepsWhatItReceivedThroughAKill) {
    velmora::test::TempDir dir;
    const QStringList state{"--state", QString::fromStdString((dir / "stack.sqlite3").string())};
    const QString meeting = "/v1/meeting/local-weekly";
    {
        Running backend(kStacks, state);
        const QString base = "http://127.0.0.1:" + backend.port("fake backend");
        ASSERT_EQ(call("PATCH", base + meeting, R"({"title": "Renamed before the kill"})").status, 200) << backend.first.toStdString();
        ASSERT_EQ(call("PATCH", base + "/v1/tutorial_step/B2").status, 200);
        backend.program.kill();
        ASSERT_TRUE(backend.program.waitForFinished(10000));
    }
    Running again(kStacks, state);
    const QString base = "http://127.0.0.1:" + again.port("fake backend");
    const auto record = QJsonDocument::fromJson(get(base + meeting).body).object()["transcript"].toObject();
    EXPECT_EQ(record["title"].toString(), "Renamed before the kill");
    // The Learn checklist's completions too.
    bool completed = false;
    for (const auto& category : QJsonDocument::fromJson(get(base + "/v1/tutorial_step").body).object()["tutorials"].toArray()) {
        for (const auto& t : category.toObject()["tutorials"].toArray()) {
            if (t.toObject()["id"].toString() == "B2") completed = t.toObject()["completed"].toBool();
        }
    }
    EXPECT_TRUE(completed);
}

TEST(FakeBackendProgram, ServesTheLearnChecklistAndTheOnboardingVideos) {
    Running backend(kStacks);
    const QString port = backend.port("fake backend");
    ASSERT_FALSE(port.isEmpty() || port == "0") << backend.first.toStdString();
    const QString base = "http://127.0.0.1:" + port;

    const auto checklist = get(base + "/v1/tutorial_step");
    EXPECT_EQ(checklist.status, 200);
    const auto categories = QJsonDocument::fromJson(checklist.body).object()["tutorials"].toArray();
    EXPECT_EQ(categories.size(), 4);

    for (const char* name : {"accessibility", "screen_recording", "full_disk_access", "microphone", "browser"}) {
        SCOPED_TRACE(name);
        const auto video = get(base + "/permissions/onboarding_" + name + ".mp4");
        EXPECT_EQ(video.status, 200);
        EXPECT_EQ(video.contentType, "video/mp4");
        // An MP4 file: its first box is "ftyp".
        EXPECT_EQ(video.body.mid(4, 4), "ftyp");
    }
    EXPECT_EQ(get(base + "/permissions/onboarding_other.mp4").status, 404);

    EXPECT_TRUE(backend.stop());
}

} // namespace
