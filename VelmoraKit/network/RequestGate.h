#pragma once
// The listening socket of a local server, judging each request before the
// HTTP server behind it sees a byte of it.
//
// A connection stays with the gate until its request has arrived whole: the
// request line and headers are judged as soon as they are in (a refused
// request is answered at once, its body never read), a body is read only up to
// the cap (chunked ones included), and a connection that is slow to send its
// headers, or falls silent, is closed. Only then is the connection handed to
// the HTTP server, with what was read put back for it. The gate holds a fixed
// number of connections; a new one pushes out the oldest that has sent
// nothing yet, else the oldest still waiting, so that clients holding
// half-sent requests (or bare connects) cannot keep others out. What waiting
// requests hold together is bounded too: past it a request is refused (503).
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>

namespace velmora {

class RequestGate final : public QTcpServer {
public:
    struct Limits {
        std::chrono::milliseconds headerTimeout{10'000};
        std::chrono::milliseconds idleTimeout{10'000};
        int maxWaitingConnections = 64;
        qint64 maxBodySize = 16 * 1024 * 1024;
        qint64 maxWaitingBytes = 64ll * 1024 * 1024;
    };
    // What is known of a request once its headers are in.
    struct Head {
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // as sent, repeats kept
        std::optional<quint64> contentLength;
    };
    // An HTTP status to refuse the request with, or nothing to let it pass.
    using Judge = std::function<std::optional<int>(const Head&)>;
    using Refused = std::function<void(int status, const QByteArray& path)>;
    using CurrentLimits = std::function<Limits()>;

    RequestGate(Judge judge, CurrentLimits limits, Refused refused, QObject* parent = nullptr);
    ~RequestGate() override;

    // Called on each request let through, just before it is handed on.
    void setBeforeHandOn(std::function<void()> beforeHandOn) { beforeHandOn_ = std::move(beforeHandOn); }

    // Connections whose request has not been handed on yet.
    int waitingConnections() const { return static_cast<int>(waiting_.size()); }
    // Bytes those connections hold.
    qint64 waitingBytes() const { return waitingBytes_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Connection;
    friend class Connection;

    void release(Connection* connection);

    Judge judge_;
    CurrentLimits limits_;
    Refused refused_;
    std::function<void()> beforeHandOn_;
    std::list<Connection*> waiting_; // oldest first
    qint64 waitingBytes_ = 0;
};

} // namespace velmora
