#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/capture/GenericVersion.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using namespace zudevoz;
using velmora::JSON;

namespace {
std::shared_ptr<DOR> makeDOR(DOR::DORType type, const QUrl& link, JSON data = JSON::makeDictionary({}),
                             std::uint32_t wid = 1234, std::optional<DOR::ContentType> content = std::nullopt) {
    auto now = QDateTime::currentDateTimeUtc();
    return DOR::make("given title", type, "com.apple.TextEdit", wid, data, link, Sensor::generic, content, std::nullopt,
                     now, now);
}
} // namespace

TEST(DORTest, FileRecordTakesItsTitleAndDateFromTheFile) {
    velmora::test::TempDir dir;
    auto path = dir.write("Report.pages", "x");
    auto dor = makeDOR(DOR::DORType::file, QUrl::fromLocalFile(QString::fromStdString(path.string())));
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->title, "Report.pages");
    ASSERT_TRUE(dor->documentLastModified);
    EXPECT_EQ(*dor->documentLastModified, QFileInfo(QString::fromStdString(path.string())).lastModified());
    EXPECT_TRUE(dor->isDirty);

    // Another link re-reads the date; a missing file has none.
    dor->setDeepLink(QUrl::fromLocalFile("/nonexistent/file.txt"));
    EXPECT_FALSE(dor->documentLastModified);
}

TEST(DORTest, WithoutALinkOrKnownApplicationNoRecordIsMade) {
    auto now = QDateTime::currentDateTimeUtc();
    auto dor = DOR::make("t", DOR::DORType::abstract, "com.unknown.app", 1, JSON(), std::nullopt, Sensor::generic,
                         std::nullopt, std::nullopt, now, now);
    EXPECT_FALSE(dor);
    EXPECT_TRUE(velmora::test::wasLogged("deepLink", "could not extract for com.unknown.app"));
}

TEST(DORTest, ItemKeysDecideEquality) {
    auto file = makeDOR(DOR::DORType::file, QUrl("file:///tmp/a.txt"));
    EXPECT_EQ(file->itemKey(), "com.apple.TextEdit:1234:file:///tmp/a.txt");

    JSON tab = JSON::makeDictionary({{"tabId", "7"}});
    auto a = makeDOR(DOR::DORType::web, QUrl("https://x.com/p?q=1#f"), tab);
    auto b = makeDOR(DOR::DORType::web, QUrl("https://x.com/p?q=2#f"), tab);
    auto c = makeDOR(DOR::DORType::web, QUrl("https://x.com/p?q=2#g"), tab);
    EXPECT_EQ(a->itemKey(), "com.apple.TextEdit:7:https://x.com/p#f");
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(DORKeyHash()(a), DORKeyHash()(b));
    EXPECT_FALSE(*a == *c);

    // Ids, titles and data do not take part.
    auto f2 = makeDOR(DOR::DORType::file, QUrl("file:///tmp/a.txt"), JSON::makeDictionary({{"extracted", "other"}}));
    EXPECT_NE(file->id, f2->id);
    EXPECT_TRUE(*file == *f2);
}

TEST(DORTest, CopyKeepsIdentityButIsDirty) {
    auto dor = makeDOR(DOR::DORType::abstract, QUrl("app://x"));
    dor->isDirty = false;
    dor->mostRecentSnapshotId = "snap";
    auto copy = dor->copy();
    EXPECT_EQ(copy->id, dor->id);
    EXPECT_TRUE(*copy == *dor);
    EXPECT_TRUE(copy->isDirty);
    EXPECT_EQ(copy->mostRecentSnapshotId, "snap");
}

TEST(DORTest, ContentChanges) {
    auto web = [](JSON data) { return makeDOR(DOR::DORType::web, QUrl("https://x.com"), data); };
    EXPECT_FALSE(web(JSON::makeDictionary({}))->contentChanged(*web(JSON::makeDictionary({{"extracted", ""}}))));
    EXPECT_TRUE(web(JSON::makeDictionary({{"extracted", "a"}}))->contentChanged(*web(JSON::makeDictionary({{"extracted", "b"}}))));

    auto f1 = makeDOR(DOR::DORType::file, QUrl("file:///nonexistent/a"));
    auto f2 = makeDOR(DOR::DORType::file, QUrl("file:///nonexistent/a"));
    EXPECT_FALSE(f1->contentChanged(*f2));
    f2->documentLastModified = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(f1->contentChanged(*f2));

    auto other = makeDOR(DOR::DORType::file, QUrl("file:///nonexistent/b"));
    EXPECT_FALSE(f2->contentChanged(*other));
    EXPECT_TRUE(velmora::test::wasLogged("incompatibleDOR", "can't compare changes between incompatible DORs"));
}

