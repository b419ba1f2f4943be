#include "support/FakeBackend.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace velmora::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray methodName(QHttpServerRequest::Method m) {
    using M = QHttpServerRequest::Method;
    switch (m) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

struct Route {
    std::vector<FakeBackend::Reply> sequence;
    std::size_t next = 0;
    FakeBackend::Handler handler;
};

} // namespace

struct FakeBackend::Impl {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::pair<QByteArray, QString>, Route> routes;
    std::map<std::pair<QByteArray, QString>, FakeBackend::Handler> prefixRoutes;
    bool recording = true;
    std::vector<Request> recorded;
    FakeBackend::Fault fault = FakeBackend::Fault::none;
    int slowMs = 0;
    std::size_t faulted = 0;
    int openStreams = 0;
    qint64 streamedBytes = 0;
    int pending = 0;
    int mostPending = 0;
    quint16 port = 0;

    QThread thread;
    QObject* anchor = nullptr; // lives on `thread`; work is sent there through it
    QObject* server = nullptr; // lives on `thread`

    Reply replyFor(const Request& request) {
        Reply reply = routedReply(request);
        std::lock_guard guard(lock);
        reply.delayMs += slowMs;
        return reply;
    }

    // The fault's answer, or the route's.
    Reply routedReply(const Request& request) {
        std::lock_guard guard(lock);
        if (fault == FakeBackend::Fault::unavailable) {
            ++faulted;
            return Reply::json(503, R"({"error":"service unavailable"})");
        }
        if (fault == FakeBackend::Fault::cutMidBody) {
            ++faulted;
            Reply cut = Reply::json(200, R"({"id": "never-finished", "padding": ")" + QByteArray(256, 'x') + R"("})");
            cut.cutMidBody = true;
            return cut;
        }
        auto it = routes.find({request.method, request.path});
        if (it == routes.end()) {
            const FakeBackend::Handler* best = nullptr;
            qsizetype bestLength = -1;
            for (const auto& [key, handler] : prefixRoutes) {
                if (key.first == request.method && request.path.startsWith(key.second) && key.second.size() > bestLength) {
                    best = &handler;
                    bestLength = key.second.size();
                }
            }
            if (best) return (*best)(request);
            if (request.path == QStringLiteral("/ping")) return Reply::json(200, "{}");
            return Reply::json(404, R"({"error":"not found"})");
        }
        Route& route = it->second;
        if (route.handler) return route.handler(request);
        const Reply& r = route.sequence[std::min(route.next, route.sequence.size() - 1)];
        if (route.next < route.sequence.size()) ++route.next;
        return r;
    }

    void record(Request request) {
        std::lock_guard guard(lock);
        if (recording) recorded.push_back(std::move(request));
        changed.notify_all();
    }

    // Requests received whose answer is not yet written.
    void answerPending() {
        std::lock_guard guard(lock);
        mostPending = std::max(mostPending, ++pending);
    }
    void answerWritten() {
        std::lock_guard guard(lock);
        --pending;
    }

    void streamOpened() {
        std::lock_guard guard(lock);
        ++openStreams;
        changed.notify_all();
    }
    void streamClosed() {
        std::lock_guard guard(lock);
        --openStreams;
        changed.notify_all();
    }
    void streamed(qint64 bytes) {
        std::lock_guard guard(lock);
        streamedBytes += bytes;
    }
};

