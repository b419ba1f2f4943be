#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebSocket>

#include <mutex>

#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/network/ApiServerEngine.h"
#include "VelmoraKit/network/NetworkTransport.h"

namespace velmora::cloud {

namespace {

class QtNetworkModule final : public NetworkModule {
public:
    std::shared_ptr<TransferHandle> start(Transfer transfer) override { return transport().start(std::move(transfer)); }

    bool isNetworkThread() const override {
        const QtNetworkTransport* t = transport_.load(std::memory_order_acquire);
        return t && t->isNetworkThread();
    }

    void stop() override {
        if (QtNetworkTransport* t = transport_.load(std::memory_order_acquire)) t->stop();
    }

    std::unique_ptr<ApiServerEngine> makeServer(const std::string& name) override { return makeQtApiServerEngine(name); }

    std::uint16_t peerPort(QObject* session) const override {
        auto* socket = qobject_cast<QWebSocket*>(session);
        return socket ? socket->peerPort() : 0;
    }

    void sendText(QObject* session, const QString& text) override {
        if (auto* socket = qobject_cast<QWebSocket*>(session)) socket->sendTextMessage(text);
    }

    void closeSession(QObject* session, const QString& reason) override {
        if (auto* socket = qobject_cast<QWebSocket*>(session)) socket->close(QWebSocketProtocol::CloseCodeNormal, reason);
    }

    void download(const QUrl& url, qint64 maxBytes, std::function<void(std::expected<QByteArray, std::string>)> done) override {
        auto* manager = new QNetworkAccessManager();
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = manager->get(request);
        auto tooLarge = std::make_shared<bool>(false);
        auto checkSize = [reply, maxBytes, tooLarge] {
            const auto announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if ((announced.isValid() && announced.toLongLong() > maxBytes) || reply->bytesAvailable() > maxBytes) {
                *tooLarge = true;
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, checkSize);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, manager, done = std::move(done), tooLarge] {
            std::expected<QByteArray, std::string> result = std::unexpected(std::string("image download too large"));
            if (!*tooLarge) {
                if (reply->error() == QNetworkReply::NoError) {
                    result = reply->readAll();
                } else {
                    result = std::unexpected(reply->errorString().toStdString());
                }
            }
            reply->deleteLater();
            manager->deleteLater();
            if (done) done(std::move(result));
        });
    }

private:
    // Made with the first transfer: a server alone needs no transfer thread.
    QtNetworkTransport& transport() {
        std::call_once(made_, [this] { transport_.store(new QtNetworkTransport, std::memory_order_release); });
        return *transport_.load(std::memory_order_acquire);
    }

    std::once_flag made_;
    std::atomic<QtNetworkTransport*> transport_{nullptr};
};

} // namespace

} // namespace velmora::cloud

extern "C" __attribute__((visibility("default"))) velmora::cloud::NetworkModule* VELMORA_NETWORK_ENTRY() {
    // Kept for the life of the process: transfers may end during the statics' destruction.
    static auto* module = new velmora::cloud::QtNetworkModule;
    return module;
}
