#include "VelmoraKit/cloud/Network.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <mutex>

#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/cloud/TransferLimits.h"

namespace velmora::cloud {

namespace {

// 127.0.0.0/8 in any form the C library reads ("127.1" too), ::1, and
// IPv4-mapped loopback addresses.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QByteArray text = host.toLatin1();
    if (host.contains(QLatin1Char(':'))) {
        in6_addr v6{};
        if (::inet_pton(AF_INET6, text.constData(), &v6) != 1) return false;
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    in_addr v4{};
    if (text.isEmpty() || ::inet_aton(text.constData(), &v4) == 0) return false;
    return (ntohl(v4.s_addr) >> 24) == 127;
}

} // namespace

std::optional<QByteArray> URLRequest::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

void URLRequest::setHeader(const QByteArray& name, QByteArray value) {
    removeHeader(name);
    headers.emplace_back(name, std::move(value));
}

void URLRequest::removeHeader(const QByteArray& name) {
    std::erase_if(headers, [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool mayCarryCredentials(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    return scheme == QStringLiteral("http") && isLoopbackHost(url.host());
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

namespace network {
namespace {

std::atomic<bool> stopped{false};
std::mutex hooksLock;
std::vector<std::function<void()>> shutdownHooks;

// A transfer that never starts: the network is gone or cannot be loaded.
std::shared_ptr<TransferHandle> failAtOnce(Transfer& transfer, std::string error) {
    struct Nothing : TransferHandle {
        void cancel() override {}
    };
    TransferResult result;
    result.url = transfer.request.url;
    result.error = std::move(error);
    if (transfer.onFinished) transfer.onFinished(std::move(result));
    return std::make_shared<Nothing>();
}

// Runs while the application object is destroyed: the transfers end and the
// thread stops before Qt's own globals go away under it; then the services
// wait for their own queues.
void stopNetwork() {
    if (stopped.exchange(true)) return;
    if (NetworkModule* module = NetworkModule::loaded()) module->stop();
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard guard(hooksLock);
        hooks.swap(shutdownHooks);
    }
    for (auto& hook : hooks) hook();
}

} // namespace
} // namespace network

Network::Network() = default;
Network::~Network() = default; // kept for the life of the process

Network& Network::shared() {
    // Never destroyed: transfers may still complete while the process ends.
    static Network* instance = [] {
        auto* n = new Network;
        if (QCoreApplication::instance()) qAddPostRoutine(network::stopNetwork);
        return n;
    }();
    return *instance;
}

bool Network::isNetworkThread() {
    const NetworkModule* module = NetworkModule::loaded();
    return module && module->isNetworkThread();
}

void Network::addShutdownHook(std::function<void()> hook) {
    std::lock_guard guard(network::hooksLock);
    network::shutdownHooks.push_back(std::move(hook));
}

namespace network {
namespace {

// Every transfer but a stream gets a size limit and a total deadline; those
// of the request win when it names them.
void applyLimits(Transfer& transfer) {
    if (transfer.session == SessionKind::stream) return;
    URLRequest& request = transfer.request;
    if (request.maxAnswerBytes > 0 && request.deadlineMs > 0) return;
    const TransferLimits limits = TransferLimits::current();
    if (request.maxAnswerBytes <= 0) {
        if (transfer.session != SessionKind::download) {
            request.maxAnswerBytes = limits.json;
        } else {
            // Streamed pieces go to a file; a body kept whole stays in memory.
            request.maxAnswerBytes = transfer.onData ? limits.file : limits.heldInMemory;
        }
    }
    if (request.deadlineMs <= 0) {
        qint64 sent = request.body ? request.body->size() : 0;
        if (transfer.uploadFile) sent = std::max<qint64>(0, QFileInfo(*transfer.uploadFile).size());
        request.deadlineMs = limits.deadlineMs(transfer.session, sent + request.maxAnswerBytes);
    }
}

} // namespace
} // namespace network

std::shared_ptr<TransferHandle> Network::start(Transfer transfer) {
    if (network::stopped) return network::failAtOnce(transfer, "the network is shutting down");
    network::applyLimits(transfer);
    auto module = NetworkModule::shared();
    if (!module) return network::failAtOnce(transfer, module.error());
    return (*module)->start(std::move(transfer));
}

} // namespace velmora::cloud
