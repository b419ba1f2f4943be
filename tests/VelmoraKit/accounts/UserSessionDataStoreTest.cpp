// The session store over the simulated keychain.
#include <gtest/gtest.h>

#include <QTimeZone>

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

}  // namespace user_session_data_store_test
