#include "VelmoraKit/network/NetworkTransport.h"
#include "VelmoraKit/network/TlsThreadState.h"
#include "VelmoraKit/core/Log.h"

#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>

namespace velmora::cloud {

namespace {

constexpr FileId logFile{"VelmoraKit/Network"};

constexpr int maxRedirects = 10;
// What Qt may hold of an answer before it stops reading the connection until
// the transfer takes it: a refused answer is then left unread at once, not
// after Qt has drained all the server would send. A stream's reading waits
// for its parser too: without the bound Qt's HTTP thread read ahead of it
// into memory as fast as the sender wrote, and a stop found it all there.
constexpr qint64 readBufferBytes = 1024 * 1024;

std::string describeTransportError(QNetworkReply* reply) {
    const std::string text = reply->errorString().toStdString();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return "Could not connect to the server: " + text;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return "The request timed out: " + text;
    default:
        return text;
    }
}

QNetworkRequest toQt(const URLRequest& r) {
    QNetworkRequest q(r.url);
    for (const auto& [name, value] : r.headers) {
        // Qt keeps one value per name; a repeated field is joined as HTTP allows.
        const QByteArray old = q.rawHeader(name);
        q.setRawHeader(name, old.isEmpty() ? value : old + ", " + value);
    }
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setTransferTimeout(r.timeoutMs);
    return q;
}

} // namespace

namespace {

thread_local bool onNetworkThread = false;

struct TransferState;

// Qt keeps its own per-host connection pool but offers no public limit, so
// each purpose caps its transfers per origin here; the rest wait in order.
// Network thread only.
class HostLimiter {
public:
    static int limit(SessionKind session) {
        switch (session) {
        case SessionKind::json: return 6;
        case SessionKind::background: return 4;
        case SessionKind::upload: return 4;
        case SessionKind::download: return 8;
        case SessionKind::stream: return 0; // long-lived; never queued behind each other
        }
        return 0;
    }

    // True when the transfer may start now; otherwise it waits its turn.
    bool acquire(const std::shared_ptr<TransferState>& state);
    // A transfer holding a slot has ended: the next one waiting starts.
    void release(TransferState* state);
    // A waiting transfer was cancelled: it never starts.
    void withdraw(TransferState* state);

private:
    struct Slot {
        int active = 0;
        std::deque<std::shared_ptr<TransferState>> waiting;
    };
    // Entries stay once made (a handful of origins): a release may re-enter
    // through a transfer that fails at once, and must keep its slot in place.
    std::map<std::pair<SessionKind, QString>, Slot> slots_;
};

// A manager per purpose, made for the first transfer that needs it rather
// than with the network: making one scans Qt's plugin folders, work the
// launch need not do before its first window. Network thread only.
class Managers {
public:
    // Null once closed.
    QNetworkAccessManager* get(SessionKind session) {
        if (closed_) return nullptr;
        QNetworkAccessManager*& m = managers_[static_cast<std::size_t>(session)];
        if (!m) {
            m = new QNetworkAccessManager;
            m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        return m;
    }
    // At shutdown: the replies go with their managers, and none is made again.
    void close() {
        closed_ = true;
        for (auto*& m : managers_) {
            delete m;
            m = nullptr;
        }
    }

private:
    std::array<QNetworkAccessManager*, 5> managers_{};
    bool closed_ = false;
};

struct TransferState : TransferHandle, std::enable_shared_from_this<TransferState> {
    Transfer transfer;
    QObject* anchor = nullptr;
    Managers* managers = nullptr;
    HostLimiter* limiter = nullptr;
    QString origin;          // scheme, host and port of the first request
    bool holdsSlot = false;  // network thread only
    bool waiting = false;    // network thread only
    std::atomic<bool> cancelled{false};
    QPointer<QNetworkReply> reply; // network thread only
    // The body being sent, a child of its reply once sent: Qt reads it until
    // the reply is destroyed, after the reply has finished or been aborted
    // too. Network thread only.
    QPointer<QFile> file;
    QTimer* deadline = nullptr;    // network thread only; a child of the anchor
    int redirects = 0;
    bool responded = false;
    std::optional<int> status;     // the final answer's, once its headers came
    qint64 received = 0;           // body bytes of the current reply
    QByteArray body;               // the current reply's, when not streamed

    // Pieces of body go to onData rather than into the result.
    bool streamsBody() const { return transfer.session == SessionKind::stream || transfer.onData; }

    void cancel() override {
        cancelled = true;
        if (onNetworkThread) {
            abortNow();
        } else {
            QMetaObject::invokeMethod(anchor, [self = shared_from_this()] { self->abortNow(); }, Qt::QueuedConnection);
        }
    }