TEST(DORTest, MessagesToText) {
    JSON messages = JSON::parse(R"({"messages":[{"from":"Ann","body":"hi"},{"from":{"display_name":"Bob"},"body":"yo"},{"body":"?"}]})");
    auto thread = makeDOR(DOR::DORType::abstract, QUrl("app://x"), messages, 1, DOR::ContentType::thread);
    EXPECT_EQ(thread->messagesToText(), "Ann: hi\nBob: yo\nunknown: ?");
    EXPECT_FALSE(makeDOR(DOR::DORType::abstract, QUrl("app://x"), messages, 1, DOR::ContentType::article)->messagesToText());
    EXPECT_FALSE(makeDOR(DOR::DORType::abstract, QUrl("app://x"), JSON::makeDictionary({}), 1, DOR::ContentType::thread)->messagesToText());
}

TEST(DORTest, JSONRoundTripLeavesOutAbsentFields) {
    auto dor = makeDOR(DOR::DORType::web, QUrl("https://x.com/a"), JSON::makeDictionary({{"tabId", "3"}}));
    JSON j = dor->toJSON();
    for (const char* key : {"contentType", "itemType", "documentLastModified", "mostRecentSnapshotId", "mostRecentIconBlobId"})
        EXPECT_FALSE(j[key].exists()) << key;
    auto back = DOR::fromJSON(JSON::parse(*j.rawString()));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->id, dor->id);
    EXPECT_EQ((*back)->itemKey(), dor->itemKey());
    EXPECT_FALSE((*back)->contentType);
    EXPECT_EQ((*back)->createdOn.toSecsSinceEpoch(), dor->createdOn.toSecsSinceEpoch());

    JSON noDirty = j;
    auto members = noDirty.dictionaryValue();
    members.erase("isDirty");
    EXPECT_FALSE(DOR::fromJSON(JSON(members)));
}

TEST(DORTest, SensorNames) {
    EXPECT_EQ(sensorFromRaw("NumberSensor"), Sensor::numbers);
    EXPECT_FALSE(sensorFromRaw("NumbersSensor"));
    EXPECT_EQ(rawValue(Sensor::powerpoint), "PowerpointSensor");
    EXPECT_TRUE(std::holds_alternative<SensorResult::Failed>(SensorResult::maybeSuccess(nullptr).value));
    auto dor = makeDOR(DOR::DORType::abstract, QUrl("app://x"));
    EXPECT_EQ(SensorResult::maybeSuccess(dor).dor(), dor);
}

TEST(GenericVersionTest, Parsing) {
    struct Case {
        const char* text;
        std::optional<std::string> error;
    } cases[] = {
        {"14", "version count different from 3 14"},
        {"14.2.1.5", "version count different from 3 14.2.1.5"},
        {"14..2", "major or minor or path is not an Int 14..2"},
        {"14.2.", "major or minor or path is not an Int 14.2."},
        {"a.b.c", "major or minor or path is not an Int a.b.c"},
        {"+1.-2.3", std::nullopt},
        {"1.+-1.0", "major or minor or path is not an Int 1.+-1.0"}, // one sign at most
        {"1.-+1.0", "major or minor or path is not an Int 1.-+1.0"},
        {"1.2.++3", "major or minor or path is not an Int 1.2.++3"},
    };
    for (const auto& c : cases) {
        auto v = GenericVersion::parse(c.text);
        if (c.error) {
            ASSERT_FALSE(v) << c.text;
            EXPECT_EQ(v.error().domain, *c.error);
            EXPECT_EQ(v.error().code, 400);
        } else {
            EXPECT_TRUE(v) << c.text;
        }
    }
    auto v = GenericVersion::parse("14.2");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (GenericVersion{14, 2, 0, "14.2"}));
}

