// The backend `make run` starts: besides signing in, it serves the Learn
// page's checklist and a playable onboarding video for every permission.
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

#include "support/MainQueue.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

struct Answer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

Answer get(const QString& url) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    velmora::test::drainMainQueue([&] { return reply->isFinished(); }, 30s);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                  reply->readAll()};
    reply->deleteLater();
    return answer;
}

TEST(FakeBackendProgram, ServesTheLearnChecklistAndTheOnboardingVideos) {
    velmora::test::TempDir dir;
    std::ofstream(dir / "config.yaml") << "stacks:\n  local:\n    api: http://127.0.0.1:0\n"
                                          "  auth0:\n    domain: 127.0.0.1:0\n    client_id: velmora-local-client\n"
                                          "mixpanel:\n  api: http://127.0.0.1:0\n";
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationDirPath() + "/velmora-fake-backend",
                  {"--config", QString::fromStdString((dir / "config.yaml").string())});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray first;
    while (!first.contains('\n') && program.waitForReadyRead(60000)) first += program.readAllStandardOutput();
    const auto port = QRegularExpression("fake backend on 127.0.0.1:(\\d+)").match(QString::fromUtf8(first)).captured(1);
    ASSERT_FALSE(port.isEmpty() || port == "0") << first.toStdString();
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

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
