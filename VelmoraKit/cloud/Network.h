#pragma once
// The backend client's transport: one thread of its own running Qt's network
// access (from the network module, loaded with the first transfer), with a
// manager per purpose (JSON calls, uploads, downloads, event streams).
// Completions run on that thread; a caller that blocks must never be that
// thread (see Network::isNetworkThread).
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::cloud {

// One HTTP request as data, built off the network thread.
struct URLRequest {
    QUrl url;
    QByteArray method = "GET";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // Idle limit: no byte for this long ends the transfer; 0: none.
    int timeoutMs = 60000;
    // Total limit for the whole exchange, however steadily bytes trickle in;
    // 0: the client's default for the session (streams have none).
    int deadlineMs = 0;
    // The most answer body taken, announced or received; a larger answer is
    // refused. 0: the client's default for the session (streams have none).
    qint64 maxAnswerBytes = 0;

    // First value of a header (case-insensitive), or absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // Adds a field; an earlier one of the same name stays.
    void addHeader(QByteArray name, QByteArray value) { headers.emplace_back(std::move(name), std::move(value)); }
    // Replaces every field of that name.
    void setHeader(const QByteArray& name, QByteArray value);
    void removeHeader(const QByteArray& name);
};

// `json` carries the calls someone waits on; `background` the ones nobody
// watches (telemetry, capture uploads, probes), on connections of their own so
// a slow one never holds up the others.
enum class SessionKind { json, background, upload, download, stream };

struct TransferResult {
    std::optional<int> status; // absent: no HTTP response at all
    QByteArray data;
    bool hasData = false;
    std::optional<std::string> error; // transport error text
    QUrl url;                         // final URL, after redirects
    bool tooLarge = false;            // refused: larger than the request's maxAnswerBytes
    bool pastDeadline = false;        // ended by the request's deadlineMs
};

struct Transfer {
    URLRequest request;
    SessionKind session = SessionKind::json;
    // When set, the body is streamed from this file instead of request.body.
    std::optional<QString> uploadFile;
    // The status once headers arrive, then each piece of body as it comes
    // (always for streams; for the other sessions when onData is set, and the
    // result then carries no data).
    std::function<void(int status)> onResponse;
    std::function<void(const QByteArray&)> onData;
    std::function<void(TransferResult)> onFinished;
};

// Cancels the transfer: no callback runs once cancel() has returned on the
// network thread; from another thread a callback already running may finish.
class TransferHandle {
public:
    virtual ~TransferHandle() = default;
    virtual void cancel() = 0;
};

class Network {
public:
    static Network& shared();

    // Once the network has stopped (the application is ending) a transfer
    // fails at once, on the caller's thread.
    std::shared_ptr<TransferHandle> start(Transfer transfer);
    static bool isNetworkThread();
    // Runs while the application object is destroyed, after every transfer
    // has failed and the thread has stopped: services wait for their own
    // queues there, which then finish quickly.
    void addShutdownHook(std::function<void()> hook);

private:
    Network();
    ~Network();
};

// True when `url` may carry a bearer token: https, or http to a loopback address.
bool mayCarryCredentials(const QUrl& url);
// Same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);

} // namespace velmora::cloud