    void abortNow() {
        if (waiting) limiter->withdraw(this);
        releaseSlot();
        dropReply();
        stopDeadline();
        forgetFile();
        // Drop the callbacks so whatever they hold is released now.
        transfer.onResponse = nullptr;
        transfer.onData = nullptr;
        transfer.onFinished = nullptr;
    }

    void dropReply() {
        if (!reply) return;
        // Only our own connections: Qt wires the reply to its transport too.
        QObject::disconnect(reply, nullptr, reply, nullptr);
        reply->abort();
        reply->deleteLater();
        reply = nullptr;
    }

    void stopDeadline() {
        if (!deadline) return;
        deadline->stop();
        deadline->deleteLater();
        deadline = nullptr;
    }

    // The deadline counts from the first request sent, across redirects,
    // never from the wait for a free connection.
    void startDeadline() {
        if (deadline || transfer.request.deadlineMs <= 0 || transfer.session == SessionKind::stream) return;
        deadline = new QTimer(anchor);
        deadline->setSingleShot(true);
        std::weak_ptr<TransferState> weak = weak_from_this();
        QObject::connect(deadline, &QTimer::timeout, deadline, [weak] {
            if (auto self = weak.lock()) self->refuse(false, self->reply ? self->reply->url() : self->transfer.request.url);
        });
        deadline->start(transfer.request.deadlineMs);
    }

    // Ends the transfer early: its answer is larger than allowed, or its
    // deadline has passed. Whatever came of the body is dropped.
    void refuse(bool tooLarge, const QUrl& url) {
        if (cancelled) return;
        TransferResult result;
        result.url = url;
        result.status = status;
        result.tooLarge = tooLarge;
        result.pastDeadline = !tooLarge;
        // The path only: a query may carry what the user searched for.
        const std::string call = transfer.request.method.toStdString() + " " + url.path().toStdString();
        if (tooLarge) {
            result.error = "the answer to " + call + " is larger than the " + std::to_string(transfer.request.maxAnswerBytes) + " bytes allowed";
        } else {
            result.error = "The request timed out: " + call + " had no complete answer within " +
                           std::to_string((transfer.request.deadlineMs + 999) / 1000) + " s";
        }
        dropReply();
        forgetFile();
        body = QByteArray();
        finish(std::move(result));
    }

    bool overLimit(qint64 bytes) const { return transfer.request.maxAnswerBytes > 0 && bytes > transfer.request.maxAnswerBytes; }

    // A length announced past the limit is refused before any of it is read.
    void checkAnnounced(QNetworkReply* r) {
        const QVariant code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!code.isValid() || isRedirect(code.toInt())) return;
        status = code.toInt();
        bool ok = false;
        const qint64 announced = r->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (ok && overLimit(announced)) refuse(true, r->url());
    }

    // A file sent goes with its reply; only one never sent is deleted here.
    void forgetFile() {
        if (file && !file->parent()) delete file;
        file = nullptr;
    }

    void begin() {
        if (cancelled) return;
        if (limiter->acquire(shared_from_this())) send();
    }

    void releaseSlot() {
        if (!holdsSlot) return;
        holdsSlot = false;
        limiter->release(this);
    }

