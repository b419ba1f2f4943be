// The browser extension's server: one tab report from the front browser window
// (a new connection, the window matched once and then cached, a record made
// frontmost), and the look-up of the process behind a loopback connection that
// identifies a WebSocket's browser (the /proc form the program uses here).
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include "Platform/LocalConnections.h"
#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedScenario.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/ExtensionClient.h"
#include "support/TempDir.h"

namespace {

int argc = 1;
char name[] = "bench_extension_server";
char* argv[] = {name, nullptr};
QCoreApplication* app = new QCoreApplication(argc, argv);

struct Server {
    Server() {
        velmora::VelmoraDefaults::setShared(std::make_shared<velmora::platform::UserDefaults>(defaults.path() / "d.ini"));
        zudevoz::BrowserRegister::setUsageRecorder([](velmora::telemetry::Command, const std::map<std::string, std::string>&) {});
        (void)velmora::platform::sim::SimulatedScenario::shared().loadFile(std::filesystem::path(VELMORA_FIXTURES_DIR) / "desktop" /
                                                                          "extension.json");
        zudevoz::TolvaneServer::setSharedPort(0);
        zudevoz::TolvaneServer::start();
        port = zudevoz::TolvaneServer::shared().port();
    }
    velmora::test::TempDir defaults;
    quint16 port = 0;
};

Server& server() {
    static auto* s = new Server;
    return *s;
}

void BM_TabReportFromTheFrontWindow(benchmark::State& state) {
    const auto port = server().port;
    const auto body = velmora::JSON::parse(R"({"extensionId": "ext-1", "windowTitle": "Release notes – Velmora", "windowId": "1187",
        "url": "https://velmora.example.com/releases", "title": "Release notes", "tabId": "tab-1", "captureLatencyMs": 120})");
    velmora::test::ExtensionClient extension(port);
    for (auto _ : state) {
        const auto answer = extension.post("/api/v1/tab", body);
        if (answer.status != 202) state.SkipWithError("tab report refused");
    }
    zudevoz::DORManager::waitUntilIdle();
}
BENCHMARK(BM_TabReportFromTheFrontWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ProcessBehindALoopbackConnection(benchmark::State& state) {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost, 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    client.waitForConnected(5000);
    listener.waitForNewConnection(5000);
    auto connections = velmora::platform::LocalConnections::shared();
    std::size_t found = 0;
    for (auto _ : state) found += connections->clientCommands(listener.serverPort(), client.localPort()).size();
    if (found != state.iterations()) state.SkipWithError("the connection's process was not found");
}
BENCHMARK(BM_ProcessBehindALoopbackConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
