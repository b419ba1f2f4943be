#pragma once
// A desktop session of its own for tests: a private session bus (no service
// activation, so only the keyring started here answers for the secret store)
// and a gnome-keyring holding the Secret Service, unlocked with a throw-away
// password. Removed with the object.
//
//   if (auto why = PrivateSecretStore::unavailable()) GTEST_SKIP() << *why;
//   PrivateSecretStore store;
//   ASSERT_EQ(store.start(), std::nullopt);
//   sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", store.busAddress());
#include <QProcess>
#include <QString>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace velmora::test {

class PrivateSecretStore {
public:
    PrivateSecretStore() = default;
    ~PrivateSecretStore();
    PrivateSecretStore(const PrivateSecretStore&) = delete;
    PrivateSecretStore& operator=(const PrivateSecretStore&) = delete;

    // Why this machine cannot have one (a tool or the bus configuration missing).
    static std::optional<std::string> unavailable();
    // Starts the bus and the keyring and waits until the keyring owns its bus
    // name; what failed, if anything.
    std::optional<std::string> start();
    QString busAddress() const { return address_; }
    // The folder the keyring keeps its files in (its XDG_DATA_HOME and HOME).
    const TempDir& home() const { return home_; }

    static bool nameHasOwner(const QString& busAddress, const QString& name);

private:
    TempDir home_;
    QString address_;
    QProcess bus_;
    QProcess keyring_;
};

} // namespace velmora::test
