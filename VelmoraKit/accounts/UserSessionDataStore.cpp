#include "VelmoraKit/accounts/UserSessionDataStore.h"

#include "Platform/Bundle.h"
#include "Platform/Keychain.h"

namespace velmora {

namespace {
const platform::Keychain::ItemAttributes kAttributes{platform::Keychain::Accessibility::afterFirstUnlock, false};
} // namespace

KeychainUserSessionDataStore::KeychainUserSessionDataStore() : queue_("UserSessionDataStore") {}

std::string KeychainUserSessionDataStore::service() { return platform::Bundle::identifier() + ".session"; }

// The facility holds text, so the binary property list is kept as base64.
std::expected<std::optional<UserSession>, AccountError> KeychainUserSessionDataStore::readNow() const {
    auto keychain = platform::Keychain::shared();
    auto stored = keychain->readString(service(), account);
    if (!stored) return std::unexpected(AccountError(KeychainUserSessionDataStoreError::unknown));
    if (!*stored) return std::optional<UserSession>();
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(**stored));
    auto session = userSessionCoder_.decode(bytes);
    if (!session) {
        // Unreadable (an older shape, or damaged): no session at all.
        (void)keychain->remove(service(), account);
        return std::optional<UserSession>();
    }
    return std::optional<UserSession>(std::move(*session));
}

// Every request asks for the session's token: reads asked for while one is
// still waiting its turn are answered by that one keychain read, which comes
// after all of them were asked. A write closes the waiting read to newcomers,
// so a read asked for after a write always sees it.
Future<std::optional<UserSession>, AccountError> KeychainUserSessionDataStore::read() {
    Promise<std::optional<UserSession>, AccountError> promise;
    std::shared_ptr<PendingRead> pending;
    {
        std::lock_guard guard(pendingLock_);
        if (pendingRead_) {
            pendingRead_->readers.push_back(promise);
            return promise.future();
        }
        pending = pendingRead_ = std::make_shared<PendingRead>();
        pending->readers.push_back(promise);
    }
    queue_.async([this, pending] {
        std::vector<Promise<std::optional<UserSession>, AccountError>> readers;
        {
            std::lock_guard guard(pendingLock_);
            if (pendingRead_ == pending) pendingRead_.reset();
            readers.swap(pending->readers);
        }
        const auto result = readNow();
        for (const auto& reader : readers) reader.complete(result);
    });
    return promise.future();
}

void KeychainUserSessionDataStore::closePendingRead() {
    std::lock_guard guard(pendingLock_);
    pendingRead_.reset();
}

Future<UserSession, AccountError> KeychainUserSessionDataStore::save(const UserSession& session) {
    Promise<UserSession, AccountError> promise;
    const std::string encoded = userSessionCoder_.encode(session).toBase64().toStdString();
    closePendingRead();
    queue_.async([this, promise, encoded] {
        if (auto before = readNow(); !before) {
            promise.fail(before.error());
            return;
        }
        if (!platform::Keychain::shared()->addOrReplace(service(), account, encoded, kAttributes)) {
            promise.fail(KeychainUserSessionDataStoreError::unknown);
            return;
        }
        auto after = readNow();
        if (!after) {
            promise.fail(after.error());
        } else if (!*after) {
            promise.fail(VelmoraError::unexpectedNil());
        } else {
            promise.succeed(std::move(**after));
        }
    });
    return promise.future();
}

Future<std::optional<UserSession>, AccountError> KeychainUserSessionDataStore::replace(const Session& expected,
                                                                                       const UserSession& next) {
    Promise<std::optional<UserSession>, AccountError> promise;
    const std::string encoded = userSessionCoder_.encode(next).toBase64().toStdString();
    closePendingRead();
    queue_.async([this, promise, encoded, expected] {
        auto before = readNow();
        if (!before) return (void)promise.fail(before.error());
        if (!*before || (*before)->session.sub != expected.sub || (*before)->session.refreshToken != expected.refreshToken) {
            promise.succeed(std::nullopt);
            return;
        }
        if (!platform::Keychain::shared()->addOrReplace(service(), account, encoded, kAttributes)) {
            promise.fail(KeychainUserSessionDataStoreError::unknown);
            return;
        }
        auto after = readNow();
        if (!after) return (void)promise.fail(after.error());
        if (!*after) return (void)promise.fail(VelmoraError::unexpectedNil());
        promise.succeed(std::move(*after));
    });
    return promise.future();
}

Future<void, AccountError> KeychainUserSessionDataStore::remove(const UserSession&) {
    Promise<void, AccountError> promise;
    closePendingRead();
    queue_.async([promise] {
        if (platform::Keychain::shared()->remove(service(), account)) {
            promise.succeed();
        } else {
            promise.fail(KeychainUserSessionDataStoreError::unknown);
        }
    });
    return promise.future();
}

} // namespace velmora