namespace {

class Server : public QAbstractHttpServer {
public:
    explicit Server(FakeBackend::Impl* impl) : impl_(impl) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        FakeBackend::Request r;
        r.method = methodName(request.method());
        r.path = request.url().path();
        r.rawPath = request.url().path(QUrl::FullyEncoded).toUtf8();
        r.query = request.query();
        r.rawQuery = request.url().query(QUrl::FullyEncoded).toUtf8();
        r.headers = request.headers();
        r.body = request.body();
        FakeBackend::Reply reply = impl_->replyFor(r);
        impl_->record(r);
        impl_->answerPending();
        QPointer<QTcpSocket> s(socket);
        if (reply.gate && !reply.gate->load()) {
            // Looked at again every few milliseconds on the server's thread, which serves on meanwhile.
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this, poll, s, reply] {
                if (!reply.gate->load()) return;
                poll->deleteLater();
                poll->stop();
                later(s, reply);
            });
            poll->start(5);
            return true;
        }
        later(s, reply);
        return true;
    }

    void later(QPointer<QTcpSocket> s, const FakeBackend::Reply& reply) {
        if (reply.delayMs > 0) {
            QTimer::singleShot(reply.delayMs, this, [this, s, reply] { answer(s, reply); });
        } else {
            answer(s, reply);
        }
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override { socket->disconnectFromHost(); }

private:
    void answer(QPointer<QTcpSocket> socket, const FakeBackend::Reply& reply) {
        impl_->answerWritten();
        if (!socket) return;
        if (reply.drop) {
            socket->abort();
            return;
        }
        if (reply.cutMidBody) {
            // The whole length announced, half the body sent, then the break.
            socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                          "\r\n\r\n" + reply.body.left(reply.body.size() / 2));
            socket->flush();
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
        bool hasType = false;
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
            if (name.compare("content-type", Qt::CaseInsensitive) == 0) hasType = true;
        }
        if (!reply.streamed) {
            if (!hasType && !reply.body.isEmpty()) head += "Content-Type: application/json\r\n";
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
            socket->write(head + reply.body);
            return;
        }
        if (!hasType) head += "Content-Type: text/event-stream\r\n";
        if (reply.cutShort && !reply.endless) {
            // A length the chunks never reach: the client sees the break as a failure.
            qsizetype total = 0;
            for (const auto& chunk : reply.chunks) total += chunk.bytes.size();
            head += "Content-Length: " + QByteArray::number(total + 4096) + "\r\n";
        }
        head += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
        socket->write(head);
        socket->flush();
        impl_->streamOpened();
        connect(socket, &QTcpSocket::disconnected, this, [impl = impl_] { impl->streamClosed(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [impl = impl_](qint64 bytes) { impl->streamed(bytes); });
        writeChunk(socket, reply, 0);
    }

    void writeChunk(QPointer<QTcpSocket> socket, FakeBackend::Reply reply, std::size_t index) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
        if (index >= reply.chunks.size()) {
            if (reply.endless) {
                keepWriting(socket, reply);
            } else if (reply.cutShort) {
                socket->abort();
            } else if (!reply.keepOpen) {
                socket->disconnectFromHost();
            }
            return;
        }
        auto send = [this, socket, reply, index] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
            socket->write(reply.chunks[index].bytes);
            socket->flush();
            writeChunk(socket, reply, index + 1);
        };
        if (reply.chunks[index].delayMs > 0) {
            QTimer::singleShot(reply.chunks[index].delayMs, this, send);
        } else {
            send();
        }
    }

    // Writes `piece` until the client hangs up: paced by a timer, or by the
    // client's reading (a little is kept queued, never the whole flood).
    void keepWriting(QPointer<QTcpSocket> socket, const FakeBackend::Reply& reply) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
        if (reply.everyMs > 0) {
            socket->write(reply.piece);
            socket->flush();
            QTimer::singleShot(reply.everyMs, this, [this, socket, reply] { keepWriting(socket, reply); });
            return;
        }
        const QByteArray piece = reply.piece.isEmpty() ? QByteArray(1, ' ') : reply.piece;
        auto left = std::make_shared<qint64>(reply.repeats);
        auto topUp = [socket, piece, left, tail = reply.tail] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState || *left == 0) return;
            while (socket->bytesToWrite() < 256 * 1024 && *left != 0) {
                socket->write(piece);
                if (*left > 0 && --*left == 0) {
                    socket->write(tail);
                    socket->disconnectFromHost();
                }
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    FakeBackend::Impl* impl_;
};

} // namespace

QByteArray FakeBackend::Request::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return {};
}

