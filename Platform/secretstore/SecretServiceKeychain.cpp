#include "Platform/SecretServiceKeychain.h"

#include <QObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>
#include <qt6keychain/keychain.h>

namespace velmora::platform {

namespace {

// A store that does not answer within this time is treated as failing.
constexpr auto jobTimeout = std::chrono::seconds(30);

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QByteArray data;
};

Keychain::Error toError(const JobResult& r) {
    return {static_cast<std::int32_t>(r.error), r.errorString.toStdString()};
}

// QtKeychain's jobs need an event loop, so they run on a thread of their own;
// each call waits for its job, so never call it from that thread.
class QtSecretServiceKeychain final : public Keychain {
public:
    QtSecretServiceKeychain();
    ~QtSecretServiceKeychain() override;

    static std::shared_ptr<Keychain> connect(const std::optional<KeychainItemName>& first);

    std::expected<bool, Error> contains(const std::string& service, const std::string& account) override;
    std::expected<std::optional<std::string>, Error> readString(const std::string& service,
                                                                const std::string& account) override;
    std::expected<void, Error> addOrReplace(const std::string& service, const std::string& account,
                                            const std::string& value, const ItemAttributes& attributes) override;
    std::expected<void, Error> remove(const std::string& service, const std::string& account) override;

private:
    // What a look-up found, kept for the next read of its item: the one made
    // while connecting, and that of contains(), whose positive answer the
    // caller follows with a read of the item.
    struct EarlyRead {
        KeychainItemName item;
        std::optional<std::string> value;
    };
    void keepEarlyRead(KeychainItemName item, std::optional<std::string> value);
    std::optional<std::optional<std::string>> takeEarlyRead(const std::string& service, const std::string& account);
    void dropEarlyRead(const std::string& service, const std::string& account);

    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives on thread_
    std::mutex earlyLock_;
    std::vector<EarlyRead> early_;
};

} // namespace

QtSecretServiceKeychain::QtSecretServiceKeychain() : thread_(std::make_unique<QThread>()) {
    thread_->setObjectName("SecretServiceKeychain");
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
}

QtSecretServiceKeychain::~QtSecretServiceKeychain() {
    thread_->quit();
    thread_->wait();
}

namespace {

// Starts the job on the keychain's thread and waits for its end.
template <class MakeJob> JobResult run(QObject* context, MakeJob makeJob) {
    auto promise = std::make_shared<std::promise<JobResult>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(context, [context, promise, makeJob] {
        QKeychain::Job* job = makeJob(context);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, context, [promise](QKeychain::Job* finished) {
            JobResult r{finished->error(), finished->errorString(), {}};
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) r.data = read->binaryData();
            promise->set_value(std::move(r));
        });
        job->start();
    });
    if (future.wait_for(jobTimeout) != std::future_status::ready) {
        return {QKeychain::OtherError, QStringLiteral("the secret store did not answer"), {}};
    }
    return future.get();
}

QKeychain::Job* makeReadJob(const QString& service, const QString& account, QObject* parent) {
    auto* job = new QKeychain::ReadPasswordJob(service, parent);
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

} // namespace

std::shared_ptr<Keychain> QtSecretServiceKeychain::connect(const std::optional<KeychainItemName>& first) {
    auto keychain = std::make_shared<QtSecretServiceKeychain>();
    // A look-up answered tells that somebody serves the store. Of the item
    // read first, it saves that read a second round of the store's exchanges.
    if (first) {
        const auto found = run(keychain->context_, [first](QObject* parent) {
            return makeReadJob(QString::fromStdString(first->service), QString::fromStdString(first->account), parent);
        });
        if (found.error == QKeychain::NoError || found.error == QKeychain::EntryNotFound) {
            std::optional<std::string> value;
            if (found.error == QKeychain::NoError) value = found.data.toStdString();
            keychain->keepEarlyRead(*first, std::move(value));
            return keychain;
        }
        // Refused (a locked keyring left closed, say): the item's own read
        // meets that again; whether the store is served is told below.
    }
    // An item that never exists: its look-up asks nothing of the user.
    const auto probe = run(keychain->context_, [](QObject* parent) {
        return makeReadJob(QStringLiteral("Velmora"), QStringLiteral("keychain-probe"), parent);
    });
    if (probe.error != QKeychain::NoError && probe.error != QKeychain::EntryNotFound) return nullptr;
    return keychain;
}

