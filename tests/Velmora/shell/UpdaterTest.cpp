#include <gtest/gtest.h>

#include <atomic>

#include <QFile>
#include <sodium.h>

#include "Platform/Sodium.h"
#include "Platform/sim/SimulatedUpdateInstaller.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/shell/Updater.h"
#include "Velmora/shell/UpdaterDelegate.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using app::Updater;
using app::UpdaterDelegate;
using Counter = telemetry::Counter;

namespace {

// A release key of the tests' own, and an archive signed with it.
struct Signer {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Signer() {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
    }
    std::string pin() const { return std::string(reinterpret_cast<const char*>(publicKey), sizeof publicKey); }
    QByteArray sign(const QByteArray& bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), secretKey);
        return QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64();
    }
};

struct Item {
    std::string version;
    std::string url;
    std::optional<QByteArray> signature;
    std::optional<std::string> channel;
};

QByteArray appcast(const std::vector<Item>& items) {
    QByteArray xml = R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>Velmora</title>)";
    for (const auto& i : items) {
        xml += "<item><title>" + QByteArray::fromStdString(i.version) + "</title>";
        if (i.channel) xml += "<sparkle:channel>" + QByteArray::fromStdString(*i.channel) + "</sparkle:channel>";
        xml += "<enclosure url=\"" + QByteArray::fromStdString(i.url) + "\" sparkle:version=\"" + QByteArray::fromStdString(i.version) +
               "\" sparkle:shortVersionString=\"" + QByteArray::fromStdString(i.version) + " (release)\"";
        if (i.signature) xml += " sparkle:edSignature=\"" + *i.signature + "\"";
        xml += " length=\"7\" type=\"application/octet-stream\"/></item>";
    }
    return xml + "</channel></rss>";
}

double counter(Counter c, std::optional<std::string> tag = std::nullopt) {
    const auto table = telemetry::Counters::shared().snapshot();
    auto it = table.find({telemetry::CounterType::sum, c, tag});
    return it == table.end() ? 0 : it->second;
}

class Updates : public ::testing::Test {
protected:
    void SetUp() override {
        // The feed is served by the fake backend.
        env.resources.write("config.yaml", env.configText + "updates:\n  host: " + env.backend.baseUrl().toStdString() + "\n");
        Config::resetForTesting();
        Updater::setPinnedPublicKeyForTesting(signer.pin());
        VelmoraDefaults::setShared(std::make_shared<platform::UserDefaults>(env.appRoot / "defaults.ini"));
        env.backend.on("GET", "/releases/archive", FakeBackend::Reply::text(200, archive, "application/octet-stream"));
        delegate.setSystemForTesting(
            {[this] { return recording.load(); }, [this](double) { return active.load(); }, [this] { return now.load(); }});
    }
    void TearDown() override {
        Updater::setPinnedPublicKeyForTesting(std::nullopt);
        VelmoraDefaults::setShared(nullptr);
    }
    void serve(const std::vector<Item>& items) {
        env.backend.on("GET", "/releases/osx_client.xml", FakeBackend::Reply::text(200, appcast(items), "application/xml"));
    }
    std::string archiveURL() const { return env.backend.baseUrl().toStdString() + "/releases/archive"; }
    // A user-started check, to its end: an abort, or the download's install scheduled
    // (counted after the download's own count, on the updater's queue).
    void check() {
        const double before = counter(Counter::updater_update_aborted_with_error) + counter(Counter::updater_update_scheduled);
        updater->checkForUpdates();
        ASSERT_TRUE(drainMainQueue([&] {
            return counter(Counter::updater_update_aborted_with_error) + counter(Counter::updater_update_scheduled) > before;
        }));
    }

    CloudEnvironment env;
    Signer signer;
    QByteArray archive = "release";
    UpdaterDelegate delegate;
    std::shared_ptr<Updater> updater = Updater::make(delegate);
    std::shared_ptr<platform::sim::SimulatedUpdateInstaller> installer = platform::sim::SimulatedUpdateInstaller::install();
    // Read by the updater's queue.
    std::atomic<bool> recording = false;
    std::atomic<bool> active = false;
    std::atomic<std::chrono::system_clock::time_point> now = std::chrono::system_clock::now();
};

TEST_F(Updates, AnEmptyFeedIsCountedUntaggedAndEndsQuietly) {
    serve({});
    check();
    EXPECT_EQ(counter(Counter::updater_appcast_downloaded), 1);
    EXPECT_EQ(counter(Counter::updater_update_checked_and_none_found), 1);
    EXPECT_TRUE(loggedContaining("appcast has 0 items."));
    EXPECT_TRUE(loggedContaining("Most recent version is N/A [N/A]"));
    EXPECT_TRUE(loggedContaining("aborting update since user is on latest update"));
    EXPECT_FALSE(loggedContaining("<aborted:"));
    EXPECT_TRUE(updater->lastUpdateCheckDate());
    EXPECT_EQ(env.backend.requests("/releases/osx_client.xml").size(), 1u);
}

