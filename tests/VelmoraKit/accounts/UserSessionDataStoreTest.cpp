// The session store over the simulated keychain.
#include <gtest/gtest.h>

#include <QTimeZone>

#include <condition_variable>
#include <mutex>

#include "Platform/sim/SimulatedKeychain.h"
#include "VelmoraKit/accounts/UserSessionDataStore.h"

namespace user_session_data_store_test {

using namespace velmora;
using platform::sim::SimulatedKeychain;
using namespace std::chrono_literals;

namespace {

template <class T> std::expected<T, AccountError> await(const Future<T, AccountError>& f) {
    auto r = f.wait(20s);
    if (!r) return std::unexpected(AccountError(VelmoraError::unexpectedNil()));
    return *r;
}

UserSession sample(const std::string& token) {
    UserProfile profile;
    profile.id = "u1";
    return UserSession{Session{token, "idt", "auth0|1", QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()),
                               "Bearer", std::nullopt, true},
                       profile};
}

// Passes everything to another keychain, holding reads until released and
// counting them, as a secret store that takes its time over each one.
class HeldKeychain final : public platform::Keychain {
public:
    explicit HeldKeychain(std::shared_ptr<Keychain> inner) : inner_(std::move(inner)) {}
    std::expected<bool, Error> contains(const std::string& s, const std::string& a) override { return inner_->contains(s, a); }
    std::expected<std::optional<std::string>, Error> readString(const std::string& s, const std::string& a) override {
        std::unique_lock guard(lock_);
        ++reads_;
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(guard, 20s, [this] { return released_; });
        --waiting_;
        return inner_->readString(s, a);
    }
    std::expected<void, Error> addOrReplace(const std::string& s, const std::string& a, const std::string& v,
                                            const ItemAttributes& at) override {
        return inner_->addOrReplace(s, a, v, at);
    }
    std::expected<void, Error> remove(const std::string& s, const std::string& a) override { return inner_->remove(s, a); }

    bool waitForAHeldRead() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [this] { return waiting_ > 0; });
    }
    void release() {
        std::lock_guard guard(lock_);
        released_ = true;
        changed_.notify_all();
    }
    int reads() {
        std::lock_guard guard(lock_);
        return reads_;
    }

private:
    std::shared_ptr<Keychain> inner_;
    std::mutex lock_;
    std::condition_variable changed_;
    int reads_ = 0;
    int waiting_ = 0;
    bool released_ = false;
};

class UserSessionDataStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedKeychain> keychain = SimulatedKeychain::install();
    KeychainUserSessionDataStore store;
    const std::string service = KeychainUserSessionDataStore::service();
    const std::string account = KeychainUserSessionDataStore::account;
};

} // namespace

TEST_F(UserSessionDataStoreTest, SaveReadAndRemoveOneItem) {
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
    EXPECT_TRUE(await(store.remove(sample("a"))).has_value());

    EXPECT_EQ(await(store.save(sample("a"))).value(), sample("a"));
    EXPECT_EQ(await(store.save(sample("b"))).value(), sample("b"));
    EXPECT_EQ(await(store.read()).value(), sample("b"));
    ASSERT_TRUE(keychain->item(service, account).has_value());

    // Whatever session is handed over, the stored one goes.
    EXPECT_TRUE(await(store.remove(sample("other"))).has_value());
    EXPECT_FALSE(keychain->item(service, account).has_value());
}

TEST_F(UserSessionDataStoreTest, OnlyTheExactServiceAndAccountCount) {
    const std::string planted = QByteArray(UserSessionPropertyListCoder().encode(sample("planted"))).toBase64().toStdString();
    keychain->setItem(service, "someone-else", {planted, {}});
    keychain->setItem("Velmora", account, {planted, {}});
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
    ASSERT_TRUE(await(store.save(sample("mine"))).has_value());
    ASSERT_TRUE(await(store.remove(sample("mine"))).has_value());
    EXPECT_TRUE(keychain->item(service, "someone-else").has_value());
}

TEST_F(UserSessionDataStoreTest, UndecodableItemReadsAsNoneAndIsRemoved) {
    keychain->setItem(service, account, {"not a property list", {}});
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
    EXPECT_FALSE(keychain->item(service, account).has_value());
    EXPECT_EQ(await(store.save(sample("fresh"))).value(), sample("fresh"));
}