void QtSecretServiceKeychain::keepEarlyRead(KeychainItemName item, std::optional<std::string> value) {
    std::lock_guard guard(earlyLock_);
    std::erase_if(early_, [&](const EarlyRead& e) { return e.item == item; });
    early_.push_back({std::move(item), std::move(value)});
}

std::optional<std::optional<std::string>> QtSecretServiceKeychain::takeEarlyRead(const std::string& service,
                                                                                 const std::string& account) {
    std::lock_guard guard(earlyLock_);
    const auto found = std::find_if(early_.begin(), early_.end(), [&](const EarlyRead& e) { return e.item == KeychainItemName{service, account}; });
    if (found == early_.end()) return std::nullopt;
    auto value = std::move(found->value);
    early_.erase(found);
    return value;
}

void QtSecretServiceKeychain::dropEarlyRead(const std::string& service, const std::string& account) {
    std::lock_guard guard(earlyLock_);
    std::erase_if(early_, [&](const EarlyRead& e) { return e.item == KeychainItemName{service, account}; });
}

std::expected<bool, Keychain::Error> QtSecretServiceKeychain::contains(const std::string& service, const std::string& account) {
    auto r = readString(service, account);
    if (!r) return std::unexpected(r.error());
    if (*r) keepEarlyRead({service, account}, *r);
    return r->has_value();
}

std::expected<std::optional<std::string>, Keychain::Error> QtSecretServiceKeychain::readString(const std::string& service,
                                                                                           const std::string& account) {
    if (auto early = takeEarlyRead(service, account)) return *early;
    const auto r = run(context_, [service, account](QObject* parent) {
        return makeReadJob(QString::fromStdString(service), QString::fromStdString(account), parent);
    });
    if (r.error == QKeychain::EntryNotFound) return std::optional<std::string>();
    if (r.error != QKeychain::NoError) return std::unexpected(toError(r));
    return std::optional<std::string>(r.data.toStdString());
}

std::expected<void, Keychain::Error> QtSecretServiceKeychain::addOrReplace(const std::string& service, const std::string& account,
                                                                        const std::string& value, const ItemAttributes&) {
    dropEarlyRead(service, account);
    const auto r = run(context_, [service, account, value](QObject* parent) {
        auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service), parent);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(account));
        job->setBinaryData(QByteArray::fromStdString(value));
        return job;
    });
    if (r.error != QKeychain::NoError) return std::unexpected(toError(r));
    return {};
}

std::expected<void, Keychain::Error> QtSecretServiceKeychain::remove(const std::string& service, const std::string& account) {
    dropEarlyRead(service, account);
    const auto r = run(context_, [service, account](QObject* parent) {
        auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service), parent);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(account));
        return job;
    });
    if (r.error != QKeychain::NoError && r.error != QKeychain::EntryNotFound) return std::unexpected(toError(r));
    return {};
}

namespace {

class QtSecretStoreModule final : public SecretStoreModule {
public:
    std::shared_ptr<Keychain> connect(const std::optional<KeychainItemName>& first) override {
        return QtSecretServiceKeychain::connect(first);
    }
};

} // namespace

} // namespace velmora::platform

extern "C" __attribute__((visibility("default"))) velmora::platform::SecretStoreModule* VELMORA_SECRET_STORE_ENTRY() {
    static auto* module = new velmora::platform::QtSecretStoreModule;
    return module;
}