TEST(GenericVersionTest, MostSuitable) {
    auto V = [](const char* t) { return *GenericVersion::parse(t); };
    struct Case {
        const char* installed;
        std::vector<const char*> list;
        const char* expected;
    } cases[] = {
        {"16.3.2", {"16.3.0", "16.3.1", "16.2.9", "15.9.9"}, "16.3.1"},
        {"16.3.0", {"16.3.1", "16.2.5", "16.1.9"}, "16.2.5"},
        {"16.0.0", {"17.0.0", "18.1.0"}, "17.0.0"},
        {"14.2", {"14.2.0", "14.1.0"}, "14.1.0"},
        {"15.0.0", {"14.1.0", "14.1.0 "}, "14.1.0"},
    };
    for (const auto& c : cases) {
        std::vector<GenericVersion> list;
        for (auto* t : c.list)
            if (auto v = GenericVersion::parse(t)) list.push_back(*v);
        EXPECT_EQ(V(c.installed).mostSuitable(list).stringVersion, c.expected) << c.installed;
    }
    EXPECT_EQ(V("1.0.0").mostSuitable({}).stringVersion, "0.0.0");
    EXPECT_TRUE(velmora::test::wasLogged("supportVersionsError", "empty supported version array"));
}

TEST(GenericVersionTest, MissingApplicationFailsBeforeAnyVersion) {
    auto v = getAppVersion<GenericVersion>(velmora::KnownAppIds::AppleMail);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().domain, "com.apple.mail could not find app bundle");
}

#include "Platform/sim/SimulatedWorkspace.h"

TEST(DORTest, InstalledApplicationsGiveLinksAndVersions) {
    auto ws = velmora::platform::sim::SimulatedWorkspace::install();
    ws->installApplication({"com.apple.mail", "/Applications/Mail.app", {{"CFBundleShortVersionString", "16.3.2"}}, std::nullopt});
    ws->installApplication({"com.apple.Notes", "/Applications/Notes.app", {}, std::nullopt});

    auto now = QDateTime::currentDateTimeUtc();
    auto dor = DOR::make("Inbox", DOR::DORType::abstract, "com.apple.mail", 3, JSON(), std::nullopt, Sensor::mail,
                         std::nullopt, std::nullopt, now, now);
    ASSERT_TRUE(dor);
    EXPECT_EQ(dor->deepLink(), QUrl::fromLocalFile("/Applications/Mail.app"));
    EXPECT_EQ(dor->title, "Inbox");

    auto best = getMostSuitableAppVersion<GenericVersion>(velmora::KnownAppIds::AppleMail,
                                                          {*GenericVersion::parse("16.3.0"), *GenericVersion::parse("16.3.1")});
    ASSERT_TRUE(best);
    EXPECT_EQ(best->stringVersion, "16.3.1");
    auto noVersion = getAppVersion<GenericVersion>(velmora::KnownAppIds::AppleNotes);
    ASSERT_FALSE(noVersion);
    EXPECT_EQ(noVersion.error().domain, "com.apple.Notes could not find app version");
}

#include "Platform/sim/SimulatedWindowServer.h"

TEST(DORTest, StillExistsChecksApplicationWindowAndFile) {
    auto ws = velmora::platform::sim::SimulatedWorkspace::install();
    auto windows = velmora::platform::sim::SimulatedWindowServer::install();
    velmora::test::TempDir dir;
    auto file = dir.write("a.txt", "x");
    auto dor = makeDOR(DOR::DORType::file, QUrl::fromLocalFile(QString::fromStdString(file.string())), JSON::makeDictionary({}), 9);

    EXPECT_FALSE(dor->stillExists());
    EXPECT_TRUE(velmora::test::loggedContaining("no longer exists: app com.apple.TextEdit not running"));
    ws->setRunningApplications({{1, "com.apple.TextEdit", "TextEdit"}});
    EXPECT_FALSE(dor->stillExists());
    EXPECT_TRUE(velmora::test::loggedContaining("no longer exists: wid 9 not present"));
    windows->addWindow(velmora::platform::WindowInfo{9, 1, 0, QRectF(), true, "w"});
    EXPECT_TRUE(dor->stillExists());
    std::filesystem::remove(file);
    EXPECT_FALSE(dor->stillExists());
    EXPECT_TRUE(velmora::test::loggedContaining(" gone"));
}
