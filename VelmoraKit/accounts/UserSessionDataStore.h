#pragma once
// Where the signed-in user's session lives between launches: one keychain
// item, found by a service of our own and a fixed account (never by service
// alone, so an item planted under a look-alike name is never read as ours).
//
// Every operation runs on the store's own serial queue, so a save's read,
// write and read-back never interleave with another operation, and no caller
// thread (the GUI's least of all) waits on the keychain.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/accounts/AccountError.h"
#include "VelmoraKit/accounts/Session.h"
#include "VelmoraKit/accounts/UserSessionPropertyListCoder.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Future.h"

namespace velmora {

class UserSessionDataStore {
public:
    virtual ~UserSessionDataStore() = default;
    // The stored session; absent when there is none or it no longer decodes
    // (such an item is removed).
    virtual Future<std::optional<UserSession>, AccountError> read() = 0;
    // The same, asked of the keychain itself: for a decision that must see an
    // item changed or removed from outside the application.
    virtual Future<std::optional<UserSession>, AccountError> readFromKeychain() = 0;
    // Writes the session and yields it as read back.
    virtual Future<UserSession, AccountError> save(const UserSession& session) = 0;
    // Removes the stored item, whichever session it holds.
    virtual Future<void, AccountError> remove(const UserSession& session) = 0;
    // Writes `next` only while the stored session is still `expected` (the
    // same subject and refresh token), so a renewal finishing after a sign-out
    // or another sign-in cannot bring its session back. Yields the session as
    // read back, or nothing when the stored one had changed.
    virtual Future<std::optional<UserSession>, AccountError> replace(const Session& expected, const UserSession& next) = 0;
};

class KeychainUserSessionDataStore final : public UserSessionDataStore {
public:
    KeychainUserSessionDataStore();

    // "<bundle id>.session" and "user_session".
    static std::string service();
    static constexpr const char* account = "user_session";

    Future<std::optional<UserSession>, AccountError> read() override;
    Future<std::optional<UserSession>, AccountError> readFromKeychain() override;
    Future<UserSession, AccountError> save(const UserSession& session) override;
    Future<void, AccountError> remove(const UserSession& session) override;
    Future<std::optional<UserSession>, AccountError> replace(const Session& expected, const UserSession& next) override;

private:
    // Reads asked for while none has reached the keychain yet, answered together.
    struct PendingRead {
        std::vector<Promise<std::optional<UserSession>, AccountError>> readers;
    };

    std::expected<std::optional<UserSession>, AccountError> readNow() const;
    // The keychain's item, from memory when a read or write in this process
    // has seen it (the item is ours: it changes only through these stores),
    // so a request's token needs no trip to the keychain.
    std::expected<std::optional<UserSession>, AccountError> readKnown(bool fromKeychain) const;
    // Around a write: what the item holds is unsure until it ends, and then
    // it is what the write left, or unsure still when that is unknown.
    static void forget();
    static void remember(std::optional<std::optional<UserSession>> left);
    void closePendingRead();

    UserSessionPropertyListCoder userSessionCoder_;
    std::mutex pendingLock_;
    std::shared_ptr<PendingRead> pendingRead_;
    DispatchQueue queue_;
};

} // namespace velmora