    void send() {
        if (cancelled) return;
        QNetworkAccessManager* manager = managers->get(transfer.session);
        if (!manager) return;
        startDeadline();
        received = 0;
        body.clear();
        QNetworkRequest request = toQt(transfer.request);
        QNetworkReply* r = nullptr;
        if (transfer.uploadFile) {
            forgetFile();
            file = new QFile(*transfer.uploadFile);
            if (!file->open(QIODevice::ReadOnly)) {
                TransferResult result;
                result.error = "could not open " + transfer.uploadFile->toStdString() + ": " + file->errorString().toStdString();
                result.url = transfer.request.url;
                forgetFile();
                finish(std::move(result));
                return;
            }
            r = manager->sendCustomRequest(request, transfer.request.method, file);
            file->setParent(r);
        } else if (transfer.request.body) {
            r = manager->sendCustomRequest(request, transfer.request.method, *transfer.request.body);
        } else {
            r = manager->sendCustomRequest(request, transfer.request.method);
        }
        reply = r;
        auto self = shared_from_this();
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [self, r] {
            if (r == self->reply) self->checkAnnounced(r);
        });
        r->setReadBufferSize(readBufferBytes);
        // Qt hands the bound on to its HTTP thread only once it has started
        // the request, which for a request with a body is its event loop's
        // next turn: set only before that, the bound was lost there, and the
        // thread read all a fast sender wrote, never back in its event loop
        // to hear an abort. Set again after Qt's start, in the same order.
        QMetaObject::invokeMethod(r, [r] { r->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
        if (!streamsBody()) {
            // Taken as it comes, so Qt's buffer never fills and stalls the answer.
            QObject::connect(r, &QNetworkReply::readyRead, r, [self, r] {
                if (r != self->reply) return;
                self->body.append(r->readAll());
                self->received = self->body.size();
                if (self->overLimit(self->received)) self->refuse(true, r->url());
            });
        } else {
            QObject::connect(r, &QNetworkReply::metaDataChanged, r, [self, r] {
                if (r == self->reply) self->maybeResponded(r);
            });
            QObject::connect(r, &QNetworkReply::readyRead, r, [self, r] {
                if (r != self->reply) return;
                self->maybeResponded(r);
                if (self->responded && !self->cancelled && self->transfer.onData) {
                    const QByteArray piece = r->readAll();
                    self->received += piece.size();
                    if (self->overLimit(self->received)) {
                        self->refuse(true, r->url());
                        return;
                    }
                    // A copy: the callback may cancel (and so clear) the transfer.
                    auto onData = self->transfer.onData;
                    onData(piece);
                }
            });
        }
        QObject::connect(r, &QNetworkReply::finished, r, [self, r] { self->finished(r); });
    }

    static bool isRedirect(int status) {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    void maybeResponded(QNetworkReply* r) {
        if (responded) return;
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isRedirect(status.toInt())) return;
        responded = true;
        if (transfer.onResponse && !cancelled) {
            auto onResponse = transfer.onResponse;
            onResponse(status.toInt());
        }
    }

    void finished(QNetworkReply* r) {
        if (r != reply || cancelled) return;
        reply = nullptr;
        r->deleteLater();
        const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray location = r->rawHeader("Location");
        if (statusAttr.isValid() && isRedirect(statusAttr.toInt()) && !location.isEmpty()) {
            if (follow(statusAttr.toInt(), r->url().resolved(QUrl::fromEncoded(location)))) return;
        }
        TransferResult result;
        result.url = r->url();
        if (statusAttr.isValid()) {
            result.status = statusAttr.toInt();
            status = result.status;
            maybeResponded(r);
        }
        const QByteArray rest = r->readAll();
        received += rest.size();
        if (overLimit(received)) {
            refuse(true, r->url());
            return;
        }
        if (streamsBody()) {
            if (!rest.isEmpty() && responded && transfer.onData) {
                auto onData = transfer.onData;
                onData(rest);
            }
            if (cancelled) return;
        } else {
            body.append(rest);
            result.data = std::move(body);
            body = QByteArray();
            result.hasData = true;
        }
        const auto code = r->error();
        // Status-derived errors (404 and the like) are told by the status itself.
        if (code != QNetworkReply::NoError && (!statusAttr.isValid() || code < 201 || code > 499)) {
            result.error = describeTransportError(r);
            if (!statusAttr.isValid()) result.hasData = false;
        } else if (code == QNetworkReply::NoError && statusAttr.isValid()) {
            if (auto cut = cutShort(r, statusAttr.toInt())) {
                Log::warn("answerCutShort", *cut, logFile);
                result.error = std::move(cut);
            }
        }
        forgetFile();
        finish(std::move(result));
    }

    // Qt may take the end of a kept-alive connection for the end of an answer
    // whose length it was told, and finish it as whole: a body short of that
    // length is a broken transfer. A Content-Encoding Qt decoded is left
    // alone, since the length counts the encoded bytes.
    std::optional<std::string> cutShort(QNetworkReply* r, int status) const {
        if (transfer.request.method == "HEAD" || status < 200 || status == 204 || status == 304) return std::nullopt;
        bool ok = false;
        const qint64 announced = r->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || announced <= received) return std::nullopt;
        const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
        const bool decoded = !encoding.isEmpty() && encoding != "identity" && !transfer.request.header("Accept-Encoding");
        if (decoded) return std::nullopt;
        return "Could not connect to the server: Connection closed after " + std::to_string(received) + " of the " +
               std::to_string(announced) + " bytes announced for " + transfer.request.method.toStdString() + " " +
               r->url().path().toStdString();
    }

    bool follow(int status, const QUrl& target) {
        if (!target.isValid() || ++redirects > maxRedirects) return false;
        const QString scheme = target.scheme().toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) return false;
        URLRequest& next = transfer.request;
        // Credentials stay with the origin that was asked; a redirect never
        // carries them elsewhere or over plain http to another machine.
        if (!sameOrigin(next.url, target) || !mayCarryCredentials(target)) {
            next.removeHeader("Authorization");
            next.removeHeader("Cookie");
        }
        const bool toGet = status == 303 || ((status == 301 || status == 302) && next.method != "GET" && next.method != "HEAD");
        if (toGet) {
            next.method = "GET";
            next.body.reset();
            transfer.uploadFile.reset();
            next.removeHeader("Content-Length");
        }
        next.url = target;
        forgetFile();
        send();
        return true;
    }

