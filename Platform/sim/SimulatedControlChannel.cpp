#include "Platform/sim/SimulatedControlChannel.h"

#include "Platform/Clock.h"
#include "Platform/sim/SimulatedUserNotifications.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace velmora::platform::sim {

namespace {

// Requests are small; a line longer than this is not one.
constexpr qint64 maxLine = 4 * 1024 * 1024;

std::expected<void, std::string> privateFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
        ::chmod(dir.c_str(), 0700);
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::unexpected(dir.string() + " is not a folder");
    if (st.st_uid != ::getuid()) return std::unexpected(dir.string() + " belongs to another user");
    if ((st.st_mode & 077) != 0) return std::unexpected(dir.string() + " is open to other users");
    return {};
}

std::mutex& partsLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<std::string, std::function<QJsonValue()>>& stateParts() {
    static auto* parts = new std::map<std::string, std::function<QJsonValue()>>;
    return *parts;
}

QJsonObject state() {
    auto workspace = Workspace::shared();
    QJsonObject out{{"ok", true}};
    if (auto front = workspace->frontmostApplication(); front && front->bundleIdentifier) {
        out["frontmost"] = QString::fromStdString(*front->bundleIdentifier);
    }
    QJsonArray apps;
    for (const auto& a : workspace->runningApplications()) {
        apps.append(QJsonObject{{"bundleIdentifier", a.bundleIdentifier ? QJsonValue(QString::fromStdString(*a.bundleIdentifier)) : QJsonValue()},
                                {"pid", a.processIdentifier},
                                {"name", QString::fromStdString(a.localizedName)},
                                {"active", a.active}});
    }
    out["applications"] = apps;
    QJsonArray windows;
    for (const auto& w : WindowServer::shared()->windowList(WindowServer::ListOption::all).value_or(std::vector<WindowInfo>{})) {
        windows.append(QJsonObject{{"number", qint64(w.number)}, {"pid", w.ownerPID}, {"title", QString::fromStdString(w.title)}});
    }
    out["windows"] = windows;
    if (auto simulated = std::dynamic_pointer_cast<SimulatedWorkspace>(workspace)) {
        // What the program handed to the default browser, oldest first: a
        // person can visit a page there (a sign-in's consent, say) by hand.
        QJsonArray opened;
        for (const auto& o : simulated->opened()) {
            if (!o.application) opened.append(QString::fromStdString(o.url));
        }
        out["openedURLs"] = opened;
    }
    out["clock"] = Clock::shared()->now().toString(Qt::ISODateWithMs);
    if (auto notifications = std::dynamic_pointer_cast<SimulatedUserNotifications>(UserNotifications::shared())) {
        QJsonArray shown;
        for (const auto& n : notifications->delivered()) {
            shown.append(QJsonObject{{"identifier", QString::fromStdString(n.identifier)},
                                     {"category", QString::fromStdString(n.content.categoryIdentifier)},
                                     {"title", QString::fromStdString(n.content.title)}});
        }
        out["notifications"] = shown;
    }
    std::map<std::string, std::function<QJsonValue()>> parts;
    {
        std::lock_guard guard(partsLock());
        parts = stateParts();
    }
    for (const auto& [key, part] : parts) out[QString::fromStdString(key)] = part();
    return out;
}

} // namespace

std::string SimulatedControlChannel::defaultSocketPath() {
    if (const char* given = std::getenv("VELMORA_CONTROL_SOCKET"); given && *given) return given;
    auto runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    if (runtime.empty()) runtime = QDir::tempPath().toStdString();
    return (std::filesystem::path(runtime) / ("velmora-" + std::to_string(::getuid())) / "control").string();
}

std::expected<std::unique_ptr<SimulatedControlChannel>, std::string> SimulatedControlChannel::start(const std::string& socketPath) {
    const std::filesystem::path path(socketPath);
    if (auto ok = privateFolder(path.parent_path()); !ok) return std::unexpected(ok.error());
    std::unique_ptr<SimulatedControlChannel> channel(new SimulatedControlChannel);
    channel->path_ = socketPath;
    channel->server_ = new QLocalServer(channel.get());
    channel->server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(QString::fromStdString(socketPath));
    if (!channel->server_->listen(QString::fromStdString(socketPath))) {
        return std::unexpected("cannot listen on " + socketPath + ": " + channel->server_->errorString().toStdString());
    }
    auto* server = channel->server_;
    QObject::connect(server, &QLocalServer::newConnection, channel.get(), [server] {
        while (auto* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                while (socket->canReadLine()) {
                    // Bounded by what has arrived: readLine(n) reserves n bytes up front.
                    const auto line = socket->readLine(std::min(maxLine, socket->bytesAvailable() + 1));
                    QJsonParseError error{};
                    const auto doc = QJsonDocument::fromJson(line, &error);
                    const auto answer = error.error == QJsonParseError::NoError && doc.isObject()
                                            ? handle(doc.object())
                                            : QJsonObject{{"ok", false}, {"error", "not a JSON object"}};
                    socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n");
                }
                if (socket->bytesAvailable() > maxLine) socket->abort();
            });
        }
    });
    return channel;
}

SimulatedControlChannel::~SimulatedControlChannel() {
    if (server_) server_->close();
}

void SimulatedControlChannel::addStatePart(const std::string& key, std::function<QJsonValue()> part) {
    std::lock_guard guard(partsLock());
    stateParts()[key] = std::move(part);
}

QJsonObject SimulatedControlChannel::handle(const QJsonObject& request) {
    if (request["query"].toString() == "state") return state();
    if (!request.contains("event")) return {{"ok", false}, {"error", "expected an \"event\" or a \"query\""}};
    const auto result = SimulatedScenario::shared().apply(request);
    if (!result) return {{"ok", false}, {"error", QString::fromStdString(result.error())}};
    return {{"ok", true}};
}

} // namespace velmora::platform::sim
