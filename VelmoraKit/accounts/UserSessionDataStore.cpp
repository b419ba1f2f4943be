#include "VelmoraKit/accounts/UserSessionDataStore.h"

#include "Platform/Bundle.h"
#include "Platform/Keychain.h"

#include <cstdint>
#include <mutex>

namespace velmora {

namespace {
const platform::Keychain::ItemAttributes kAttributes{platform::Keychain::Accessibility::afterFirstUnlock, false};
// What a write left in the keychain; nothing when that is unsure.
using Left = std::optional<std::optional<UserSession>>;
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

namespace {
// Shared by every store in the process, as the keychain item is. The
// generation moves at each write, so a read that met the keychain before a
// write ended never puts back what the write replaced.
struct KnownSession {
    std::mutex lock;
    std::uint64_t generation = 0;
    std::weak_ptr<platform::Keychain> keychain;
    std::optional<std::optional<UserSession>> session;
};

KnownSession& known() {
    static KnownSession instance;
    return instance;
}
} // namespace

std::expected<std::optional<UserSession>, AccountError> KeychainUserSessionDataStore::readKnown(bool fromKeychain) const {
    auto& k = known();
    const auto keychain = platform::Keychain::shared();
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(k.lock);
        if (!fromKeychain && k.session && k.keychain.lock() == keychain) return *k.session;
        generation = k.generation;
    }
    auto read = readNow();
    std::lock_guard guard(k.lock);
    if (read && k.generation == generation) {
        k.keychain = keychain;
        k.session = *read;
    }
    return read;
}

void KeychainUserSessionDataStore::forget() { remember(std::nullopt); }

void KeychainUserSessionDataStore::remember(std::optional<std::optional<UserSession>> left) {
    auto& k = known();
    const auto keychain = platform::Keychain::shared();
    std::lock_guard guard(k.lock);
    ++k.generation;
    k.keychain = keychain;
    k.session = std::move(left);
}

// Every request asks for the session's token: reads asked for while one is
// still waiting its turn are answered together, after all of them were asked,
// from what the last read or write in the process found, so the keychain is
// read once. A write closes the waiting read to newcomers, so a read asked
// for after a write always sees it.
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
        const auto result = readKnown(false);
        for (const auto& reader : readers) reader.complete(result);
    });
    return promise.future();
}

Future<std::optional<UserSession>, AccountError> KeychainUserSessionDataStore::readFromKeychain() {
    Promise<std::optional<UserSession>, AccountError> promise;
    queue_.async([this, promise] { promise.complete(readKnown(true)); });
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
        forget();
        if (auto before = readNow(); !before) {
            forget();
            promise.fail(before.error());
            return;
        }
        if (!platform::Keychain::shared()->addOrReplace(service(), account, encoded, kAttributes)) {
            forget();
            promise.fail(KeychainUserSessionDataStoreError::unknown);
            return;
        }
        auto after = readNow();
        remember(after ? Left(*after) : std::nullopt);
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
        forget();
        auto before = readNow();
        if (!before) return (void)promise.fail(before.error());
        if (!*before || (*before)->session.sub != expected.sub || (*before)->session.refreshToken != expected.refreshToken) {
            remember(Left(*before));
            promise.succeed(std::nullopt);
            return;
        }
        if (!platform::Keychain::shared()->addOrReplace(service(), account, encoded, kAttributes)) {
            forget();
            promise.fail(KeychainUserSessionDataStoreError::unknown);
            return;
        }
        auto after = readNow();
        remember(after ? Left(*after) : std::nullopt);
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
        forget();
        if (platform::Keychain::shared()->remove(service(), account)) {
            remember(Left(std::optional<UserSession>()));
            promise.succeed();
        } else {
            forget();
            promise.fail(KeychainUserSessionDataStoreError::unknown);
        }
    });
    return promise.future();
}

} // namespace velmora