    // The thread has stopped: a caller still waiting learns it now.
    void shutDown() {
        // Nothing more starts: the limiter's thread is gone.
        holdsSlot = false;
        reply = nullptr;    // deleted with its manager
        deadline = nullptr; // its thread is gone; it goes with the process
        forgetFile();
        TransferResult result;
        result.url = transfer.request.url;
        result.error = "the network is shutting down";
        finish(std::move(result));
    }

    void finish(TransferResult result) {
        // Freed before the callback so a transfer it starts queues behind those waiting.
        releaseSlot();
        stopDeadline();
        auto done = std::move(transfer.onFinished);
        transfer.onResponse = nullptr;
        transfer.onData = nullptr;
        if (done && !cancelled) done(std::move(result));
    }
};

bool HostLimiter::acquire(const std::shared_ptr<TransferState>& state) {
    const int max = limit(state->transfer.session);
    if (max <= 0) return true;
    Slot& slot = slots_[{state->transfer.session, state->origin}];
    if (slot.active < max && slot.waiting.empty()) {
        ++slot.active;
        state->holdsSlot = true;
        return true;
    }
    state->waiting = true;
    slot.waiting.push_back(state);
    return false;
}

void HostLimiter::release(TransferState* state) {
    auto it = slots_.find({state->transfer.session, state->origin});
    if (it == slots_.end()) return;
    Slot& slot = it->second;
    --slot.active;
    while (slot.active < limit(state->transfer.session) && !slot.waiting.empty()) {
        auto next = std::move(slot.waiting.front());
        slot.waiting.pop_front();
        next->waiting = false;
        // Cancelled from another thread while waiting: its abort is on its way.
        if (next->cancelled) continue;
        ++slot.active;
        next->holdsSlot = true;
        next->send(); // may finish at once and release again, re-entering here
    }
}

void HostLimiter::withdraw(TransferState* state) {
    auto it = slots_.find({state->transfer.session, state->origin});
    state->waiting = false;
    if (it == slots_.end()) return;
    std::erase_if(it->second.waiting, [state](const auto& w) { return w.get() == state; });
}

QString originKey(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QStringLiteral("https") ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

} // namespace

struct QtNetworkTransport::Impl {
    QThread thread;
    std::mutex transfersLock;
    std::vector<std::weak_ptr<TransferState>> transfers; // every transfer started
    std::atomic<bool> stopped{false};
    QObject* anchor = nullptr;
    Managers managers;
    HostLimiter limiter;
};

QtNetworkTransport::QtNetworkTransport() : impl_(new Impl) {
    impl_->thread.setObjectName(QStringLiteral("Cloud.network"));
    impl_->anchor = new QObject;
    impl_->anchor->moveToThread(&impl_->thread);
    network::releaseTlsStateWhenFinished(impl_->thread);
    impl_->thread.start();
    // Every transfer is queued behind this, so it runs marked as on the
    // network thread.
    QMetaObject::invokeMethod(impl_->anchor, [] { onNetworkThread = true; }, Qt::QueuedConnection);
}

QtNetworkTransport::~QtNetworkTransport() = default; // kept for the life of the process

void QtNetworkTransport::stop() {
    Impl* impl = impl_;
    if (impl->stopped) return;
    QMetaObject::invokeMethod(impl->anchor, [impl] { impl->managers.close(); }, Qt::BlockingQueuedConnection);
    impl->stopped = true;
    impl->thread.quit();
    impl->thread.wait();
    std::vector<std::weak_ptr<TransferState>> transfers;
    {
        std::lock_guard guard(impl->transfersLock);
        transfers.swap(impl->transfers);
    }
    for (auto& w : transfers) {
        if (auto t = w.lock()) t->shutDown();
    }
}

bool QtNetworkTransport::isNetworkThread() const { return onNetworkThread; }

std::shared_ptr<TransferHandle> QtNetworkTransport::start(Transfer transfer) {
    auto state = std::make_shared<TransferState>();
    if (impl_->stopped) {
        TransferResult result;
        result.url = transfer.request.url;
        result.error = "the network is shutting down";
        if (transfer.onFinished) transfer.onFinished(std::move(result));
        return state;
    }
    state->anchor = impl_->anchor;
    state->managers = &impl_->managers;
    state->limiter = &impl_->limiter;
    state->origin = originKey(transfer.request.url);
    {
        std::lock_guard guard(impl_->transfersLock);
        std::erase_if(impl_->transfers, [](const auto& w) { return w.expired(); });
        impl_->transfers.push_back(state);
    }
    state->transfer = std::move(transfer);
    if (onNetworkThread) {
        state->begin();
    } else {
        QMetaObject::invokeMethod(impl_->anchor, [state] { state->begin(); }, Qt::QueuedConnection);
    }
    return state;
}

} // namespace velmora::cloud
