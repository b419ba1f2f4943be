// The keychain of a desktop session: a private session bus with a keyring of
// its own, as `make run` starts when the machine has none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Platform/SecretServiceKeychain.h"
#include "support/OwnProcess.h"
#include "support/PrivateSecretStore.h"

using velmora::platform::Keychain;
using velmora::platform::KeychainItemName;
using velmora::platform::SecretServiceKeychain;
using velmora::test::PrivateSecretStore;

namespace {

// Set in a test's second process: the item "session" of "Velmora" is written with its value.
constexpr const char* writerMarker = "VELMORA_KEYCHAIN_WRITER";

class PrivateSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
        // The writer uses its parent's store, whose bus it inherits.
        if (std::getenv(writerMarker)) return;
        ::setenv("XDG_DATA_HOME", (store.home() / "data").c_str(), 1);
        ::setenv("HOME", store.home().path().c_str(), 1);
        const auto failed = store.start();
        ASSERT_EQ(failed, std::nullopt) << *failed;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", store.busAddress().toUtf8().constData(), 1);
    }

    // The keyring takes its password a moment after it starts: wait until it
    // stores items. Asked again through the same keychain: QtKeychain runs
    // every job of a process through the thread of its first keychain, so a
    // new connection once that one is gone would wait out the job time-out.
    std::shared_ptr<Keychain> unlockedKeychain() {
        auto connected = SecretServiceKeychain::connect();
        if (!connected) {
            lastError = connected.error();
            return nullptr;
        }
        auto keychain = *connected;
        if (!keychain) {
            lastError = "nobody serves the store";
            return nullptr;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto r = keychain->addOrReplace("Velmora", "ready", "yes", {});
            if (r) {
                (void)keychain->remove("Velmora", "ready");
                return keychain;
            }
            lastError = std::to_string(r.error().code) + " " + r.error().localizedDescription;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }
    // In the writer's process: writes the item and tells so.
    bool writeAsAnotherProcess() {
        const char* value = std::getenv(writerMarker);
        if (!value) return false;
        auto keychain = unlockedKeychain();
        EXPECT_TRUE(keychain) << "the private keyring did not answer: " << lastError;
        if (keychain) EXPECT_TRUE(keychain->addOrReplace("Velmora", "session", value, {}));
        return true;
    }
    void writeFromAnotherProcess(const char* value) { velmora::test::expectPassesInOwnProcess({{writerMarker, value}}); }
    // This process's one keychain, connected with the item named as the one read first.
    static std::shared_ptr<Keychain> connectReadingSession() {
        auto connected = SecretServiceKeychain::connect(KeychainItemName{"Velmora", "session"});
        return connected ? *connected : nullptr;
    }

    std::string lastError;
    PrivateSecretStore store;
};

TEST_F(PrivateSession, KeepsReplacesAndRemovesItemsInTheSecretStore) {
    auto keychain = unlockedKeychain();
    ASSERT_TRUE(keychain) << "the private keyring did not answer: " << lastError;
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::nullopt);
    EXPECT_EQ(keychain->contains("Velmora", "session").value(), false);
    auto added = keychain->addOrReplace("Velmora", "session", "first", {});
    ASSERT_TRUE(added) << added.error().code << " " << added.error().localizedDescription;
    ASSERT_TRUE(keychain->addOrReplace("Velmora", "session", "second \"quoted\"\n", {}));
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::optional<std::string>("second \"quoted\"\n"));
    EXPECT_EQ(keychain->readString("Velmora", "device_id").value(), std::nullopt);
    ASSERT_TRUE(keychain->remove("Velmora", "session"));
    EXPECT_EQ(keychain->contains("Velmora", "session").value(), false);
    EXPECT_TRUE(keychain->remove("Velmora", "session")) << "removing an absent item is no error";
}

// The item named while connecting is looked up then: its first read is
// answered from that look-up, as a contains() answers the read after it.
// Another process changes the item between, as another program of the
// user's could (QtKeychain runs all the jobs of a process on the thread of
// its first keychain: a second one here would not do): the first read shows
// the look-up's value, the next one the store's.
TEST_F(PrivateSession, TheItemLookedUpWhileConnectingAnswersItsFirstRead) {
    if (writeAsAnotherProcess()) return;
    writeFromAnotherProcess("stored");
    auto keychain = connectReadingSession();
    ASSERT_TRUE(keychain);
    writeFromAnotherProcess("changed");
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::optional<std::string>("stored"));
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::optional<std::string>("changed"));

    // So does a contains() that found the item, for the read that follows it.
    EXPECT_EQ(keychain->contains("Velmora", "session").value(), true);
    writeFromAnotherProcess("again");
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::optional<std::string>("changed"));
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::optional<std::string>("again"));
}

TEST_F(PrivateSession, AWriteBeforeTheFirstReadLeavesTheLookUpUnused) {
    if (writeAsAnotherProcess()) return;
    writeFromAnotherProcess("stored");
    auto keychain = connectReadingSession();
    ASSERT_TRUE(keychain);
    ASSERT_TRUE(keychain->addOrReplace("Velmora", "session", "written", {}));
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::optional<std::string>("written"));
    ASSERT_TRUE(keychain->remove("Velmora", "session"));
    EXPECT_EQ(keychain->readString("Velmora", "session").value(), std::nullopt);
}

TEST(SecretStoreModuleTest, AMissingModuleIsAnErrorNotAnAbsentStore) {
    SecretServiceKeychain::setLocation("/nonexistent/libVelmoraSecretStore.so");
    const auto connected = SecretServiceKeychain::connect();
    SecretServiceKeychain::setLocation(std::nullopt);
    ASSERT_FALSE(connected);
    EXPECT_NE(connected.error().find("the secret store module"), std::string::npos) << connected.error();
}

} // namespace
