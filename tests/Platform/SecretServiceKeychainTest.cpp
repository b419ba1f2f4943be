// The keychain of a desktop session: a private session bus with a keyring of
// its own, as `make run` starts when the machine has none.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "Platform/SecretServiceKeychain.h"
#include "support/TempDir.h"

using velmora::platform::Keychain;
using velmora::platform::SecretServiceKeychain;

namespace {

class PrivateSession : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << "no " << tool << " on this machine";
        }
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("HOME", home.path().c_str(), 1);

        // The desktop's session bus without service activation: only the
        // keyring started here may answer for the secret store.
        std::string config = velmora::test::TempDir::read("/usr/share/dbus-1/session.conf");
        if (config.empty()) GTEST_SKIP() << "no session bus configuration on this machine";
        config = std::regex_replace(config, std::regex("<standard_session_servicedirs */>"), "");
        config = std::regex_replace(config, std::regex("<listen>[^<]*</listen>"), "<listen>unix:tmpdir=" + home.path().string() + "</listen>");
        const auto configFile = home.write("bus.conf", config);
        bus.start("dbus-daemon", {"--config-file=" + QString::fromStdString(configFile.string()), "--nofork", "--nopidfile", "--print-address=1"});
        ASSERT_TRUE(bus.waitForStarted(10000));
        while (!bus.canReadLine()) ASSERT_TRUE(bus.waitForReadyRead(10000));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed().constData(), 1);
        // The password is waiting on its input when it starts, as from a pipe.
        keyring.setStandardInputFile(QString::fromStdString(home.write("password", "test-keyring").string()));
        keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        ASSERT_TRUE(keyring.waitForStarted(10000));
        // A client that asks before the keyring holds its bus name is left
        // without a store for good: wait for the name.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!nameHasOwner("org.freedesktop.secrets")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the keyring never took its bus name";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static bool nameHasOwner(const QString& name) {
        QProcess send;
        send.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        return send.waitForFinished(10000) && send.readAllStandardOutput().contains("boolean true");
    }

    // The keyring takes its password a moment after it starts: wait until it stores items.
    std::shared_ptr<SecretServiceKeychain> unlockedKeychain() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto keychain = SecretServiceKeychain::connect();
            if (!keychain) {
                lastError = "no connection";
                continue;
            }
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
    void TearDown() override {
        for (auto* p : {&keyring, &bus}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
    }

    std::string lastError;
    velmora::test::TempDir home;
    QProcess bus;
    QProcess keyring;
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

} // namespace