bool FakeBackend::Request::hasHeader(const QByteArray& name) const {
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

std::vector<std::pair<QString, std::optional<QString>>> FakeBackend::Request::queryItems() const {
    std::vector<std::pair<QString, std::optional<QString>>> out;
    if (rawQuery.isEmpty()) return out;
    for (const QByteArray& part : rawQuery.split('&')) {
        const qsizetype eq = part.indexOf('=');
        auto decode = [](const QByteArray& b) { return QUrl::fromPercentEncoding(b); };
        if (eq < 0) {
            out.emplace_back(decode(part), std::nullopt);
        } else {
            out.emplace_back(decode(part.left(eq)), decode(part.mid(eq + 1)));
        }
    }
    return out;
}

FakeBackend::Reply FakeBackend::Reply::json(int status, QByteArray body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

FakeBackend::Reply FakeBackend::Reply::text(int status, QByteArray body, QByteArray contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

FakeBackend::Reply FakeBackend::Reply::empty(int status) {
    Reply r;
    r.status = status;
    return r;
}

FakeBackend::Reply FakeBackend::Reply::dropped() {
    Reply r;
    r.drop = true;
    return r;
}

FakeBackend::Reply FakeBackend::Reply::redirect(int status, const QString& location) {
    Reply r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Location"), location.toUtf8()));
    return r;
}

FakeBackend::Reply FakeBackend::Reply::events(std::vector<QByteArray> pieces, int gapMs, int status) {
    Reply r;
    r.status = status;
    r.streamed = true;
    for (auto& p : pieces) r.chunks.push_back({std::move(p), gapMs});
    return r;
}

FakeBackend::Reply FakeBackend::Reply::endlessBody(QByteArray start, QByteArray piece, QByteArray contentType) {
    Reply r;
    r.streamed = true;
    r.endless = true;
    if (!start.isEmpty()) r.chunks.push_back({std::move(start), 0});
    r.piece = std::move(piece);
    r.headers.append(qMakePair(QByteArray("Content-Type"), std::move(contentType)));
    return r;
}

FakeBackend::Reply FakeBackend::Reply::generated(QByteArray head, QByteArray piece, qint64 repeats, QByteArray tail,
                                                 QByteArray contentType) {
    Reply r = endlessBody(head, piece, std::move(contentType));
    r.repeats = std::max<qint64>(repeats, 1);
    r.tail = tail;
    return r.announcing(head.size() + piece.size() * r.repeats + tail.size());
}

FakeBackend::Reply FakeBackend::Reply::dripping(int everyMs, QByteArray contentType) {
    Reply r;
    r.streamed = true;
    r.endless = true;
    r.piece = " ";
    r.everyMs = everyMs;
    r.headers.append(qMakePair(QByteArray("Content-Type"), std::move(contentType)));
    return r;
}

FakeBackend::FakeBackend(quint16 port) : impl_(std::make_unique<Impl>()) {
    impl_->thread.setObjectName(QStringLiteral("FakeBackend"));
    impl_->anchor = new QObject;
    impl_->anchor->moveToThread(&impl_->thread);
    impl_->thread.start();
    QMetaObject::invokeMethod(
        impl_->anchor,
        [impl = impl_.get(), port] {
            auto* server = new Server(impl);
            impl->port = server->listen(QHostAddress::LocalHost, port);
            impl->server = server;
        },
        Qt::BlockingQueuedConnection);
}

FakeBackend::~FakeBackend() { stop(); }

void FakeBackend::stop() {
    if (!impl_->thread.isRunning()) return;
    QMetaObject::invokeMethod(
        impl_->anchor,
        [impl = impl_.get()] {
            delete impl->server;
            delete impl->anchor;
        },
        Qt::BlockingQueuedConnection);
    impl_->thread.quit();
    impl_->thread.wait();
    // Qt's wait is invisible to ThreadSanitizer: taking the lock the server
    // thread last recorded under orders its appends before the destruction.
    { std::lock_guard guard(impl_->lock); }
}

quint16 FakeBackend::port() const { return impl_->port; }

QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(impl_->port); }

void FakeBackend::on(const QByteArray& method, const QString& path, Reply reply) {
    on(method, path, std::vector<Reply>{std::move(reply)});
}

void FakeBackend::on(const QByteArray& method, const QString& path, std::vector<Reply> sequence) {
    std::lock_guard guard(impl_->lock);
    impl_->routes[{method, path}] = Route{std::move(sequence), 0, {}};
}

void FakeBackend::on(const QByteArray& method, const QString& path, Handler handler) {
    std::lock_guard guard(impl_->lock);
    impl_->routes[{method, path}] = Route{{}, 0, std::move(handler)};
}

void FakeBackend::onPrefix(const QByteArray& method, const QString& prefix, Handler handler) {
    std::lock_guard guard(impl_->lock);
    impl_->prefixRoutes[{method, prefix}] = std::move(handler);
}

void FakeBackend::dropRoutes(const QString& pathPrefix) {
    // Handlers run under the lock, so none is running once it is taken.
    std::lock_guard guard(impl_->lock);
    std::erase_if(impl_->routes, [&](const auto& e) { return e.first.second.startsWith(pathPrefix); });
    std::erase_if(impl_->prefixRoutes, [&](const auto& e) { return e.first.second.startsWith(pathPrefix); });
}

void FakeBackend::setRecordRequests(bool record) {
    std::lock_guard guard(impl_->lock);
    impl_->recording = record;
}

std::vector<FakeBackend::Request> FakeBackend::requests() const {
    std::lock_guard guard(impl_->lock);
    return impl_->recorded;
}

std::vector<FakeBackend::Request> FakeBackend::requests(const QString& path) const {
    std::lock_guard guard(impl_->lock);
    std::vector<Request> out;
    for (const auto& r : impl_->recorded) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

std::size_t FakeBackend::requestCount() const {
    std::lock_guard guard(impl_->lock);
    return impl_->recorded.size();
}

bool FakeBackend::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock guard(impl_->lock);
    return impl_->changed.wait_for(guard, timeout, [&] { return impl_->recorded.size() >= count; });
}

int FakeBackend::openStreams() const {
    std::lock_guard guard(impl_->lock);
    return impl_->openStreams;
}

bool FakeBackend::waitForStreamsClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock guard(impl_->lock);
    return impl_->changed.wait_for(guard, timeout, [&] { return impl_->openStreams == 0; });
}

qint64 FakeBackend::streamedBytes() const {
    std::lock_guard guard(impl_->lock);
    return impl_->streamedBytes;
}

int FakeBackend::openConnections() const {
    if (!impl_->thread.isRunning()) return 0;
    int open = 0;
    // The accepted sockets live on the server's thread, children of its listener.
    QMetaObject::invokeMethod(
        impl_->anchor,
        [impl = impl_.get(), &open] {
            if (!impl->server) return;
            for (const auto* socket : impl->server->findChildren<QTcpSocket*>())
                if (socket->state() != QAbstractSocket::UnconnectedState) ++open;
        },
        Qt::BlockingQueuedConnection);
    return open;
}

bool FakeBackend::waitForConnectionsClosed(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (openConnections() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int FakeBackend::mostAnswersPending() const {
    std::lock_guard guard(impl_->lock);
    return impl_->mostPending;
}

void FakeBackend::setFault(Fault fault) {
    std::lock_guard guard(impl_->lock);
    impl_->fault = fault;
}

void FakeBackend::setSlowness(int ms) {
    std::lock_guard guard(impl_->lock);
    impl_->slowMs = std::max(0, ms);
}

std::size_t FakeBackend::faultedRequests() const {
    std::lock_guard guard(impl_->lock);
    return impl_->faulted;
}

void FakeBackend::clearRequests() {
    std::lock_guard guard(impl_->lock);
    impl_->recorded.clear();
}

} // namespace velmora::test