TEST_F(Updates, ASignedNewerReleaseIsDownloadedScheduledAndInstalledOnceTheUserIsIdle) {
    serve({{"9.0.0", archiveURL(), signer.sign(archive), std::nullopt}, {"2.0.0", archiveURL(), signer.sign(archive), std::nullopt}});
    check();
    EXPECT_EQ(counter(Counter::updater_appcast_downloaded, "9.0.0"), 1);
    EXPECT_EQ(counter(Counter::updater_update_checked_and_valid_update_found), 1);
    EXPECT_EQ(counter(Counter::updater_update_scheduled), 1);
    ASSERT_TRUE(delegate.installCompletionHandler.load());
    EXPECT_TRUE(installer->installations().empty());

    // Busy, then recording: the ticks wait.
    active = true;
    EXPECT_TRUE(delegate.tick());
    recording = true;
    active = false;
    EXPECT_TRUE(delegate.tick());
    delegate.immediatelyInstallUpdate(); // a wake during the recording
    EXPECT_TRUE(installer->installations().empty());

    // The recording ended and the user is idle: the next tick installs, once.
    recording = false;
    EXPECT_FALSE(delegate.tick());
    ASSERT_TRUE(drainMainQueue([&] { return !installer->installations().empty(); }));
    EXPECT_EQ(installer->installations()[0].version, "9.0.0");
    EXPECT_TRUE(installer->installations()[0].relaunch);
    EXPECT_EQ(counter(Counter::updater_update_installed), 1);
    delegate.immediatelyInstallUpdate();
    updater->installPendingOnQuit();
    EXPECT_EQ(installer->installations().size(), 1u);
}

TEST_F(Updates, ABusyUserIsUpdatedOnlyAfterFourHoursAndAWakeInstallsAtOnce) {
    serve({{"9.0.0", archiveURL(), signer.sign(archive), std::nullopt}});
    check();
    active = true;
    now = now.load() + std::chrono::seconds(14400);
    EXPECT_TRUE(delegate.tick());
    now = now.load() + std::chrono::seconds(1);
    EXPECT_FALSE(delegate.tick());
    ASSERT_TRUE(drainMainQueue([&] { return installer->installations().size() == 1; }));

    // A later release, installed on wake without waiting.
    serve({{"9.1.0", archiveURL(), signer.sign(archive), std::nullopt}});
    check();
    delegate.immediatelyInstallUpdate();
    ASSERT_EQ(installer->installations().size(), 2u);
    EXPECT_EQ(installer->installations()[1].version, "9.1.0");
}

TEST_F(Updates, NothingIsInstalledThatIsNotANewerSignedReleaseFromASecureSourceTheUserMayHave) {
    Signer stranger;
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool reachesDownload;
    };
    const std::vector<Case> cases = {
        {"signed with another key", {{"9.0.0", archiveURL(), stranger.sign(archive), std::nullopt}}, true},
        {"unsigned", {{"9.0.0", archiveURL(), std::nullopt, std::nullopt}}, false},
        {"the running version", {{"0.1.0", archiveURL(), signer.sign(archive), std::nullopt}}, false},
        {"a downgrade", {{"0.0.9", archiveURL(), signer.sign(archive), std::nullopt}}, false},
        {"an archive over plain http elsewhere", {{"9.0.0", "http://example.com/archive", signer.sign(archive), std::nullopt}}, false},
        {"another channel", {{"9.0.0", archiveURL(), signer.sign(archive), "internal"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.items);
        env.backend.clearRequests();
        check();
        EXPECT_EQ(env.backend.requests("/releases/archive").size(), c.reachesDownload ? 1u : 0u);
        EXPECT_FALSE(delegate.installCompletionHandler.load());
    }
    EXPECT_TRUE(loggedContaining("<aborted:the update's signature is not valid>"));
    EXPECT_TRUE(installer->installations().empty());
}

TEST_F(Updates, WithAutomaticUpdatesOffEveryFoundUpdateIsRefused) {
    VelmoraDefaults::shared()->set("auto_update_on", QVariant(false));
    serve({{"9.0.0", archiveURL(), signer.sign(archive), std::nullopt}});
    check();
    EXPECT_TRUE(loggedContaining("<aborted:autoUpdateOff>"));
    EXPECT_TRUE(env.backend.requests("/releases/archive").empty());
}

TEST_F(Updates, WithoutLibsodiumNoSignatureIsValid) {
    const auto file = env.appRoot / "archive";
    {
        QFile out(QString::fromStdString(file.string()));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(archive);
    }
    const std::string signature = signer.sign(archive).toStdString();
    EXPECT_TRUE(Updater::verify(file, signature));
    EXPECT_TRUE(Updater::verify(file, signature, platform::Sodium::get()));
    EXPECT_FALSE(Updater::verify(file, signature, nullptr));
}

TEST(UpdateSources, FeedsAndArchivesComeOverHttpsOrFromThisMachine) {
    for (const char* ok : {"https://updates.velmora.app/releases/osx_client.xml", "http://127.0.0.1:8765/x", "http://localhost/x"}) {
        EXPECT_TRUE(Updater::isAllowedSource(QUrl(ok))) << ok;
    }
    for (const char* no : {"http://updates.velmora.app/x", "ftp://127.0.0.1/x", "file:///tmp/x", "http://127.0.0.1.evil.com/x", ""}) {
        EXPECT_FALSE(Updater::isAllowedSource(QUrl(no))) << no;
    }
    EXPECT_EQ(Updater::parseAppcast("not xml"), std::nullopt);
}

} // namespace
