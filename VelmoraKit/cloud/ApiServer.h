#pragma once
// The base of the local HTTP and WebSocket servers on 127.0.0.1. A subclass
// registers its routes in registerPaths(); start() then listens.
//
//   class BridgeServer : public ApiServer {
//       void registerPaths() override {
//           registerJson(HttpMethod::POST, "/dot", [](const JSON& body) { return ApiResult::accepted(); });
//       }
//   };
//
// The listener lives in the network module, loaded with the first server.
//
// Every request passes one gate first, at the socket, before the HTTP server
// reads it: the Host header must name the loopback address with this server's
// port, a request carrying a web page's Origin is refused (browser-extension
// origins and clients without an Origin pass), neither may be repeated, and
// bodies have a size cap; slow or silent clients are cut off. Each connection
// carries one request. Handlers run on the server's own thread, several
// servers' at once; a subclass guards state shared between its handlers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/VelmoraError.h"

class QObject;

namespace velmora {

class ApiServer {
public:
    enum class RegisteredPort : std::uint16_t { Tolvane = 42650, Auth = 42651 };
    static std::optional<RegisteredPort> registeredPort(int raw);

    enum class HttpMethod { POST, GET };

    // What a route's handler answers.
    class ApiResult {
    public:
        struct Success {
            JSON value;
        };
        struct Failure {
            std::string description;
            bool notAuthenticated = false;
        };
        struct FailureCodeAndMessage {
            std::string first;  // "error"
            std::string second; // "errorCode", also the log key
        };
        struct Redirect {
            QUrl url;
        };
        struct Accepted {};
        using Case = std::variant<Success, Failure, FailureCodeAndMessage, Redirect, Accepted>;

        ApiResult(Case value) : value_(std::move(value)) {}
        static ApiResult success(JSON value) { return Case(Success{std::move(value)}); }
        static ApiResult failure(const cloud::CloudError& error) {
            return Case(Failure{error.description(), error == cloud::CloudError::notAuthenticated()});
        }
        static ApiResult failure(const VelmoraError& error) { return Case(Failure{error.description(), false}); }
        static ApiResult failure(std::string description) { return Case(Failure{std::move(description), false}); }
        static ApiResult failure_code_and_message(std::string first, std::string second) {
            return Case(FailureCodeAndMessage{std::move(first), std::move(second)});
        }
        static ApiResult redirect(QUrl url) { return Case(Redirect{std::move(url)}); }
        static ApiResult accepted() { return Case(Accepted{}); }
        const Case& value() const { return value_; }

    private:
        Case value_;
    };

    // What a raw handler sees of a request.
    struct Request {
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent
        QByteArray body;
    };

    using JsonHandler = std::function<ApiResult(const JSON&)>;
    using RequestHandler = std::function<ApiResult(const Request&)>;
    // A WebSocket session: an object of the server's thread, alive until its
    // disconnected action has returned. Used only through the functions below.
    using SessionAction = std::function<void(QObject* session)>;

    // The client's TCP port (0 when it cannot be read), a text message
    // written to it, and a normal close with a reason; server thread only.
    static std::uint16_t peerPort(QObject* session);
    static void sendText(QObject* session, const QString& text);
    static void closeSession(QObject* session, const QString& reason);

    static constexpr qint64 defaultMaxBodySize = 16 * 1024 * 1024;
    // The extension sends only short commands and pings on its socket; these
    // leave ample room.
    static constexpr qint64 maxWebSocketFrame = 64 * 1024;
    static constexpr qint64 maxWebSocketMessage = 256 * 1024;
    static constexpr qint64 maxWebSocketBacklog = 1024 * 1024;

    ApiServer(RegisteredPort port, std::string name);
    virtual ~ApiServer(); // stops listening

    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Registers the routes again and listens; false (and an error line) when
    // the port cannot be bound.
    bool start();
    // The port listened on (the registered one, or the one the system chose).
    std::uint16_t port() const;
    const std::string& name() const { return name_; }

    void setMaxBodySize(qint64 bytes);

    // How long a client may take to send its request line and headers, how
    // long it may then fall silent, and how many connections may wait for
    // their request at once (a new one pushes out the oldest).
    // WebSocket sessions: at most so many at once (a new one closes the one
    // heard from least recently), and one silent for the idle time-out is
    // pinged halfway and closed at the end; anything read counts as heard.
    // Bodies of the requests waiting together are bounded in total.
    struct ConnectionLimits {
        std::chrono::milliseconds headerTimeout{10'000};
        std::chrono::milliseconds idleTimeout{10'000};
        int maxWaitingConnections = 64;
        int maxWebSocketSessions = 64;
        std::chrono::milliseconds webSocketIdleTimeout{120'000};
        qint64 maxWaitingBytes = 64ll * 1024 * 1024;
    };
    void setConnectionLimits(const ConnectionLimits& limits);

    // "http://127.0.0.1:<port>" and the path; absent when a path is given
    // that does not begin with "/".
    static std::optional<QUrl> getURL(RegisteredPort port, std::optional<std::string> path = std::nullopt);

protected:
    // Tests and tools: any port, 0 for one the system chooses.
    ApiServer(std::uint16_t port, std::string name);

    virtual void registerPaths() {}
    // The request body as JSON, with "remotePort" (the client's TCP port)
    // set when it is an object, replacing any the body holds.
    void registerJson(HttpMethod method, const std::string& path, JsonHandler handler);
    void registerRequestHandler(HttpMethod method, const std::string& path, RequestHandler handler);
    // Upgrades requests of any method on `path`; frames from the client reach
    // nobody. A frame over 64 KiB or a message over 256 KiB closes the session
    // ("message too big"), as does a client that leaves more than 1 MiB of
    // answers (pongs) unread.
    void createWebSocket(const std::string& path, SessionAction connected, SessionAction disconnected);

public:
    struct Impl;

private:
    std::string name_;
    std::uint16_t port_;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
