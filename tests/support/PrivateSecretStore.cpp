#include "support/PrivateSecretStore.h"

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <chrono>
#include <regex>
#include <thread>

namespace velmora::test {

PrivateSecretStore::~PrivateSecretStore() {
    for (auto* p : {&keyring_, &bus_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(5000)) p->kill();
        p->waitForFinished(5000);
    }
}

namespace {
const char* const sessionConfig = "/usr/share/dbus-1/session.conf";
}

std::optional<std::string> PrivateSecretStore::unavailable() {
    for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) return std::string("no ") + tool + " on this machine";
    }
    if (TempDir::read(sessionConfig).empty()) return "no session bus configuration on this machine";
    return std::nullopt;
}

std::optional<std::string> PrivateSecretStore::start() {
    if (auto why = unavailable()) return why;
    std::string config = TempDir::read(sessionConfig);
    config = std::regex_replace(config, std::regex("<standard_session_servicedirs */>"), "");
    config = std::regex_replace(config, std::regex("<listen>[^<]*</listen>"), "<listen>unix:tmpdir=" + home_.path().string() + "</listen>");
    const auto configFile = home_.write("bus.conf", config);
    bus_.start("dbus-daemon", {"--config-file=" + QString::fromStdString(configFile.string()), "--nofork", "--nopidfile", "--print-address=1"});
    if (!bus_.waitForStarted(10000)) return "the session bus did not start";
    while (!bus_.canReadLine()) {
        if (!bus_.waitForReadyRead(10000)) return "the session bus gave no address";
    }
    address_ = QString::fromUtf8(bus_.readLine().trimmed());

    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    environment.insert("XDG_DATA_HOME", QString::fromStdString((home_.path() / "data").string()));
    environment.insert("HOME", QString::fromStdString(home_.path().string()));
    keyring_.setProcessEnvironment(environment);
    // The password is waiting on its input when it starts, as from a pipe.
    keyring_.setStandardInputFile(QString::fromStdString(home_.write("password", "test-keyring").string()));
    keyring_.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
    if (!keyring_.waitForStarted(10000)) return "the keyring did not start";
    // A client that asks before the keyring holds its bus name is left
    // without a store for good: wait for the name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!nameHasOwner(address_, "org.freedesktop.secrets")) {
        if (std::chrono::steady_clock::now() > deadline) return "the keyring never took its bus name";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

bool PrivateSecretStore::nameHasOwner(const QString& busAddress, const QString& name) {
    QProcess send;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    send.setProcessEnvironment(environment);
    send.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:" + name});
    return send.waitForFinished(10000) && send.readAllStandardOutput().contains("boolean true");
}

} // namespace velmora::test
