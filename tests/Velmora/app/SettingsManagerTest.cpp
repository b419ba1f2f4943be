#include <gtest/gtest.h>

#include <QJsonDocument>

#include "Platform/UserDefaults.h"
#include "Platform/sim/SimulatedClock.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedSharedApplication.h"
#include "Velmora/app/SettingsManager.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "support/MainQueue.h"
#include "support/TempDir.h"

using namespace velmora;
using velmora::app::SettingsManager;

namespace {

struct SettingsManagerTest : ::testing::Test {
    test::TempDir dir;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>(dir.path() / "d.ini");
    void SetUp() override { VelmoraDefaults::setShared(defaults); }
    void TearDown() override {
        test::drainMainQueue();
        VelmoraDefaults::setShared(nullptr);
    }
    SettingsManager& settings = SettingsManager::shared();
};

} // namespace

TEST_F(SettingsManagerTest, EachSettingReadsItsDefaultUntilWrittenAndAnnouncesTheWriteFirst) {
    struct Case {
        const char* key;
        bool defaultValue;
        bool (SettingsManager::*read)() const;
        void (SettingsManager::*write)(bool);
    };
    const Case cases[] = {
        {"visual_search", true, &SettingsManager::visualSearch, &SettingsManager::setVisualSearch},
        {"first_install_completed", false, &SettingsManager::firstInstallCompleted, &SettingsManager::setFirstInstallCompleted},
        {"completed_onboarding", false, &SettingsManager::completedOnboarding, &SettingsManager::setCompletedOnboarding},
        {"show_velmora_in_dock", true, &SettingsManager::showVelmoraInDock, &SettingsManager::setShowVelmoraInDock},
        {"record_headphones_audio", true, &SettingsManager::recordHeadphonesAudio, &SettingsManager::setRecordHeadphonesAudio},
        {"store_recordings_locally", true, &SettingsManager::storeRecordingsLocally, &SettingsManager::setStoreRecordingsLocally},
        {"auto_update_on", true, &SettingsManager::autoUpdateOn, &SettingsManager::setAutoUpdateOn},
        {"is_first_install_before_permissions", true, &SettingsManager::isFirstInstallBeforePermissions,
         &SettingsManager::setIsFirstInstallBeforePermissions},
        {"zidozeriv_enabled", true, &SettingsManager::zidozerivEnabled, &SettingsManager::setZidozerivEnabled},
        {"highlighter_enabled", true, &SettingsManager::highlighterEnabled, &SettingsManager::setHighlighterEnabled},
    };
    // Called through a local pointer: GCC's vptr check of a member-pointer
    // call on a reference member inspects a stack address, not the fixture.
    SettingsManager* manager = &settings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ((manager->*c.read)(), c.defaultValue);
        // Another kind of object under the key reads as the default and stays.
        defaults->set(c.key, QVariant(QStringLiteral("yes")));
        EXPECT_EQ((manager->*c.read)(), c.defaultValue);
        std::optional<QVariant> storedWhenAnnounced = QVariant();
        auto sub = settings.objectWillChange.sink([&](const SettingsManager::Change&) { storedWhenAnnounced = defaults->object(c.key); });
        (manager->*c.write)(!c.defaultValue);
        ASSERT_TRUE(storedWhenAnnounced.has_value());
        EXPECT_EQ(storedWhenAnnounced->toString(), QStringLiteral("yes")); // announced before it was stored
        EXPECT_EQ((manager->*c.read)(), !c.defaultValue);
        EXPECT_EQ(defaults->object(c.key)->typeId(), QMetaType::Bool);
    }
    EXPECT_EQ(settings.settingsAppearanceSource.load(), telemetry::MDValues::client);
}

TEST_F(SettingsManagerTest, RecordingsGoToDocumentsVelmoraAndAutoTranscribeStoresTheWholeMap) {
    EXPECT_EQ(settings.recordingsDirectory(), System::getDocumentsDirectory() / "Velmora" / "");
    defaults->set("recordings_location", QVariant(42));
    EXPECT_EQ(settings.recordingsDirectory(), System::getDocumentsDirectory() / "Velmora" / "");

    EXPECT_TRUE(settings.autoTranscribeApplications().empty());
    int announced = 0;
    auto sub = settings.objectWillChange.sink([&](const SettingsManager::Change&) { ++announced; });
    settings.setAutoTranscribe("us.zoom.xos", true);
    settings.setAutoTranscribe("com.microsoft.teams2", false);
    const std::map<std::string, bool> expected{{"com.microsoft.teams2", false}, {"us.zoom.xos", true}};
    EXPECT_EQ(settings.autoTranscribeApplications(), expected);
    EXPECT_EQ(announced, 2);
    const auto stored = defaults->object("auto_transcribe_applications")->toMap();
    EXPECT_EQ(stored.value("us.zoom.xos").typeId(), QMetaType::Bool);
    EXPECT_EQ(stored.size(), 2);
}

