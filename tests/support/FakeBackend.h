#pragma once
// A scripted HTTP server on 127.0.0.1 with an ephemeral port, run on a thread
// of its own so a test may block its main thread while the server answers.
//
//   FakeBackend backend;
//   backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"threads":[]})"));
//   backend.on("PATCH", "/v1/thread/t1/message", FakeBackend::Reply::events({"event: x\n", "data: {}\n\n"}));
//   ... run the client against backend.baseUrl() ...
//   auto seen = backend.requests();
//
// Routes are matched by method and path (without the query). A route may hold
// a sequence of replies: each request takes the next, the last one repeats.
// A prefix route answers the paths under it that have no route of their own.
// "/ping" answers 200 {} unless scripted otherwise; anything unscripted is 404.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

class FakeBackend {
public:
    struct Chunk {
        QByteArray bytes;
        int delayMs = 0; // before this chunk is written
    };

    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int delayMs = 0;        // before the status line is written
        bool drop = false;      // close the connection without any answer
        bool streamed = false;  // body written as `chunks`, then the connection closed
        bool keepOpen = false;  // a streamed answer that never ends by itself
        bool cutShort = false;  // a streamed answer whose connection breaks after its chunks
        bool cutMidBody = false; // the connection breaks halfway through `body`, its length announced
        std::vector<Chunk> chunks;
        // A hostile answer: after its chunks, `piece` again and again until the
        // client hangs up, `everyMs` apart (0: as fast as the client reads).
        bool endless = false;
        QByteArray piece;
        int everyMs = 0;
        qint64 repeats = -1; // endless answers: how often `piece` comes (-1: without end)
        QByteArray tail;     // after the last repeat, before the connection closes

        static Reply json(int status, QByteArray body);
        static Reply text(int status, QByteArray body, QByteArray contentType = "text/plain");
        static Reply empty(int status);
        static Reply dropped();
        static Reply redirect(int status, const QString& location);
        // A text/event-stream answer written piece by piece, `gapMs` apart.
        static Reply events(std::vector<QByteArray> pieces, int gapMs = 0, int status = 200);
        // A body without end and without a length, as fast as it is read:
        // `start`, then `piece` over and over.
        static Reply endlessBody(QByteArray start, QByteArray piece, QByteArray contentType = "application/json");
        // A large body made as it is written, announced by its length: `head`,
        // `piece` `repeats` times, then `tail` (a gigabyte without holding one).
        static Reply generated(QByteArray head, QByteArray piece, qint64 repeats, QByteArray tail,
                               QByteArray contentType = "application/json");
        // A body that never ends, one byte every `everyMs`: never idle long
        // enough for an idle limit.
        static Reply dripping(int everyMs, QByteArray contentType = "application/json");
        // The connection breaks after the last chunk, before the announced end of the body.
        Reply& droppedAtEnd() {
            cutShort = true;
            return *this;
        }
        Reply& after(int ms) {
            delayMs = ms;
            return *this;
        }
        // Written only once `open` holds (then after `delayMs`): the answer is
        // made when the request comes, and waits without holding the server up.
        std::shared_ptr<std::atomic<bool>> gate;
        Reply& heldBy(std::shared_ptr<std::atomic<bool>> open) {
            gate = std::move(open);
            return *this;
        }
        // Announces a body of `length` bytes whatever is sent.
        Reply& announcing(qint64 length) { return header("Content-Length", QByteArray::number(length)); }
        Reply& header(QByteArray name, QByteArray value) {
            headers.append({std::move(name), std::move(value)});
            return *this;
        }
    };

    struct Request {
        QByteArray method;
        QString path;     // decoded path
        QByteArray rawPath; // as sent, still percent-encoded
        QUrlQuery query;
        QByteArray rawQuery;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // First value of a header, compared case-insensitively; empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        // Query items as (name, value-or-absent), in the order sent.
        std::vector<std::pair<QString, std::optional<QString>>> queryItems() const;
    };

    using Handler = std::function<Reply(const Request&)>;

    // Listens on an ephemeral port; a program may name one (0 when it is taken).
    explicit FakeBackend(quint16 port = 0);
    ~FakeBackend();
    // Stops serving: no handler runs once it returns (for owners whose
    // handlers read members destroyed before this one). The destructor calls it.
    void stop();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    void on(const QByteArray& method, const QString& path, Reply reply);
    void on(const QByteArray& method, const QString& path, std::vector<Reply> sequence);
    void on(const QByteArray& method, const QString& path, Handler handler);
    // Every path that starts with `prefix` and has no exact route; the longest prefix wins.
    void onPrefix(const QByteArray& method, const QString& prefix, Handler handler);
    // Forgets every route, exact or prefix, whose path starts with `pathPrefix`;
    // waits for a handler still answering. Owners of routes call it as they go,
    // so the server thread never calls into a destroyed owner.
    void dropRoutes(const QString& pathPrefix);
    // A long-running program keeps no record of what it answered.
    void setRecordRequests(bool record);

    // Faults of the whole server, for as long as they are set. While
    // `unavailable`, every request is answered 503 and no route runs; while
    // `cutMidBody`, every answer announces a body and breaks off halfway
    // through it, and no route runs either (nothing the request asked for is
    // done). `slowMs` holds every answer back that long first.
    enum class Fault { none, unavailable, cutMidBody };
    void setFault(Fault fault);
    void setSlowness(int ms);
    // Requests answered by a fault instead of their route.
    std::size_t faultedRequests() const;

    std::vector<Request> requests() const;
    std::vector<Request> requests(const QString& path) const;
    std::size_t requestCount() const;
    // Blocks the calling thread until `count` requests have been recorded.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Streamed answers still being written (their connection open).
    int openStreams() const;
    // True once a streamed answer's connection was closed by the client.
    bool waitForStreamsClosed(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Bytes of streamed answers the system has taken from the server so far
    // (what a client reads, give or take the sockets' buffers).
    qint64 streamedBytes() const;
    // Client connections the server still holds. A client process that is
    // gone leaves none once the server has read (and answered) all it sent.
    int openConnections() const;
    // True once no client connection is open: every request a killed client
    // wrote before it died has by then reached its route.
    bool waitForConnectionsClosed(std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // The most requests that were waiting for their answer at one time.
    int mostAnswersPending() const;
    void clearRequests();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora::test
