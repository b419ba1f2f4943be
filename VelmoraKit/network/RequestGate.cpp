#include "VelmoraKit/network/RequestGate.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

#include <http_parser.h>
#include <sys/socket.h>

namespace velmora {

class RequestGate::Connection final : public QObject {
public:
    Connection(RequestGate* gate, QTcpSocket* socket, const Limits& limits)
        : QObject(socket), socket_(socket), gate_(gate), limits_(limits) {
        http_parser_init(&parser_, HTTP_REQUEST);
        parser_.data = this;
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { expire(); });
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { readable(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, [this] { drop(); });
        // Everything read stays in the socket until the request is handed on.
        socket_->startTransaction();
        timer_.start(limits_.headerTimeout);
    }

    std::list<Connection*>::iterator place;
    // Bytes read and held until the request is handed on or refused.
    qint64 held = 0;

    // The gate is going, and its sockets with it: their end must not reach back into it.
    void detach() {
        place = gate_->waiting_.end();
        QObject::disconnect(socket_, nullptr, this, nullptr);
        timer_.stop();
    }

    // Closes the connection without an answer (timed out, or pushed out).
    void drop() {
        gate_->release(this);
        socket_->abort();
        socket_->deleteLater();
    }

private:
    static Connection* of(http_parser* p) { return static_cast<Connection*>(p->data); }

    static const http_parser_settings& settings() {
        static const http_parser_settings s = [] {
            http_parser_settings made;
            http_parser_settings_init(&made);
            made.on_url = [](http_parser* p, const char* at, std::size_t n) {
                of(p)->head_.path.append(at, static_cast<qsizetype>(n));
                return 0;
            };
            made.on_header_field = [](http_parser* p, const char* at, std::size_t n) {
                Connection* c = of(p);
                if (c->inValue_) c->endHeader();
                c->field_.append(at, static_cast<qsizetype>(n));
                return 0;
            };
            made.on_header_value = [](http_parser* p, const char* at, std::size_t n) {
                Connection* c = of(p);
                c->inValue_ = true;
                c->value_.append(at, static_cast<qsizetype>(n));
                return 0;
            };
            made.on_headers_complete = [](http_parser* p) {
                of(p)->headersComplete();
                return 0;
            };
            made.on_body = [](http_parser* p, const char*, std::size_t n) {
                of(p)->bodyRead(static_cast<qint64>(n));
                return 0;
            };
            made.on_message_complete = [](http_parser* p) {
                of(p)->complete_ = true;
                http_parser_pause(p, 1); // what follows is the server's to read
                return 0;
            };
            return made;
        }();
        return s;
    }

    void endHeader() {
        head_.headers.append({field_, value_.trimmed()});
        field_.clear();
        value_.clear();
        inValue_ = false;
    }

    void headersComplete() {
        headersDone_ = true;
        if (inValue_ || !field_.isEmpty()) endHeader();
        if (parser_.flags & F_CONTENTLENGTH) head_.contentLength = parser_.content_length;
        if (auto status = gate_->judge_(head_)) {
            refusal_ = *status;
        } else if (head_.contentLength && *head_.contentLength > static_cast<quint64>(limits_.maxBodySize)) {
            refusal_ = 413;
        }
        if (refusal_) http_parser_pause(&parser_, 1);
    }

    void bodyRead(qint64 n) {
        body_ += n;
        if (body_ > limits_.maxBodySize) {
            refusal_ = 413;
            http_parser_pause(&parser_, 1);
        }
    }

    void readable() {
        const QByteArray data = socket_->read(socket_->bytesAvailable());
        if (data.isEmpty()) return;
        held += data.size();
        gate_->waitingBytes_ += data.size();
        if (gate_->waitingBytes_ > limits_.maxWaitingBytes) return refuse(503);
        http_parser_execute(&parser_, &settings(), data.constData(), static_cast<std::size_t>(data.size()));
        const auto error = HTTP_PARSER_ERRNO(&parser_);
        if (refusal_) return refuse(*refusal_);
        if (error != HPE_OK && error != HPE_PAUSED) return refuse(error == HPE_HEADER_OVERFLOW ? 431 : 400);
        if (complete_ || parser_.upgrade) return handOn();
        // Past the headers, the clock runs from the last bytes received.
        if (headersDone_) timer_.start(limits_.idleTimeout);
    }

    // Answers and closes. The client may still be sending: what arrives is
    // dropped unread for a short while, so that the answer is not lost to a
    // reset, and then the connection goes.
    void refuse(int status) {
        gate_->release(this);
        gate_->refused_(status, head_.path);
        QObject::disconnect(socket_, nullptr, this, nullptr);
        timer_.stop();
        socket_->commitTransaction();
        (void)socket_->skip(socket_->bytesAvailable());
        const QByteArray reason = status == 413   ? "Request Entity Too Large"
                                  : status == 403 ? "Forbidden"
                                  : status == 431 ? "Request Header Fields Too Large"
                                  : status == 503 ? "Service Unavailable"
                                                  : "Bad Request";
        QTcpSocket* socket = socket_;
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { (void)socket->skip(socket->bytesAvailable()); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(std::chrono::milliseconds(1000), socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deleteLater();
    }

    void handOn() {
        gate_->release(this);
        QObject::disconnect(socket_, nullptr, this, nullptr);
        timer_.stop();
        socket_->rollbackTransaction();
        QTcpSocket* socket = socket_;
        RequestGate* gate = gate_;
        deleteLater();
        if (gate->beforeHandOn_) gate->beforeHandOn_();
        gate->addPendingConnection(socket); // the HTTP server takes it at once
        // It reads when told that data is there; it already is.
        if (socket->bytesAvailable() > 0) Q_EMIT socket->readyRead();
    }

    void expire() {
        gate_->refused_(408, head_.path);
        drop();
    }

    QTcpSocket* socket_;
    RequestGate* gate_;
    Limits limits_;
    http_parser parser_{};
    QTimer timer_;
    Head head_;
    QByteArray field_;
    QByteArray value_;
    bool inValue_ = false;
    bool headersDone_ = false;
    bool complete_ = false;
    qint64 body_ = 0;
    std::optional<int> refusal_;
};

RequestGate::RequestGate(Judge judge, CurrentLimits limits, Refused refused, QObject* parent)
    : QTcpServer(parent), judge_(std::move(judge)), limits_(std::move(limits)), refused_(std::move(refused)) {}

RequestGate::~RequestGate() {
    // The sockets are children of this object and go with it.
    for (Connection* connection : waiting_) connection->detach();
    waiting_.clear();
}

void RequestGate::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const Limits limits = limits_();
    while (!waiting_.empty() && static_cast<int>(waiting_.size()) >= std::max(1, limits.maxWaitingConnections)) {
        // A connection that has sent nothing yet goes first: a flood of bare
        // connects then pushes out its own kind, not requests under way.
        auto silent = std::find_if(waiting_.begin(), waiting_.end(), [](const Connection* c) { return c->held == 0; });
        Connection* pushed = silent != waiting_.end() ? *silent : waiting_.front();
        refused_(503, {});
        pushed->drop();
    }
    auto* connection = new Connection(this, socket, limits);
    connection->place = waiting_.insert(waiting_.end(), connection);
}

void RequestGate::release(Connection* connection) {
    if (connection->place == waiting_.end()) return;
    waitingBytes_ -= connection->held;
    connection->held = 0;
    waiting_.erase(connection->place);
    connection->place = waiting_.end();
}

} // namespace velmora
