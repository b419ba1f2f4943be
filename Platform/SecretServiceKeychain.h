#pragma once
// The keychain kept by the desktop's secret store (the Secret Service on this
// machine). Its jobs need an event loop, so they run on a thread of their own;
// each call waits for its job, so never call it from that thread.
#include <QObject>
#include <memory>

#include "Platform/Keychain.h"

class QThread;

namespace velmora::platform {

class SecretServiceKeychain final : public Keychain {
public:
    // Null when the desktop has no secret store to talk to (no session bus,
    // nobody serving it): the caller keeps its in-memory keychain then.
    static std::shared_ptr<SecretServiceKeychain> connect();
    ~SecretServiceKeychain() override;

    std::expected<bool, Error> contains(const std::string& service, const std::string& account) override;
    std::expected<std::optional<std::string>, Error> readString(const std::string& service,
                                                                const std::string& account) override;
    std::expected<void, Error> addOrReplace(const std::string& service, const std::string& account,
                                            const std::string& value, const ItemAttributes& attributes) override;
    std::expected<void, Error> remove(const std::string& service, const std::string& account) override;

    SecretServiceKeychain();

private:
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr; // lives on thread_
};

} // namespace velmora::platform
