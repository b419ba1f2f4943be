// The backend of the `local` stack for trying the program on this machine:
// serves the ports that resources/config.yaml names until it is stopped, with
// the Learn checklist of tests/fixtures/learn and a short stand-in video for
// every permission's onboarding video. A port of 0 takes a free one; the
// first line printed names the ports in use. With --uploads, each upload the
// backend accepts adds a line to that file (its route, its ids, an event
// batch's event names), so capture can be watched reaching it. With --state,
// what it receives (meetings, threads, renames, sign-ins, ...) is kept in that
// SQLite file and served again by the next start on it; without, it is
// forgotten when it stops. A new file starts from the seed; one that cannot
// be read is set aside beside itself, and said so.
//
//   velmora-fake-backend            # ports 8765 (backend), 8766 (identity provider), 8767 (analytics), 8768 (Google)
//   velmora-fake-backend --config resources/config.yaml --uploads build/run/uploads.log --state build/run/stack.sqlite3
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QDateTime>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <QTemporaryDir>

#include "Velmora/ui/controls/VideoFixture.h"
#include "support/LocalStack.h"
#include "support/TutorialBackend.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

quint16 portOf(const std::string& url) {
    const auto colon = url.rfind(':');
    if (colon == std::string::npos) return 0;
    return static_cast<quint16>(std::stoi(url.substr(colon + 1)));
}

const char* routeName(velmora::test::UploadBackend::Route route) {
    using Route = velmora::test::UploadBackend::Route;
    switch (route) {
    case Route::blob: return "blob";
    case Route::snapshot: return "snapshot";
    case Route::event: return "event batch";
    case Route::moment: return "moment";
    case Route::transcription: return "transcription";
    }
    return "upload";
}

// One line per accepted upload: when, what, its ids, and an event batch's event names.
struct UploadsLog {
    std::mutex lock;
    std::ofstream out;

    void add(const velmora::test::UploadBackend::Received& r) {
        std::string line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + " " + routeName(r.route);
        for (const auto& id : r.ids) line += " " + id;
        if (r.route == velmora::test::UploadBackend::Route::event) {
            line += ":";
            for (std::size_t i = 0; i < r.json["events"].count(); ++i) line += " " + r.json["events"][i]["name"].stringValue();
        }
        std::lock_guard guard(lock);
        out << line << std::endl;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string config = "resources/config.yaml";
    std::string uploadsLog;
    std::string stateFile;
    const auto args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--config") config = args[i + 1].toStdString();
        if (args[i] == "--uploads") uploadsLog = args[i + 1].toStdString();
        if (args[i] == "--state") stateFile = args[i + 1].toStdString();
    }

    velmora::test::LocalStack::Ports ports{8765, 8766, 8767, 8768};
    std::string clientId = "velmora-local-client";
    try {
        const YAML::Node root = YAML::LoadFile(config);
        const auto stacks = root["stacks"];
        ports.backend = portOf(stacks["local"]["api"].as<std::string>());
        ports.identityProvider = portOf(stacks["auth0"]["domain"].as<std::string>());
        ports.analytics = portOf(root["mixpanel"]["api"].as<std::string>());
        clientId = stacks["auth0"]["client_id"].as<std::string>();
        // Google's pages are served where the program is told to find them
        // (anywhere when it is not told).
        ports.google = 0;
        const auto gcal = root["gcal_sync"];
        if (gcal && gcal["authorization_endpoint"]) {
            ports.google = portOf(gcal["authorization_endpoint"].as<std::string>());
            if (gcal["client_id"].as<std::string>("") != velmora::test::FakeGoogle::clientId) {
                std::cerr << "velmora-fake-backend: gcal_sync's client_id is not " << velmora::test::FakeGoogle::clientId
                          << ": adding a calendar will be refused\n";
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "velmora-fake-backend: using the default ports (" << config << ": " << e.what() << ")\n";
    }

    velmora::test::LocalStack stack(ports, clientId, stateFile);
    if (!stack.stateNotice().empty()) std::cerr << "velmora-fake-backend: " << stack.stateNotice() << "\n";
    if (!stack.listening()) {
        std::cerr << "velmora-fake-backend: a port of " << ports.backend << ", " << ports.identityProvider << ", "
                  << ports.analytics << ", " << ports.google << " is taken\n";
        return 1;
    }
    // The Learn page's checklist and the walkthrough's videos, as the backend and its video host serve them.
    velmora::test::TutorialBackend learn(stack.backend);
    if (stack.state()) learn.keepIn(*stack.state());
    QTemporaryDir scratch;
    const auto video = std::filesystem::path(scratch.path().toStdString()) / "onboarding.mp4";
    if (scratch.isValid() && velmora::test::writeTestVideo(video, 274, 160, 30)) {
        QFile file(QString::fromStdString(video.string()));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        for (const char* name : {"accessibility", "screen_recording", "full_disk_access", "microphone", "browser"}) learn.setVideo(name, bytes);
    } else {
        std::cerr << "velmora-fake-backend: no onboarding video could be made; the walkthrough's videos answer 404\n";
    }
    // Runs for hours: keep no record of the requests answered.
    for (auto* server : {&stack.backend, &stack.identityServer, &stack.analytics, &stack.googleServer}) server->setRecordRequests(false);
    stack.uploads.setRecording(false);
    if (!uploadsLog.empty()) {
        // Kept by the watcher itself: an upload may still arrive while the stack goes.
        auto log = std::make_shared<UploadsLog>();
        log->out.open(uploadsLog, std::ios::app);
        if (!log->out) std::cerr << "velmora-fake-backend: cannot write " << uploadsLog << "\n";
        stack.uploads.watch([log](const velmora::test::UploadBackend::Received& r) { log->add(r); });
    }
    std::cout << "fake backend on 127.0.0.1:" << stack.backend.port() << ", identity provider on 127.0.0.1:"
              << stack.identityServer.port() << ", analytics on 127.0.0.1:" << stack.analytics.port() << ", Google on 127.0.0.1:"
              << stack.googleServer.port() << std::endl;

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
