#include "Platform/SecretServiceKeychain.h"

#include <QObject>
#include <QThread>
#include <chrono>
#include <future>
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

    static std::shared_ptr<Keychain> connect();

    std::expected<bool, Error> contains(const std::string& service, const std::string& account) override;
    std::expected<std::optional<std::string>, Error> readString(const std::string& service,
                                                                const std::string& account) override;
    std::expected<void, Error> addOrReplace(const std::string& service, const std::string& account,
                                            const std::string& value, const ItemAttributes& attributes) override;
    std::expected<void, Error> remove(const std::string& service, const std::string& account) override;

private:
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives on thread_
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

} // namespace

std::shared_ptr<Keychain> QtSecretServiceKeychain::connect() {
    auto keychain = std::make_shared<QtSecretServiceKeychain>();
    // A look-up of an item that never exists tells whether anybody serves the store.
    const auto probe = run(keychain->context_, [](QObject* parent) {
        auto* job = new QKeychain::ReadPasswordJob(QStringLiteral("Velmora"), parent);
        job->setInsecureFallback(false);
        job->setKey(QStringLiteral("keychain-probe"));
        return job;
    });
    if (probe.error != QKeychain::NoError && probe.error != QKeychain::EntryNotFound) return nullptr;
    return keychain;
}

std::expected<bool, Keychain::Error> QtSecretServiceKeychain::contains(const std::string& service, const std::string& account) {
    auto r = readString(service, account);
    if (!r) return std::unexpected(r.error());
    return r->has_value();
}

std::expected<std::optional<std::string>, Keychain::Error> QtSecretServiceKeychain::readString(const std::string& service,
                                                                                           const std::string& account) {
    const auto r = run(context_, [service, account](QObject* parent) {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service), parent);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(account));
        return job;
    });
    if (r.error == QKeychain::EntryNotFound) return std::optional<std::string>();
    if (r.error != QKeychain::NoError) return std::unexpected(toError(r));
    return std::optional<std::string>(r.data.toStdString());
}

std::expected<void, Keychain::Error> QtSecretServiceKeychain::addOrReplace(const std::string& service, const std::string& account,
                                                                        const std::string& value, const ItemAttributes&) {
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
    std::shared_ptr<Keychain> connect() override { return QtSecretServiceKeychain::connect(); }
};

} // namespace

} // namespace velmora::platform

extern "C" __attribute__((visibility("default"))) velmora::platform::SecretStoreModule* VELMORA_SECRET_STORE_ENTRY() {
    static auto* module = new velmora::platform::QtSecretStoreModule;
    return module;
}
