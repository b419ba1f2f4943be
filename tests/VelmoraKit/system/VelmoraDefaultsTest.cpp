#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/UserDefaults.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "support/TempDir.h"

using velmora::VelmoraDefault;
using velmora::VelmoraDefaults;
using velmora::VEWindowPosition;
using Keys = velmora::VelmoraDefaults::Keys;
using velmora::platform::UserDefaults;

namespace {

class Defaults : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<UserDefaults>(dir / "defaults.store");
        VelmoraDefaults::setShared(store);
    }
    void TearDown() override { VelmoraDefaults::setShared(nullptr); }

    // The map as it lies on disk once the store has written what it holds.
    QMap<QString, QVariant> onDisk() const { return onDisk(*store); }
    static QMap<QString, QVariant> onDisk(UserDefaults& defaults) {
        defaults.flush();
        QFile file(QString::fromStdString(defaults.fileName().string()));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        QMap<QString, QVariant> map;
        in >> map;
        return map;
    }

    velmora::test::TempDir dir;
    std::shared_ptr<UserDefaults> store;
};

TEST(DefaultsKeys, TheTableOfKeysInOrder) {
    const std::vector<std::string_view> expected = {
        "device_id",         "store_recordings_locally",
        "recordings_location", "record_headphones_audio",
        "visual_search",     "current_version",
        "auto_record_meetings", "auto_transcribe_applications",
        "display_prompt",    "first_install_completed",
        "show_velmora_in_dock", "blocklist_categories",
        "is_first_install_before_permissions", "walkthrough",
        "completed_onboarding", "ve_blocked_applications",
        "veDotsPositionsDict", "veDotsInvokedCardIsExpanded",
        "zidozeriv_enabled", "highlighter_enabled",
        "extension_installed", "auto_update_on",
    };
    const auto keys = velmora::allCases<Keys>();
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(velmora::rawValue(keys[i]), expected[i]);
        EXPECT_EQ(velmora::fromRaw<Keys>(expected[i]), keys[i]);
    }
    EXPECT_EQ(velmora::fromRaw<Keys>("show_velmora_in_dock"), Keys::show_velmora_in_dock);
    EXPECT_EQ(velmora::fromRaw<Keys>("Show_velmora_in_dock"), std::nullopt);
    EXPECT_EQ(velmora::fromRaw<Keys>(""), std::nullopt);
}

TEST_F(Defaults, WrapperReadsDefaultUntilWrittenAndStoresTheDefaultExplicitly) {
    const VelmoraDefault<bool> dock(Keys::show_velmora_in_dock, true);
    EXPECT_TRUE(dock.wrappedValue());
    EXPECT_FALSE(store->contains("show_velmora_in_dock"));

    dock.setWrappedValue(false);
    EXPECT_FALSE(dock.wrappedValue());
    dock.setWrappedValue(true);
    EXPECT_TRUE(store->contains("show_velmora_in_dock"));
    EXPECT_EQ(onDisk().value("show_velmora_in_dock"), QVariant(true));
}

TEST_F(Defaults, ValueOfAnotherTypeReadsAsTheDefault) {
    store->set("display_prompt", QVariant(QStringLiteral("true")));
    store->set("walkthrough", QVariant(true));
    store->set("auto_transcribe_applications", QVariantMap{{"us.zoom.xos", QVariant(true)}, {"x", QVariant(3.5)}});
    EXPECT_FALSE(VelmoraDefault<bool>(Keys::display_prompt, false).wrappedValue());
    EXPECT_TRUE(VelmoraDefault<bool>(Keys::display_prompt, true).wrappedValue());
    EXPECT_EQ(VelmoraDefault<std::string>(Keys::walkthrough, "none").wrappedValue(), "none");
    // One entry of another type spoils the whole dictionary.
    using Apps = std::map<std::string, bool>;
    EXPECT_EQ(VelmoraDefault<Apps>(Keys::auto_transcribe_applications, Apps{}).wrappedValue(), Apps{});
}

