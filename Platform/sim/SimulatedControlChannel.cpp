#include "Platform/sim/SimulatedControlChannel.h"

#include "Platform/Clock.h"
#include "Platform/sim/SimulatedUserNotifications.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace velmora::platform::sim {

namespace {

// Requests are small; a line longer than this is not one.
constexpr qsizetype maxLine = 4 * 1024 * 1024;
// Answers a client has not read yet; past this it is not reading them.
constexpr qsizetype maxUnread = 16 * 1024 * 1024;
// One wake-up reads at most this much, so a flood cannot hold the main thread.
constexpr qsizetype readChunk = 64 * 1024;
constexpr int chunksPerWakeUp = 16;

std::string lastError() { return std::strerror(errno); }

// The folder Qt falls back to (and the program uses) without a runtime
// folder, named without asking Qt, which warns about it on every call.
std::string namedRuntimeFolder() {
    const passwd* user = ::getpwuid(::getuid());
    return QDir::tempPath().toStdString() + "/runtime-" + (user && user->pw_name ? std::string(user->pw_name) : std::to_string(::getuid()));
}

std::string modeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", unsigned(mode & 07777));
    return text;
}

// A folder that may hold the user's sockets: the user's own, closed to others, no link.
std::optional<std::string> unusableFolder(const std::string& folder) {
    struct stat details {};
    if (::lstat(folder.c_str(), &details) != 0) return folder + ": " + lastError();
    if (!S_ISDIR(details.st_mode)) return folder + " is not a folder";
    if (details.st_uid != ::getuid()) return folder + " belongs to another user";
    if ((details.st_mode & 077) != 0) return folder + " is open to other users (" + modeText(details.st_mode) + ")";
    return std::nullopt;
}

// The private folder beside `named` that stands in for it: the first by name
// of the user's own "<named>-XXXXXX", so the program and the desktop tool
// agree on it; with `make`, a new one when there is none. Empty when none.
std::string standIn(const std::string& named, bool make) {
    const std::filesystem::path path(named);
    const std::string prefix = path.filename().string() + "-";
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
        struct stat details {};
        if (::lstat(it->path().c_str(), &details) == 0 && SimulatedControlChannel::isPrivateFolder(details, ::getuid()))
            found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end());
    if (!found.empty()) return found.front();
    if (!make) return {};
    std::string made = named + "-XXXXXX";
    if (!::mkdtemp(made.data())) return {};
    return made;
}

QByteArray answerLine(const QByteArray& line) {
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(line, &error);
    const auto answer = error.error == QJsonParseError::NoError && doc.isObject()
                            ? SimulatedControlChannel::handle(doc.object())
                            : QJsonObject{{"ok", false}, {"error", "not a JSON object"}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n";
}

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
    // The audio system adds its part when it is first made.
    (void)SimulatedAudioSystem::shared();
    std::map<std::string, std::function<QJsonValue()>> parts;
    {
        std::lock_guard guard(partsLock());
        parts = stateParts();
    }
    for (const auto& [key, part] : parts) out[QString::fromStdString(key)] = part();
    return out;
}

} // namespace

bool SimulatedControlChannel::isPrivateFolder(const struct stat& details, uid_t user) {
    return S_ISDIR(details.st_mode) && details.st_uid == user && (details.st_mode & 07777) == 0700;
}

std::string SimulatedControlChannel::fallbackRuntimeFolder(std::string* refused) {
    const std::string named = namedRuntimeFolder();
    if (::mkdir(named.c_str(), 0700) == 0) ::chmod(named.c_str(), 0700); // whatever the umask took away
    struct stat details {};
    // lstat: a link there is someone else's folder too.
    if (::lstat(named.c_str(), &details) != 0) {
        if (refused) *refused = named + ": " + lastError();
    } else if (isPrivateFolder(details, ::getuid())) {
        return named;
    } else if (refused) {
        *refused = named + (details.st_uid != ::getuid() ? " belongs to another user"
                                                         : std::string(" is not a private folder (") + modeText(details.st_mode) + ")");
    }
    return standIn(named, /*make=*/true);
}

