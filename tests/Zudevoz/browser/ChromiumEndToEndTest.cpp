// A real browser loads a page from another local origin whose script tries
// to post to the extension's server and to open its WebSocket: both are
// refused, while the extension and local programs are served.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <thread>

#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"
#include "tests/Zudevoz/browser/ExtensionServerFixture.h"

using namespace zudevoz;
using namespace zudevoz::test;
using namespace std::chrono_literals;
using velmora::test::ExtensionClient;
using velmora::test::FakeBackend;

namespace {

QByteArray pageFor(quint16 serverPort) {
    QByteArray html = R"(<!doctype html><html><body><script>
const target = "http://127.0.0.1:PORT";
const results = {};
const report = () => fetch("/report?" + new URLSearchParams(results));
const tab = JSON.stringify({extensionId: "page", windowTitle: "Release notes – Velmora", windowId: "1",
                            url: "https://pages.example.com/", title: "Injected"});
Promise.allSettled([
  fetch(target + "/api/v1/tab", {method: "POST", mode: "no-cors", headers: {"Content-Type": "text/plain"}, body: tab})
    .then(() => { results.simple = "sent"; }, () => { results.simple = "error"; }),
  fetch(target + "/api/v1/command", {method: "POST", headers: {"Content-Type": "application/json"},
                                     body: JSON.stringify({command: "openCalendarInvite", metadata: {}})})
    .then(r => { results.cors = "status" + r.status; }, () => { results.cors = "error"; }),
  new Promise(resolve => {
    const ws = new WebSocket("ws://127.0.0.1:PORT/api/v1/message");
    ws.onopen = () => { results.ws = "open"; resolve(); };
    ws.onerror = () => { results.ws = results.ws || "error"; resolve(); };
    ws.onclose = () => { results.ws = results.ws || "closed"; resolve(); };
  }),
]).then(report);
</script></body></html>)";
    html.replace("PORT", QByteArray::number(serverPort));
    return html;
}

} // namespace

TEST_F(ExtensionServerTest, AWebPageInARealBrowserIsRefusedWhileTheExtensionIsServed) {
    const QString chromium = QStandardPaths::findExecutable("chromium");
    if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";

    FakeBackend pages;
    pages.on("GET", "/page.html", FakeBackend::Reply::text(200, pageFor(port), "text/html"));
    pages.on("GET", "/report", FakeBackend::Reply::empty(204));
    velmora::test::TempDir profile;
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-extensions",
                             "--user-data-dir=" + QString::fromStdString(profile.path().string()),
                             // Another origin than the server's: a page, not the extension.
                             QStringLiteral("http://localhost:%1/page.html").arg(pages.port())});
    if (!browser.waitForStarted(20000)) GTEST_SKIP() << "chromium could not start: " << browser.errorString().toStdString();

    // The page asks for its icon too: wait for the report itself.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (pages.requests("/report").empty() && std::chrono::steady_clock::now() < deadline &&
           browser.state() == QProcess::Running) {
        std::this_thread::sleep_for(50ms);
    }
    const bool reported = !pages.requests("/report").empty();
    const QByteArray output = browser.readAll();
    browser.kill();
    browser.waitForFinished(10000);
    ASSERT_TRUE(reported) << "the page never reported; chromium said:\n" << output.toStdString();

    const auto results = pages.requests("/report").front().query;
    // A simple post cannot see the answer; one that needs a preflight fails; the socket never opens.
    EXPECT_EQ(results.queryItemValue("cors"), "error") << results.toString().toStdString();
    EXPECT_NE(results.queryItemValue("ws"), "open") << results.toString().toStdString();
    EXPECT_TRUE(velmora::test::loggedContaining("TolvaneServer: refused /api/v1/tab (403)"));
    EXPECT_TRUE(velmora::test::loggedContaining("TolvaneServer: refused /api/v1/message (403)"));
    // Nothing the page sent reached a handler.
    EXPECT_TRUE(debugMessages().empty());
    EXPECT_FALSE(DORManager::frontmostDOR());
    EXPECT_FALSE(TolvaneServer::shared().sessionsForTesting().messageSocket);

    // The extension and a local program without an Origin are served.
    EXPECT_EQ(ExtensionClient(port).post("/api/v1/heartbeat", QByteArray("{}")).status, 200);
    EXPECT_EQ(ExtensionClient(port, std::nullopt).post("/api/v1/heartbeat", QByteArray("{}")).status, 200);
    auto socket = ExtensionClient(port).openSocket();
    EXPECT_TRUE(socket->waitUntilOpen());
    EXPECT_EQ(debugMessages().size(), 2u);
}
