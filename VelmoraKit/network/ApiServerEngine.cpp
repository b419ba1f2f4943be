#include "VelmoraKit/network/ApiServerEngine.h"
#include "VelmoraKit/network/TlsThreadState.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <vector>

#include "VelmoraKit/network/RequestGate.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/OutsideText.h"

namespace velmora {

namespace api_server {
namespace {

constexpr FileId logFile{"VelmoraKit/ApiServer"};

using Status = QHttpServerResponder::StatusCode;

// Every connection carries one request: the gate in front judges each
// request before the server reads it, so a connection is not kept for more.
void answerStatus(QHttpServerResponder& responder, Status status) {
    responder.write({{"Connection", "close"}}, status);
}

QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v.trimmed();
    }
    return {};
}

int headerCount(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    int count = 0;
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) ++count;
    }
    return count;
}

bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name) {
    return headerCount(headers, name) > 0;
}

// The Host must be this server by its loopback name; anything else is a
// request that a browser was tricked into sending (DNS rebinding).
bool hostIsThisServer(const QByteArray& host, quint16 port) {
    const QByteArray p = ":" + QByteArray::number(port);
    return host == "127.0.0.1" + p || host.compare("localhost" + p, Qt::CaseInsensitive) == 0;
}

// Browser extensions may talk to us; web pages may not.
bool originAllowed(const std::optional<QByteArray>& origin) {
    if (!origin) return true;
    for (const char* scheme : {"chrome-extension://", "moz-extension://", "safari-web-extension://", "safari-extension://"}) {
        if (origin->startsWith(scheme)) return true;
    }
    return false;
}

} // namespace
} // namespace api_server

class QtApiServerEngine final : public ApiServerEngine {
public:
    using HttpMethod = ApiServer::HttpMethod;
    using ApiResult = ApiServer::ApiResult;
    using JsonHandler = ApiServer::JsonHandler;
    using RequestHandler = ApiServer::RequestHandler;
    using SessionAction = ApiServer::SessionAction;
    using ConnectionLimits = ApiServer::ConnectionLimits;

    explicit QtApiServerEngine(const std::string& serverName);
    ~QtApiServerEngine() override;

    std::expected<std::uint16_t, std::string> listen(std::uint16_t port) override;
    std::uint16_t boundPort() const override { return boundPortValue.load(); }
    void setMaxBodySize(qint64 bytes) override { maxBodySize = bytes; }
    void setConnectionLimits(const ConnectionLimits& limits) override;
    void route(HttpMethod method, const std::string& path, Route handler) override {
        std::lock_guard guard(lock);
        routes[{method, path}] = std::move(handler);
    }
    void webSocket(const std::string& path, SessionAction connected, SessionAction disconnected) override {
        std::lock_guard guard(lock);
        sockets[path] = {std::move(connected), std::move(disconnected)};
    }

    std::string name;
    std::mutex lock;
    std::map<std::pair<HttpMethod, std::string>, Route> routes;
    std::map<std::string, std::pair<SessionAction, SessionAction>> sockets;
    std::atomic<qint64> maxBodySize{ApiServer::defaultMaxBodySize};
    std::atomic<qint64> headerTimeoutMs{ConnectionLimits{}.headerTimeout.count()};
    std::atomic<qint64> idleTimeoutMs{ConnectionLimits{}.idleTimeout.count()};
    std::atomic<int> maxWaitingConnections{ConnectionLimits{}.maxWaitingConnections};
    std::atomic<int> maxWebSocketSessions{ConnectionLimits{}.maxWebSocketSessions};
    std::atomic<qint64> webSocketIdleMs{ConnectionLimits{}.webSocketIdleTimeout.count()};
    std::atomic<qint64> maxWaitingBytes{ConnectionLimits{}.maxWaitingBytes};
    std::atomic<quint16> boundPortValue{0};

    QThread thread;
    QObject* anchor = nullptr;
    QAbstractHttpServer* server = nullptr; // server thread
    QTcpServer* tcp = nullptr;             // server thread

    // Open WebSocket sessions; server thread only.
    struct Session {
        QWebSocket* socket;
        std::chrono::steady_clock::time_point heard;
        bool pinged = false;
    };
    std::vector<Session> sessions;
    QTimer* idleCheck = nullptr; // server thread