TEST_F(Defaults, EveryValueTypeRoundTripsThroughTheFile) {
    using Apps = std::map<std::string, bool>;
    using Blocked = std::map<std::string, QByteArray>;
    const VelmoraDefault<std::string> id(Keys::device_id, "");
    const VelmoraDefault<Apps> apps(Keys::auto_transcribe_applications, {});
    const VelmoraDefault<Blocked> blocked(Keys::ve_blocked_applications, {});
    const VelmoraDefault<std::filesystem::path> location(Keys::recordings_location, "/home/u/Documents/Velmora");
    const VelmoraDefault<std::int64_t> version(Keys::current_version, -1);
    const VelmoraDefault<std::vector<std::string>> list(Keys::auto_record_meetings, {});

    id.setWrappedValue("7n42DGM5Tflk9n8mt7Fhc7");
    apps.setWrappedValue({{"us.zoom.xos", true}, {"com.microsoft.teams2", false}});
    blocked.setWrappedValue({{"com.apple.Notes", QByteArray("\x00\x01rec", 5)}});
    location.setWrappedValue("/data/recordings");
    version.setWrappedValue(1'000'000'000'000LL);
    list.setWrappedValue({"a", "b"});
    apps.mutate([](Apps& a) { a["notion.id"] = true; });

    EXPECT_EQ(id.wrappedValue(), "7n42DGM5Tflk9n8mt7Fhc7");
    EXPECT_EQ(apps.wrappedValue(), (Apps{{"us.zoom.xos", true}, {"com.microsoft.teams2", false}, {"notion.id", true}}));
    EXPECT_EQ(blocked.wrappedValue(), (Blocked{{"com.apple.Notes", QByteArray("\x00\x01rec", 5)}}));
    EXPECT_EQ(location.wrappedValue(), std::filesystem::path("/data/recordings"));
    EXPECT_EQ(version.wrappedValue(), 1'000'000'000'000LL);
    EXPECT_EQ(list.wrappedValue(), (std::vector<std::string>{"a", "b"}));

    // On disk every value keeps its type, so a later launch reads the same.
    const auto disk = onDisk();
    EXPECT_EQ(disk.value("device_id").typeId(), QMetaType::QString);
    EXPECT_EQ(disk.value("auto_transcribe_applications").toMap().value("notion.id"), QVariant(true));
    EXPECT_EQ(disk.value("ve_blocked_applications").toMap().value("com.apple.Notes").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(disk.value("current_version").toLongLong(), 1'000'000'000'000LL);
}

TEST_F(Defaults, AssigningAnotherStoreRedirectsEveryLaterOperation) {
    const VelmoraDefault<bool> onboarding(Keys::completed_onboarding, false);
    onboarding.setWrappedValue(true);
    velmora::test::TempDir other;
    VelmoraDefaults::setShared(std::make_shared<UserDefaults>(other / "other.store"));
    EXPECT_FALSE(onboarding.wrappedValue());
    VelmoraDefaults::setShared(store);
    EXPECT_TRUE(onboarding.wrappedValue());
}

class DefaultsReset : public Defaults, public ::testing::WithParamInterface<void (*)()> {};

TEST_P(DefaultsReset, RemovesExactlyTheKeysOfTheTable) {
    for (auto key : velmora::allCases<Keys>()) store->set(velmora::rawValue(key), QVariant(1));
    store->set("KeyboardShortcuts_toggleDot", QVariant(QStringLiteral("cmd+.")));
    VelmoraDefaults::saveNewDotPositionFor("com.apple.Safari", true, 0.4);

    GetParam()();

    for (auto key : velmora::allCases<Keys>()) EXPECT_FALSE(store->contains(velmora::rawValue(key))) << velmora::rawValue(key);
    EXPECT_EQ(store->string("KeyboardShortcuts_toggleDot"), "cmd+.");
    EXPECT_FALSE(onDisk().contains("device_id"));
}

INSTANTIATE_TEST_SUITE_P(BothResets, DefaultsReset,
                         ::testing::Values(&VelmoraDefaults::resetEverythingWithExceptions,
                                           &VelmoraDefaults::resetInternalOnlyDoNotUse));

TEST_F(Defaults, DotPositionsPerApplication) {
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("A"), std::nullopt);
    VelmoraDefaults::saveNewDotPositionFor("A", true, 0.25);
    VelmoraDefaults::saveNewDotPositionFor("B", false, 0.75);
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("A"), (VEWindowPosition{true, 0.25}));
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("B"), (VEWindowPosition{false, 0.75}));
    VelmoraDefaults::saveNewDotPositionFor("A", false, 0.5);
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("A"), (VEWindowPosition{false, 0.5}));
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("C"), std::nullopt);

    // Stored as JSON data: bundle identifier to {"isRightSide", "normalizedHeight"}.
    const auto data = store->data("veDotsPositionsDict");
    ASSERT_TRUE(data);
    const auto doc = QJsonDocument::fromJson(*data).object();
    EXPECT_EQ(doc.keys(), (QStringList{"A", "B"}));
    EXPECT_EQ(doc.value("B").toObject().value("isRightSide").toBool(true), false);
    EXPECT_EQ(doc.value("B").toObject().value("normalizedHeight").toDouble(), 0.75);
}