TEST_F(UserSessionDataStoreTest, KeychainFailuresAreUnknownAndAFailedReadWritesNothing) {
    const platform::Keychain::Error locked{-25308, "locked"};
    keychain->setFailure(SimulatedKeychain::Operation::read, locked);
    EXPECT_EQ(await(store.read()).error(), AccountError(KeychainUserSessionDataStoreError::unknown));
    EXPECT_EQ(await(store.save(sample("a"))).error(), AccountError(KeychainUserSessionDataStoreError::unknown));
    EXPECT_EQ(keychain->count(SimulatedKeychain::Operation::write), 0);
    keychain->setFailure(SimulatedKeychain::Operation::read, std::nullopt);

    keychain->setFailure(SimulatedKeychain::Operation::write, locked);
    EXPECT_EQ(await(store.save(sample("a"))).error(), AccountError(KeychainUserSessionDataStoreError::unknown));
    keychain->setFailure(SimulatedKeychain::Operation::remove, locked);
    EXPECT_EQ(await(store.remove(sample("a"))).error(), AccountError(KeychainUserSessionDataStoreError::unknown));
}

// Each request reads the session for its token: reads asked for while the
// keychain is busy share one read, and a read asked for after a write is
// answered after that write, with what the write left.
TEST_F(UserSessionDataStoreTest, ReadsWaitingTogetherShareOneKeychainReadButNoneCrossesAWrite) {
    ASSERT_TRUE(await(store.save(sample("a"))).has_value());
    auto held = std::make_shared<HeldKeychain>(keychain);
    platform::Keychain::install(held);

    auto first = store.read();
    ASSERT_TRUE(held->waitForAHeldRead());
    std::vector<Future<std::optional<UserSession>, AccountError>> together;
    for (int i = 0; i < 3; ++i) together.push_back(store.read());
    auto saved = store.save(sample("b"));
    auto afterTheWrite = store.read();
    held->release();

    EXPECT_EQ(await(first).value(), sample("a"));
    for (const auto& read : together) EXPECT_EQ(await(read).value(), sample("a"));
    EXPECT_EQ(await(saved).value(), sample("b"));
    EXPECT_EQ(await(afterTheWrite).value(), sample("b"));
    // The first read, and the write's read before and after: the three
    // together are answered with what the first one found.
    EXPECT_EQ(held->reads(), 3);
    platform::Keychain::install(keychain);
}

// Requests ask for the token over and over: the keychain is read once, and
// then again only when what it holds is unsure (a failed write) or another
// keychain has taken its place.
TEST_F(UserSessionDataStoreTest, TheKeychainIsReadAgainOnlyWhenWhatItHoldsIsUnsure) {
    using Op = SimulatedKeychain::Operation;
    const auto readsFrom = [](const SimulatedKeychain& k) { return k.count(Op::read); };
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
    ASSERT_TRUE(await(store.save(sample("a"))).has_value());
    int reads = readsFrom(*keychain);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(await(store.read()).value(), sample("a"));
    EXPECT_EQ(readsFrom(*keychain), reads) << "a saved session is read from memory";

    auto other = SimulatedKeychain::install();
    EXPECT_EQ(await(store.read()).value(), std::nullopt) << "another keychain is read afresh";
    EXPECT_EQ(readsFrom(*other), 1);
    platform::Keychain::install(keychain);
    EXPECT_EQ(await(store.read()).value(), sample("a"));

    keychain->setFailure(Op::write, platform::Keychain::Error{-25308, "locked"});
    EXPECT_FALSE(await(store.save(sample("b"))).has_value());
    keychain->setFailure(Op::write, std::nullopt);
    reads = readsFrom(*keychain);
    EXPECT_EQ(await(store.read()).value(), sample("a"));
    EXPECT_EQ(readsFrom(*keychain), reads + 1) << "after a failed write the keychain is asked";

    // Removed from outside: reads go on from memory, a read of the keychain itself sees it.
    keychain->reset();
    EXPECT_EQ(await(store.read()).value(), sample("a"));
    EXPECT_EQ(await(store.readFromKeychain()).value(), std::nullopt);
    EXPECT_EQ(await(store.read()).value(), std::nullopt);

    ASSERT_TRUE(await(store.save(sample("c"))).has_value());
    ASSERT_TRUE(await(store.remove(sample("c"))).has_value());
    reads = readsFrom(*keychain);
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
    EXPECT_EQ(readsFrom(*keychain), reads) << "a removed session is known to be gone";
}

// Every store in the process shares what the item holds: a session written by
// one is what another reads.
TEST_F(UserSessionDataStoreTest, StoresShareWhatTheItemHolds) {
    KeychainUserSessionDataStore other;
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
    ASSERT_TRUE(await(other.save(sample("a"))).has_value());
    EXPECT_EQ(await(store.read()).value(), sample("a"));
    ASSERT_TRUE(await(other.remove(sample("a"))).has_value());
    EXPECT_EQ(await(store.read()).value(), std::nullopt);
}

}  // namespace user_session_data_store_test