    std::optional<api_server::Status> refusal(const QList<QPair<QByteArray, QByteArray>>& headers, qint64 bodySize) const {
        // A second Host or Origin would be judged by whichever one a reader takes.
        if (api_server::headerCount(headers, "host") > 1 || api_server::headerCount(headers, "origin") > 1) return api_server::Status::BadRequest;
        if (!api_server::hostIsThisServer(api_server::headerValue(headers, "host"), boundPortValue.load())) return api_server::Status::Forbidden;
        const std::optional<QByteArray> origin =
            api_server::hasHeader(headers, "origin") ? std::optional<QByteArray>(api_server::headerValue(headers, "origin")) : std::nullopt;
        if (!api_server::originAllowed(origin)) return api_server::Status::Forbidden;
        const QByteArray length = api_server::headerValue(headers, "content-length");
        if (bodySize > maxBodySize.load() || (!length.isEmpty() && length.toLongLong() > maxBodySize.load())) {
            return api_server::Status::PayloadTooLarge;
        }
        return std::nullopt;
    }

    void answer(QHttpServerResponder& responder, const std::string& path, const ApiResult& result) const {
        struct Visit {
            const QtApiServerEngine& self;
            QHttpServerResponder& responder;
            const std::string& path;
            void operator()(const ApiResult::Success& s) const {
                auto bytes = s.value.rawData();
                if (!bytes) {
                    api_server::answerStatus(responder, api_server::Status::InternalServerError);
                    return;
                }
                responder.write(*bytes, {{"Content-Type", "application/json"}, {"Connection", "close"}}, api_server::Status::Ok);
            }
            void operator()(const ApiResult::Failure& f) const {
                if (f.notAuthenticated) {
                    api_server::answerStatus(responder, api_server::Status::Unauthorized);
                    return;
                }
                Log::error("cloudError", [&] { return self.name + " " + path + " failed: " + f.description; }, api_server::logFile);
                writeJson(JSON::makeDictionary({{"error", JSON(f.description)}}), api_server::Status::BadRequest);
            }
            void operator()(const ApiResult::FailureCodeAndMessage& f) const {
                Log::error(f.second, [&] { return self.name + " " + path + " failed: " + f.first; }, api_server::logFile);
                writeJson(JSON::makeDictionary({{"error", JSON(f.first)}, {"errorCode", JSON(f.second)}}), api_server::Status::BadRequest);
            }
            void operator()(const ApiResult::Redirect& r) const {
                responder.write({{"Location", r.url.toEncoded()}, {"Connection", "close"}}, api_server::Status::MovedPermanently);
            }
            void operator()(const ApiResult::Accepted&) const { api_server::answerStatus(responder, api_server::Status::Accepted); }
            void writeJson(const JSON& body, api_server::Status status) const {
                responder.write(body.rawData().value_or(QByteArray("{}")),
                                {{"Content-Type", "application/json"}, {"Connection", "close"}}, status);
            }
        };
        std::visit(Visit{*this, responder, path}, result.value());
    }

    void acceptWebSockets();
    void makeServer();

    RequestGate::Limits gateLimits() const {
        RequestGate::Limits limits;
        limits.headerTimeout = std::chrono::milliseconds(headerTimeoutMs.load());
        limits.idleTimeout = std::chrono::milliseconds(idleTimeoutMs.load());
        limits.maxWaitingConnections = maxWaitingConnections.load();
        limits.maxBodySize = maxBodySize.load();
        limits.maxWaitingBytes = maxWaitingBytes.load();
        return limits;
    }

    void admitSession(QWebSocket* socket);
    void heard(QWebSocket* socket);
    void forget(QWebSocket* socket);
    void checkIdleSessions();

    void logRefusal(int status, const QByteArray& path) const {
        Log::warn("localServerRefused", [&] {
            return name + ": refused " + outsideText(path.toStdString()) + " (" + std::to_string(status) + ")";
        }, api_server::logFile);
    }
};