std::string SimulatedControlChannel::channelFolder(const std::string& runtime, bool make, std::string* refused) {
    const std::string named = (std::filesystem::path(runtime) / ("velmora-" + std::to_string(::getuid()))).string();
    struct stat details {};
    if (::lstat(named.c_str(), &details) != 0 && errno == ENOENT) return named;
    const auto why = unusableFolder(named);
    if (!why) return named;
    if (refused) *refused = *why;
    const auto other = standIn(named, make);
    // Nothing to stand in for it yet: the name still says where the program was looked for.
    return other.empty() ? named : other;
}

bool SimulatedControlChannel::peerIsUser(int fd, uid_t user) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) && peer.uid == user;
}

namespace {

std::string socketPathIn(bool make, std::string* refused) {
    if (const char* given = std::getenv("VELMORA_CONTROL_SOCKET"); given && *given) return given;
    std::string runtime;
    if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given && *given) {
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    } else {
        // The program sets the variable to the folder it chose; without it
        // the tool looks where the program would have chosen.
        runtime = namedRuntimeFolder();
        struct stat details {};
        if (::lstat(runtime.c_str(), &details) == 0 && !SimulatedControlChannel::isPrivateFolder(details, ::getuid())) {
            if (auto other = standIn(runtime, false); !other.empty()) runtime = other;
        }
    }
    if (runtime.empty()) runtime = QDir::tempPath().toStdString();
    return (std::filesystem::path(SimulatedControlChannel::channelFolder(runtime, make, refused)) / "control").string();
}

} // namespace

std::string SimulatedControlChannel::defaultSocketPath() { return socketPathIn(false, nullptr); }

std::string SimulatedControlChannel::listeningSocketPath(std::string* refused) { return socketPathIn(true, refused); }

struct SimulatedControlChannel::Client {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    QByteArray in;
    QByteArray out;
    qsizetype sent = 0; // of `out`
    // Inside a request: a nested event loop must neither read ahead of its
    // answer nor free the client under it.
    bool answering = false;
    bool peerClosed = false;
    bool dead = false;

    ~Client() {
        readable.reset();
        writable.reset();
        if (fd >= 0) ::close(fd);
    }
};

SimulatedControlChannel::SimulatedControlChannel() = default;

std::expected<std::unique_ptr<SimulatedControlChannel>, std::string> SimulatedControlChannel::start(const std::string& socketPath) {
    const std::filesystem::path path(socketPath);
    if (auto ok = privateFolder(path.parent_path()); !ok) return std::unexpected(ok.error());
    const auto refused = [&](const std::string& why) { return std::unexpected("cannot listen on " + socketPath + ": " + why); };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty()) return refused("no path");
    if (socketPath.size() >= sizeof(address.sun_path)) return refused("the path is too long");
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

    // Something at the path: a running program's socket is left alone; one
    // that no program answers any more (its program did not exit) is replaced.
    struct stat existing {};
    if (::lstat(socketPath.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return refused("something other than a socket is there");
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (probe < 0) return refused(lastError());
        const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        const int error = errno;
        ::close(probe);
        // A full backlog (EAGAIN) is a program that is there too.
        if (connected || error == EAGAIN) return refused("another program is running there");
        if (error != ECONNREFUSED) return refused(std::strerror(error));
        ::unlink(socketPath.c_str());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return refused(lastError());
    // Linux gives the socket file the mode of the socket itself: no moment
    // where it is open to others, whatever the umask.
    ::fchmod(fd, S_IRWXU);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        auto error = refused(lastError());
        ::close(fd);
        return error;
    }
    std::unique_ptr<SimulatedControlChannel> channel(new SimulatedControlChannel);
    channel->path_ = socketPath;
    channel->listener_ = fd; // from here on the channel removes the file, while it is still its own
    struct stat made {};
    if (::lstat(socketPath.c_str(), &made) == 0) channel->socketFile_ = {made.st_dev, made.st_ino};
    if (::chmod(socketPath.c_str(), S_IRWXU) != 0 || ::listen(fd, 50) != 0) return refused(lastError());
    auto* self = channel.get();
    self->accepting_ = new QSocketNotifier(fd, QSocketNotifier::Read, self);
    QObject::connect(self->accepting_, &QSocketNotifier::activated, self, [self] { self->acceptClients(); });
    return channel;
}

SimulatedControlChannel::~SimulatedControlChannel() {
    clients_.clear();
    delete accepting_;
    if (listener_ >= 0) {
        ::close(listener_);
        // Another program may have taken the path since (after this one's file was removed).
        struct stat now {};
        if (socketFile_ && ::lstat(path_.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) &&
            std::pair(now.st_dev, now.st_ino) == *socketFile_) {
            ::unlink(path_.c_str());
        }
    }
}