TEST_F(SettingsManagerTest, TheDefaultTurnedOffListHoldsTheInstalledOnesForGoodAsJSON) {
    auto clock = std::make_shared<platform::sim::SimulatedClock>();
    platform::Clock::install(clock);
    clock->freeze();
    clock->set(QDateTime::fromString("2024-03-05T15:07:09Z", Qt::ISODate));
    ASSERT_TRUE(platform::sim::SimulatedScenario::shared().load(QJsonDocument::fromJson(R"({"installed": [
        {"bundleIdentifier": "com.apple.finder", "bundlePath": "/System/Library/CoreServices/Finder.app"},
        {"bundleIdentifier": "com.apple.dock", "bundlePath": "/System/Library/CoreServices/Dock.app"},
        {"bundleIdentifier": "com.apple.Terminal", "bundlePath": "/System/Applications/Utilities/Terminal.app"},
        {"bundleIdentifier": "com.tunnelbear.remembear.RememBearOSX", "bundlePath": "/Applications/RememBear.app"},
        {"bundleIdentifier": "com.example.other", "bundlePath": "/Applications/Other.app"}]})").object()));
    const auto made = SettingsManager::defaultTurnedOffApplications();
    std::vector<std::string> keys;
    for (const auto& [k, v] : made) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"com.apple.Terminal", "com.apple.dock", "com.apple.finder",
                                              "com.tunnelbear.remembear.RememBearOSX"}));
    for (const auto& [k, data] : made) {
        auto record = JSON::fromData(data.toStdString());
        ASSERT_TRUE(record) << k;
        EXPECT_EQ((*record)["option"].stringValue(), "Permanently");
        EXPECT_EQ((*record)["startingDate"].stringValue(), "Mar 5, 2024 at 3:07:09 PM UTC");
    }
    EXPECT_EQ(SettingsManager::defaultTurnedOffBundleIdentifiers().size(), 18u);
    platform::sim::SimulatedScenario::shared().load(QJsonObject{});
    platform::Clock::install(nullptr);
}

TEST_F(SettingsManagerTest, WritingTurnedOffApplicationsStoresAndPostsWhatWasReadBack) {
    std::vector<SettingsManager::TurnedOffApplications> posted;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::veTurnedOffApplication, [&](const Notification& n) {
        if (auto* map = std::any_cast<SettingsManager::TurnedOffApplications>(&n.object)) posted.push_back(*map);
    });
    int announced = 0;
    auto sub = settings.objectWillChange.sink([&](const SettingsManager::Change&) { ++announced; });
    settings.setVeTurnedOffApplications({});
    ASSERT_EQ(posted.size(), 1u); // delivered before the setter returned
    EXPECT_TRUE(posted[0].empty());
    EXPECT_TRUE(settings.veTurnedOffApplications().empty()); // empty, not the default
    const SettingsManager::TurnedOffApplications one{{"com.apple.Safari", QByteArray(R"({"option":"For 1 hour"})")}};
    settings.setVeTurnedOffApplications(one);
    EXPECT_EQ(posted.back(), one);
    EXPECT_EQ(settings.veTurnedOffApplications(), one);
    EXPECT_EQ(announced, 0);
    VelmoraNotifications::remove(token);
}

TEST_F(SettingsManagerTest, TheDockChoiceAppliedIsTheOneCurrentWhenTheMainQueueRuns) {
    auto application = platform::sim::SimulatedSharedApplication::install();
    application->setActive(false);
    settings.setShowVelmoraInDock(false);
    settings.setShowVelmoraInDock(true);
    EXPECT_FALSE(application->activationPolicy()); // later, on the main queue
    test::drainMainQueue();
    EXPECT_EQ(application->activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_FALSE(application->isActive());
    settings.setShowVelmoraInDock(false);
    test::drainMainQueue();
    EXPECT_EQ(application->activationPolicy(), platform::ActivationPolicy::accessory);
    EXPECT_TRUE(application->isActive());
}