namespace api_server {
namespace {

class Server final : public QAbstractHttpServer {
public:
    explicit Server(QtApiServerEngine* impl) : impl_(impl) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // Qt upgrades a WebSocket request only when this returns true having
        // written nothing; a refusal returns false and is answered below.
        if (isUpgrade(request)) return !upgradeRefusal(request);
        respond(request, socket);
        // Anything sent after the request is not read; the connection ends
        // once the answer is out.
        (void)socket->skip(socket->bytesAvailable());
        socket->disconnectFromHost();
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        const auto refused = isUpgrade(request) ? upgradeRefusal(request) : std::nullopt;
        auto responder = makeResponder(request, socket);
        answerStatus(responder, refused.value_or(Status::NotFound));
    }

private:
    void respond(const QHttpServerRequest& request, QTcpSocket* socket) {
        auto responder = makeResponder(request, socket);
        if (auto refused = impl_->refusal(request.headers(), request.body().size())) {
            impl_->logRefusal(static_cast<int>(*refused), request.url().path().toUtf8());
            answerStatus(responder, *refused);
            return;
        }
        std::optional<ApiServer::HttpMethod> method;
        if (request.method() == QHttpServerRequest::Method::Post) method = ApiServer::HttpMethod::POST;
        if (request.method() == QHttpServerRequest::Method::Get) method = ApiServer::HttpMethod::GET;
        const std::string path = request.url().path().toStdString();
        std::optional<QtApiServerEngine::Route> route;
        if (method) {
            std::lock_guard guard(impl_->lock);
            if (auto it = impl_->routes.find({*method, path}); it != impl_->routes.end()) route = it->second;
        }
        if (!route) {
            answerStatus(responder, Status::NotFound);
            return;
        }
        if (auto* raw = std::get_if<ApiServer::RequestHandler>(&*route)) {
            impl_->answer(responder, path, (*raw)(ApiServer::Request{request.url(), request.headers(), request.body()}));
            return;
        }
        const QByteArray body = request.body();
        auto parsed = JSON::fromData(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        if (!parsed || (parsed->type() != JSON::Type::dictionary && parsed->type() != JSON::Type::array)) {
            Log::logText(Log::Level::ERROR, impl_->name + " " + path + ": could not parse data for " + path, logFile);
            answerStatus(responder, Status::BadRequest);
            return;
        }
        JSON input = *parsed;
        // The connection's port, never one the body names: a client must not
        // pass itself off as another process.
        if (parsed->type() == JSON::Type::dictionary) input.set({"remotePort"}, JSON(static_cast<int>(socket->peerPort())));
        impl_->answer(responder, path, std::get<ApiServer::JsonHandler>(*route)(input));
    }

    static bool isUpgrade(const QHttpServerRequest& request) {
        return headerValue(request.headers(), "upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
    }

    std::optional<Status> upgradeRefusal(const QHttpServerRequest& request) const {
        if (auto refused = impl_->refusal(request.headers(), 0)) return refused;
        std::lock_guard guard(impl_->lock);
        if (!impl_->sockets.contains(request.url().path().toStdString())) return Status::NotFound;
        return std::nullopt;
    }

    QtApiServerEngine* impl_;
};

} // namespace
} // namespace api_server

void QtApiServerEngine::acceptWebSockets() {
    while (server->hasPendingWebSocketConnections()) {
        QWebSocket* socket = server->nextPendingWebSocketConnection().release();
        socket->setParent(server);
        const QNetworkRequest request = socket->request();
        QList<QPair<QByteArray, QByteArray>> headers;
        for (const QByteArray& name : request.rawHeaderList()) headers.append({name, request.rawHeader(name)});
        if (!api_server::hasHeader(headers, "origin") && !socket->origin().isEmpty()) headers.append({"Origin", socket->origin().toUtf8()});
        std::optional<std::pair<SessionAction, SessionAction>> actions;
        {
            std::lock_guard guard(lock);
            if (auto it = sockets.find(socket->requestUrl().path().toStdString()); it != sockets.end()) actions = it->second;
        }
        if (!actions || refusal(headers, 0)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket, gone = actions->second] {
            forget(socket);
            if (gone) gone(socket);
            socket->deleteLater();
        });
        admitSession(socket);
        if (actions->first) actions->first(socket);
    }
}

namespace api_server {
namespace {

// The connection under a session: Qt keeps it inside the QWebSocket; the
// gate made it, so it is found there too by its ports.
QTcpSocket* connectionOf(QWebSocket* socket, QObject* gate) {
    if (auto* own = socket->findChild<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) return own;
    if (!gate) return nullptr;
    for (auto* candidate : gate->findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (candidate->peerPort() == socket->peerPort() && candidate->localPort() == socket->localPort()) return candidate;
    }
    return nullptr;
}

} // namespace
} // namespace api_server

void QtApiServerEngine::admitSession(QWebSocket* socket) {
    socket->setMaxAllowedIncomingFrameSize(ApiServer::maxWebSocketFrame);
    socket->setMaxAllowedIncomingMessageSize(ApiServer::maxWebSocketMessage);
    // Read in small steps, so that what one step makes us answer is small too.
    socket->setReadBufferSize(ApiServer::maxWebSocketFrame);
    const int cap = std::max(1, maxWebSocketSessions.load());
    while (static_cast<int>(sessions.size()) >= cap) {
        auto quietest = std::min_element(sessions.begin(), sessions.end(),
                                         [](const Session& a, const Session& b) { return a.heard < b.heard; });
        QWebSocket* old = quietest->socket;
        sessions.erase(quietest);
        Log::warn("webSocketSessionPushedOut", [&] { return name + ": too many WebSocket sessions, closing the quietest"; }, api_server::logFile);
        old->abort();
    }
    sessions.push_back({socket, std::chrono::steady_clock::now(), false});
    if (QTcpSocket* connection = api_server::connectionOf(socket, tcp)) {
        QObject::connect(connection, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            heard(socket);
            // Pings are answered as they are read; a client that never reads
            // the answers would make them pile up here.
            if (connection->bytesToWrite() > ApiServer::maxWebSocketBacklog) {
                Log::warn("webSocketBacklog", [&] { return name + ": a WebSocket client reads nothing, closing it"; }, api_server::logFile);
                forget(socket);
                socket->abort();
            }
        });
    }
    QObject::connect(socket, &QWebSocket::pong, socket, [this, socket] { heard(socket); });
    QObject::connect(socket, &QWebSocket::textFrameReceived, socket, [this, socket] { heard(socket); });
    QObject::connect(socket, &QWebSocket::binaryFrameReceived, socket, [this, socket] { heard(socket); });
    if (!idleCheck) {
        idleCheck = new QTimer(server);
        QObject::connect(idleCheck, &QTimer::timeout, idleCheck, [this] { checkIdleSessions(); });
    }
    const auto period = std::chrono::milliseconds(std::max<qint64>(50, webSocketIdleMs.load() / 8));
    if (!idleCheck->isActive() || idleCheck->intervalAsDuration() != period) idleCheck->start(period);
}

