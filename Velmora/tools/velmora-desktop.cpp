// Sends requests to a running program's simulated desktop and prints the answers.
//
//   velmora-desktop load tests/fixtures/desktop/desktop.json       (changes only what it names)
//   velmora-desktop send tests/fixtures/desktop/zoom-meeting-window.json   (an event kept in a file)
//   velmora-desktop activate com.apple.Safari
//   velmora-desktop advance 130                  (moves the clock on, firing what falls due)
//   velmora-desktop microphone on us.zoom.xos    (or off)
//   velmora-desktop state
//   velmora-desktop '{"event": "focus", "ref": "chat.composer"}'
//   echo '{"query": "state"}' | velmora-desktop -
//
// The socket is $VELMORA_CONTROL_SOCKET or the program's default; --socket names another.
// Exits with 1 when any answer is not ok, 2 when the program cannot be reached.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/sim/SimulatedControlChannel.h"

namespace {

QByteArray request(const QStringList& args) {
    const auto& verb = args[0];
    QJsonObject o;
    if (verb == "state") {
        o["query"] = "state";
    } else if (verb == "load" && args.size() > 1) {
        o = {{"event", "load"}, {"path", QFileInfo(args[1]).absoluteFilePath()}};
    } else if (verb == "send" && args.size() > 1) {
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const auto doc = QJsonDocument::fromJson(file.readAll());
        if (!doc.isObject()) return {};
        o = doc.object();
    } else if (verb == "activate" && args.size() > 1) {
        o = {{"event", "activate"}, {"bundleIdentifier", args[1]}};
    } else if (verb == "advance" && args.size() > 1) {
        o = {{"event", "clock"}, {"advance", args[1].toDouble()}};
    } else if (verb == "microphone" && args.size() > 2 && (args[1] == "on" || args[1] == "off")) {
        o = {{"event", "microphone"}, {"on", args[1] == "on"}, {"bundleIdentifier", args[2]}};
    } else {
        return args.join(' ').toUtf8();
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto args = app.arguments().mid(1);
    std::string socketPath = velmora::platform::sim::SimulatedControlChannel::defaultSocketPath();
    if (args.size() >= 2 && args[0] == "--socket") {
        socketPath = args[1].toStdString();
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::cerr << "usage: velmora-desktop [--socket PATH] (state | load FILE | send FILE | activate BUNDLE_ID | advance SECONDS | microphone on|off BUNDLE_ID | JSON | -)\n";
        return 2;
    }
    std::vector<QByteArray> lines;
    if (args[0] == "-") {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty()) lines.emplace_back(QByteArray::fromStdString(line));
        }
    } else {
        auto line = request(args);
        if (line.isEmpty()) {
            std::cerr << "cannot read a JSON object from " << args.value(1).toStdString() << "\n";
            return 2;
        }
        lines.push_back(line);
    }

    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath));
    if (!socket.waitForConnected(5000)) {
        std::cerr << "cannot reach " << socketPath << ": " << socket.errorString().toStdString() << "\n";
        return 2;
    }
    // Whoever made the folder first could have put their own program there:
    // the requests (a sign-in's password among them) go only to the user's own.
    if (!velmora::platform::sim::SimulatedControlChannel::peerIsUser(int(socket.socketDescriptor()), ::getuid())) {
        std::cerr << "the program at " << socketPath << " runs as another user: nothing sent\n";
        return 2;
    }
    int status = 0;
    for (auto line : lines) {
        socket.write(line.trimmed() + "\n");
        socket.flush();
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(30000)) {
                std::cerr << "no answer\n";
                return 2;
            }
        }
        const auto answer = socket.readLine().trimmed();
        std::cout << answer.toStdString() << "\n";
        if (!QJsonDocument::fromJson(answer).object()["ok"].toBool()) status = 1;
    }
    return status;
}