TEST_F(Defaults, UndecodableDotPositionsCountAsNone) {
    const struct {
        const char* name;
        QVariant stored;
    } cases[] = {
        {"not json", QVariant(QByteArray("{oops"))},
        {"json array", QVariant(QByteArray("[1,2]"))},
        {"entry without height", QVariant(QByteArray(R"({"A":{"isRightSide":true,"normalizedHeight":0.1},)"
                                                     R"("B":{"isRightSide":true}})"))},
        {"side as number", QVariant(QByteArray(R"({"A":{"isRightSide":1,"normalizedHeight":0.1}})"))},
        {"text instead of data", QVariant(QStringLiteral(R"({"A":{"isRightSide":true,"normalizedHeight":0.1}})"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->set("veDotsPositionsDict", c.stored);
        EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("A"), std::nullopt);
        VelmoraDefaults::saveNewDotPositionFor("Z", true, 0.9);
        const auto doc = QJsonDocument::fromJson(*store->data("veDotsPositionsDict")).object();
        EXPECT_EQ(doc.keys(), QStringList{"Z"});
    }
}

TEST_F(Defaults, UnencodableHeightIsNotSaved) {
    VelmoraDefaults::saveNewDotPositionFor("A", true, 0.5);
    VelmoraDefaults::saveNewDotPositionFor("A", true, std::numeric_limits<double>::infinity());
    VelmoraDefaults::saveNewDotPositionFor("B", true, std::nan(""));
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("A"), (VEWindowPosition{true, 0.5}));
    EXPECT_EQ(VelmoraDefaults::getDotsPositionFor("B"), std::nullopt);
}

TEST_F(Defaults, CorruptStoreFileReadsEmptyAndIsReplacedOnWrite) {
    velmora::test::TempDir other;
    const auto file = other.write("broken.store", "not a settings file at all");
    auto broken = std::make_shared<UserDefaults>(file);
    VelmoraDefaults::setShared(broken);
    const VelmoraDefault<bool> dock(Keys::show_velmora_in_dock, true);
    EXPECT_TRUE(dock.wrappedValue());
    dock.setWrappedValue(false);
    EXPECT_FALSE(dock.wrappedValue());
    EXPECT_EQ(onDisk(*broken).value("show_velmora_in_dock"), QVariant(false));
}

} // namespace

namespace {

TEST(DefaultsStore, TheApplicationStoreStaysInQtsTestFolderUnderTests) {
    const auto file = VelmoraDefaults::shared()->fileName().string();
    EXPECT_NE(file.find(".qttest"), std::string::npos) << file;
    EXPECT_NE(file.find("Velmora"), std::string::npos) << file;
}

} // namespace
