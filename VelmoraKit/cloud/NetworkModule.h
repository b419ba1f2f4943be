#pragma once
// Qt Network, its HTTP server and WebSockets (with the Kerberos and proxy
// libraries they bring) live in a module of their own, libVelmoraNetwork,
// loaded with the first transfer, local server or download rather than with
// the program: the first window needs none of them. Network, ApiServer and the
// image download reach it through this interface; nothing else should.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "VelmoraKit/cloud/ApiServer.h"
#include "VelmoraKit/cloud/Network.h"

class QObject;

// The module's one entry: its interface, for the life of the process.
#define VELMORA_NETWORK_ENTRY velmoraNetworkModule

namespace velmora {

// One local server: its listener, its routes and its sessions, on a thread of
// its own. Destroying it stops listening, closes every connection and ends
// the thread.
class ApiServerEngine {
public:
    using Route = std::variant<ApiServer::JsonHandler, ApiServer::RequestHandler>;

    virtual ~ApiServerEngine() = default;
    // Listens on 127.0.0.1 (port 0: one the system chooses) unless listening
    // already; the port bound, or the system's reason.
    virtual std::expected<std::uint16_t, std::string> listen(std::uint16_t port) = 0;
    // 0 until listening.
    virtual std::uint16_t boundPort() const = 0;
    virtual void setMaxBodySize(qint64 bytes) = 0;
    virtual void setConnectionLimits(const ApiServer::ConnectionLimits& limits) = 0;
    virtual void route(ApiServer::HttpMethod method, const std::string& path, Route route) = 0;
    virtual void webSocket(const std::string& path, ApiServer::SessionAction connected, ApiServer::SessionAction disconnected) = 0;
};

namespace cloud {

class NetworkModule {
public:
    virtual ~NetworkModule() = default;

    // The transfers' thread and managers: see Network.
    virtual std::shared_ptr<TransferHandle> start(Transfer transfer) = 0;
    virtual bool isNetworkThread() const = 0;
    // While the application object is destroyed: the managers close, the
    // thread stops, and every transfer still running fails. Later starts
    // fail at once.
    virtual void stop() = 0;

    virtual std::unique_ptr<ApiServerEngine> makeServer(const std::string& name) = 0;
    // WebSocket sessions that a server handed to its actions (server thread).
    virtual std::uint16_t peerPort(QObject* session) const = 0;
    virtual void sendText(QObject* session, const QString& text) = 0;
    virtual void closeSession(QObject* session, const QString& reason) = 0;

    // A GET on the calling thread's event loop, following redirects that are
    // no less safe: the body, or why there is none (one over `maxBytes`
    // included). `done` runs on the calling thread.
    virtual void download(const QUrl& url, qint64 maxBytes, std::function<void(std::expected<QByteArray, std::string>)> done) = 0;

    // The module, loaded on the first call and kept (any thread), or why it
    // cannot be loaded: the same answer on every later call.
    static std::expected<NetworkModule*, std::string> shared();
    // The module when shared() has loaded it; never loads it.
    static NetworkModule* loaded();
    // Where shared() loads from: by default the module beside the program,
    // else the one the build made. Tests name another, before the first
    // shared().
    static void setLocation(std::optional<std::string> file);
    static std::expected<NetworkModule*, std::string> load(const std::string& file);
};

} // namespace cloud
} // namespace velmora