void QtApiServerEngine::heard(QWebSocket* socket) {
    for (auto& s : sessions) {
        if (s.socket != socket) continue;
        s.heard = std::chrono::steady_clock::now();
        s.pinged = false;
        return;
    }
}

void QtApiServerEngine::forget(QWebSocket* socket) {
    std::erase_if(sessions, [socket](const Session& s) { return s.socket == socket; });
    if (sessions.empty() && idleCheck) idleCheck->stop();
}

void QtApiServerEngine::checkIdleSessions() {
    const auto now = std::chrono::steady_clock::now();
    const auto idle = std::chrono::milliseconds(webSocketIdleMs.load());
    std::vector<QWebSocket*> silent;
    for (auto& s : sessions) {
        if (now - s.heard >= idle) {
            silent.push_back(s.socket);
        } else if (!s.pinged && now - s.heard >= idle / 2) {
            s.pinged = true;
            s.socket->ping();
        }
    }
    for (QWebSocket* socket : silent) {
        forget(socket);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
        socket->abort();
    }
}

QtApiServerEngine::QtApiServerEngine(const std::string& serverName) : name(serverName) {
    thread.setObjectName(QString::fromStdString("ApiServer." + name));
    anchor = new QObject;
    anchor->moveToThread(&thread);
    network::releaseTlsStateWhenFinished(thread);
    thread.start(QThread::LowPriority);
}

// Qt's HTTP server loads the TLS library as it is made (for its TLS
// settings): megabytes resident that a plain-HTTP server on the loopback does
// not need until a request comes, and on many runs none does.
void QtApiServerEngine::makeServer() {
    if (server) return;
    server = new api_server::Server(this);
    QObject::connect(server, &QAbstractHttpServer::newWebSocketConnection, server, [this] { acceptWebSockets(); });
    if (tcp) server->bind(tcp);
}

QtApiServerEngine::~QtApiServerEngine() {
    QMetaObject::invokeMethod(
        anchor,
        [this] {
            idleCheck = nullptr; // goes with the server
            delete server;       // closes every connection it took
            server = nullptr;
            delete anchor; // and the listener, when no request made the server
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

std::expected<std::uint16_t, std::string> QtApiServerEngine::listen(std::uint16_t port) {
    QString error;
    bool listening = false;
    QMetaObject::invokeMethod(
        anchor,
        [&] {
            if (tcp && tcp->isListening()) {
                listening = true;
                return;
            }
            auto* gate = new RequestGate(
                [this](const RequestGate::Head& head) -> std::optional<int> {
                    const auto refused = refusal(head.headers, 0);
                    if (refused) return static_cast<int>(*refused);
                    return std::nullopt;
                },
                [this] { return gateLimits(); },
                [this](int status, const QByteArray& path) { logRefusal(status, path); }, anchor);
            if (!gate->listen(QHostAddress::LocalHost, port)) {
                error = gate->errorString();
                delete gate;
                return;
            }
            tcp = gate;
            boundPortValue = gate->serverPort();
            gate->setBeforeHandOn([this] { makeServer(); });
            listening = true;
        },
        Qt::BlockingQueuedConnection);
    if (!listening) return std::unexpected(error.toStdString());
    return boundPortValue.load();
}

void QtApiServerEngine::setConnectionLimits(const ConnectionLimits& limits) {
    headerTimeoutMs = limits.headerTimeout.count();
    idleTimeoutMs = limits.idleTimeout.count();
    maxWaitingConnections = limits.maxWaitingConnections;
    maxWebSocketSessions = limits.maxWebSocketSessions;
    webSocketIdleMs = limits.webSocketIdleTimeout.count();
    maxWaitingBytes = limits.maxWaitingBytes;
}

std::unique_ptr<ApiServerEngine> makeQtApiServerEngine(const std::string& name) { return std::make_unique<QtApiServerEngine>(name); }

} // namespace velmora