void SimulatedControlChannel::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors, say: the waiting connection would wake the
            // loop again at once, so listening pauses for a moment.
            report("controlChannelAccept", "cannot accept a control channel client: " + lastError());
            accepting_->setEnabled(false);
            QTimer::singleShot(1000, this, [this] { accepting_->setEnabled(true); });
            return;
        }
        auto client = std::make_unique<Client>();
        auto* c = client.get();
        c->fd = fd;
        c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        c->writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        c->writable->setEnabled(false);
        connect(c->readable.get(), &QSocketNotifier::activated, this, [this, c] { readFrom(*c); });
        connect(c->writable.get(), &QSocketNotifier::activated, this, [this, c] { flush(*c); });
        clients_.push_back(std::move(client));
    }
}

void SimulatedControlChannel::readFrom(Client& c) {
    if (c.dead || c.answering) return;
    for (int i = 0; i < chunksPerWakeUp; ++i) {
        const auto had = c.in.size();
        c.in.resize(had + readChunk);
        const auto n = ::recv(c.fd, c.in.data() + had, readChunk, 0);
        const int error = errno;
        c.in.resize(had + std::max<qsizetype>(n, 0));
        if (n == readChunk) continue;
        if (n > 0) break; // drained for now; the notifier tells when more comes
        if (n == 0) {
            c.peerClosed = true;
            break;
        }
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) break;
        drop(c, "controlChannelRead", std::string("cannot read from a control channel client: ") + std::strerror(error));
        return;
    }
    answerLines(c);
}

void SimulatedControlChannel::answerLines(Client& c) {
    const QPointer<SimulatedControlChannel> alive(this);
    c.answering = true;
    c.readable->setEnabled(false);
    qsizetype from = 0;
    for (qsizetype end; !c.dead && (end = c.in.indexOf('\n', from)) >= 0; from = end + 1) {
        auto answer = answerLine(c.in.mid(from, end - from));
        if (!alive) return; // a request ended the channel
        if (c.dead) break;
        c.out += answer;
        if (c.out.size() - c.sent > maxUnread) {
            drop(c, "controlChannelUnread", "dropped a control channel client that does not read its answers");
        }
    }
    c.answering = false;
    if (c.dead) return drop(c, nullptr, {});
    c.in.remove(0, from);
    if (c.in.size() > maxLine) {
        return drop(c, "controlChannelLongLine", "dropped a control channel client: a line of more than " +
                                                     std::to_string(maxLine) + " bytes without its end");
    }
    flush(c);
    if (!c.dead && !c.peerClosed) c.readable->setEnabled(true);
}

void SimulatedControlChannel::flush(Client& c) {
    if (c.dead) return;
    while (c.sent < c.out.size()) {
        const auto n = ::send(c.fd, c.out.constData() + c.sent, size_t(c.out.size() - c.sent), MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += n;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            c.writable->setEnabled(true);
            return;
        } else if (errno != EINTR) {
            // The client is gone (a broken pipe, a reset): its answers have no reader.
            return drop(c, nullptr, {});
        }
    }
    c.out.clear();
    c.sent = 0;
    c.writable->setEnabled(false);
    // A client that closed its end has its answers now; it is done.
    if (c.peerClosed && !c.answering) drop(c, nullptr, {});
}

void SimulatedControlChannel::drop(Client& c, const char* key, const std::string& why) {
    if (!c.dead) {
        if (key) report(key, why);
        c.dead = true;
        c.readable->setEnabled(false);
        c.writable->setEnabled(false);
        ::close(c.fd);
        c.fd = -1;
    }
    // Freed from the event loop, not from under its own notifier.
    if (!sweepQueued_) {
        sweepQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { sweep(); }, Qt::QueuedConnection);
    }
}

void SimulatedControlChannel::sweep() {
    sweepQueued_ = false;
    std::erase_if(clients_, [](const auto& c) { return c->dead && !c->answering; });
}

void SimulatedControlChannel::report(const char* key, const std::string& message) const {
    if (problems_) {
        problems_(key, message);
    } else {
        qWarning("%s: %s", key, message.c_str());
    }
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
