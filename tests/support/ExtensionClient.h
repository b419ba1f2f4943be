#pragma once
// Clients of the browser extension's local server, as the extension, another
// local program or a web page would talk to it.
//
//   ExtensionClient chrome(server.port());                  // an extension's Origin
//   auto a = chrome.post("/api/v1/tab", R"({"url": "https://example.com/"})");
//   ExtensionClient page(server.port(), "https://evil.example");
//   ExtensionClient tool(server.port(), std::nullopt);       // no Origin
#include <QByteArray>
#include <QString>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora::test {

struct LocalAnswer {
    int status = 0; // 0: no answer at all
    std::map<std::string, std::string> headers; // lower-case names
    QByteArray body;
    JSON json() const { return JSON::parse(body); }
};

// One raw HTTP/1.1 exchange with 127.0.0.1:port, so that Host and Origin can be
// anything. `connected` runs with the client's port once the connection
// stands, before anything is sent.
LocalAnswer exchangeLocal(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body,
                          const std::vector<std::pair<QByteArray, QByteArray>>& headers,
                          const std::function<void(quint16)>& connected = {});

class ExtensionClient {
public:
    static constexpr const char* extensionOrigin = "chrome-extension://kfhbhdnohejmkcdlmpngfbpjfmghhgpo";

    explicit ExtensionClient(quint16 port, std::optional<QByteArray> origin = QByteArray(extensionOrigin));

    // POSTs `body` with the server's own Host and this client's Origin.
    LocalAnswer post(const QByteArray& path, const QByteArray& body, const std::function<void(quint16)>& connected = {}) const;
    LocalAnswer post(const QByteArray& path, const JSON& body, const std::function<void(quint16)>& connected = {}) const;

    // A WebSocket to "/api/v1/message" with this client's Origin, served on
    // the calling thread's events (see drainMainQueue).
    class Socket {
    public:
        // Waits until the server has answered the handshake; false when it refused.
        bool waitUntilOpen(std::chrono::milliseconds timeout = std::chrono::seconds(10));
        // Waits until `count` text frames have arrived.
        bool waitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
        std::vector<std::string> messages() const { return messages_; }
        void sendText(const QString& text) { socket_->sendTextMessage(text); }
        void close();
        bool closed() const { return closed_; }
        quint16 localPort() const { return socket_->localPort(); }

    private:
        friend class ExtensionClient;
        Socket() = default;
        std::unique_ptr<QWebSocket> socket_;
        std::vector<std::string> messages_;
        bool open_ = false;
        bool closed_ = false;
    };
    std::unique_ptr<Socket> openSocket() const;

private:
    quint16 port_;
    std::optional<QByteArray> origin_;
};

} // namespace velmora::test
