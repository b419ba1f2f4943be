// The backend of the `local` stack for trying the program on this machine:
// serves the ports that resources/config.yaml names until it is stopped.
//
//   velmora-fake-backend            # ports 8765 (backend), 8766 (identity provider), 8767 (analytics)
//   velmora-fake-backend --config resources/config.yaml
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include "support/LocalStack.h"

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string config = "resources/config.yaml";
    const auto args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--config") config = args[i + 1].toStdString();
    }

    velmora::test::LocalStack::Ports ports{8765, 8766, 8767};
    std::string clientId = "velmora-local-client";
    try {
        const YAML::Node root = YAML::LoadFile(config);
        const auto stacks = root["stacks"];
        ports.backend = portOf(stacks["local"]["api"].as<std::string>());
        ports.identityProvider = portOf(stacks["auth0"]["domain"].as<std::string>());
        ports.analytics = portOf(root["mixpanel"]["api"].as<std::string>());
        clientId = stacks["auth0"]["client_id"].as<std::string>();
    } catch (const std::exception& e) {
        std::cerr << "velmora-fake-backend: using the default ports (" << config << ": " << e.what() << ")\n";
    }

    velmora::test::LocalStack stack(ports, clientId);
    if (!stack.listening()) {
        std::cerr << "velmora-fake-backend: a port of " << ports.backend << ", " << ports.identityProvider << ", "
                  << ports.analytics << " is taken\n";
        return 1;
    }
    // Runs for hours: keep no record of the requests answered.
    for (auto* server : {&stack.backend, &stack.identityServer, &stack.analytics}) server->setRecordRequests(false);
    stack.uploads.setRecording(false);
    std::cout << "fake backend on 127.0.0.1:" << ports.backend << ", identity provider on 127.0.0.1:" << ports.identityProvider
              << ", analytics on 127.0.0.1:" << ports.analytics << std::endl;

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    return app.exec();
}
