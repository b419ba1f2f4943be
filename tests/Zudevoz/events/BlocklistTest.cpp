#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <QTimeZone>

#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/events/Blocklist.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/PersistedDate.h"
#include "Zudevoz/events/Snapshot.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::JSON;
using velmora::test::FakeBackend;
using velmora::test::offMain;
using zudevoz::test::CaptureEnvironment;

namespace {
const char* kTable = R"({"banking": ["a.example.com", "bank.co.uk"], "legal": ["uk"]})";

std::vector<std::string> texts(const std::vector<QUrl>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.toString().toStdString());
    return out;
}

std::vector<FakeBackend::Request> posts(const FakeBackend& backend) {
    Blocklist::waitForUploads();
    std::vector<FakeBackend::Request> out;
    for (auto& r : backend.requests("/v1/blocklist"))
        if (r.method == "POST") out.push_back(r);
    return out;
}

std::shared_ptr<DOR> dorFor(const char* app, const QUrl& link, DOR::DORType type = DOR::DORType::web) {
    auto now = QDateTime::currentDateTimeUtc();
    return DOR::make("t", type, app, 1, JSON::makeDictionary({}), link, Sensor::web, std::nullopt, std::nullopt, now, now);
}

std::filesystem::path blocklistFile() { return *velmora::System::blocklistFile(); }

double errorsLogged() {
    const auto table = velmora::telemetry::Counters::shared().snapshot();
    const auto found = table.find({velmora::telemetry::CounterType::sum, velmora::Telemetry::Counter::error, std::nullopt});
    return found == table.end() ? 0.0 : found->second;
}
} // namespace

TEST(BlocklistTest, SnapshotBlocklistHoldsPlainBundleIdentifiers) {
    const auto& ids = Blocklist::SNAPSHOT_BLOCKLIST();
    EXPECT_EQ(ids.size(), 21u);
    for (const auto& id : ids) EXPECT_EQ(id.find_first_of(" \t\r\n"), std::string::npos) << "'" << id << "'";
    EXPECT_NE(std::find(ids.begin(), ids.end(), "com.tunnelbear.remembear.RememBearOSX"), ids.end());
}

TEST(BlocklistTest, AddressesAreDecidedByTheLongestHostSuffixFirst) {
    CaptureEnvironment env(kTable);
    for (const char* entry : {"https://example.com", "https://a.other.com", "https://site.org/docs/", "http://localhost",
                              "file:///Users/u/secret", "com.apple.Safari", "https://bank.co.uk/own"})
        Blocklist::add(QUrl(entry));

    struct Case {
        const char* url;
        std::optional<std::string> category;
    } cases[] = {
        {"https://example.com/x", "user_blocked"},
        {"https://b.a.example.com/", "banking"}, // a category at a longer suffix beats the user's shorter one
        {"https://c.example.com", "user_blocked"},
        {"http://WWW.Example.COM/path", "user_blocked"},
        {"https://other.com", std::nullopt},
        {"https://x.a.other.com", "user_blocked"},
        {"https://site.org/docs", "user_blocked"},
        {"https://site.org/docsfoo", "user_blocked"},
        {"https://site.org/doc", std::nullopt},
        {"http://localhost:8080/a", "user_blocked"},
        {"file:///Users/u/secret/x.txt", "user_blocked"},
        {"file:///Users/u/other.txt", std::nullopt},
        {"https://bank.co.uk/own/page", "user_blocked"}, // the user's entry before the category at one suffix
        {"https://news.bank.co.uk/", "banking"},
        {"https://news.site.co.uk/", std::nullopt}, // "uk" alone is never tried
        {"example.com/no-scheme", "user_blocked"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Blocklist::getBlockedCategory(QUrl(c.url)), c.category) << c.url;
        EXPECT_EQ(Blocklist::keep(QUrl(c.url)), !c.category) << c.url;
    }
    EXPECT_FALSE(Blocklist::keepBundleIdentifier("com.apple.Safari"));
    EXPECT_TRUE(Blocklist::keepBundleIdentifier("com.apple.safari"));
}

TEST(BlocklistTest, SignedOutRejectsAndChangesStayInMemory) {
    CaptureEnvironment env(kTable, /*signedIn=*/false);
    Blocklist::add(QUrl("https://blocked.com"));
    EXPECT_FALSE(std::filesystem::exists(blocklistFile()));
    EXPECT_TRUE(posts(env.cloud.backend).empty());

    auto dor = dorFor("com.apple.Safari", QUrl("https://fine.com"));
    EXPECT_FALSE(Blocklist::keep(QUrl("https://fine.com")));
    EXPECT_FALSE(Blocklist::keepBundleIdentifier("com.x"));
    EXPECT_FALSE(Blocklist::keep(*dor));
    EXPECT_FALSE(Blocklist::keep(Event({Event::Name::Kind::captureStart}, Event::Sensor::zudevozSensor, JSON())));
    // Snapshots and categories still answer from the entries.
    Snapshot snap;
    snap.application = "com.apple.Safari";
    snap.deepLink.store(QUrl("https://blocked.com/a"));
    EXPECT_FALSE(Blocklist::keep(snap));
    snap.deepLink.store(QUrl("https://fine.com/a"));
    EXPECT_TRUE(Blocklist::keep(snap));
    EXPECT_EQ(Blocklist::getBlockedCategory(QUrl("https://blocked.com")), "user_blocked");
}

TEST(BlocklistTest, ChangesAreSavedUploadedAndReadBack) {
    CaptureEnvironment env(kTable);
    env.cloud.backend.on("POST", "/v1/blocklist", FakeBackend::Reply::json(200, "{}"));
    Blocklist::add(QUrl("https://b.com"));
    Blocklist::add(QUrl("https://a.com"));
    Blocklist::add(QUrl("https://c.com"));
    Blocklist::add(QUrl("https://c.com")); // already there: still saved and uploaded
    Blocklist::remove(QUrl("https://absent.com"));
    EXPECT_EQ(texts(Blocklist::read()), (std::vector<std::string>{"https://c.com", "https://b.com", "https://a.com"}));

    auto sent = posts(env.cloud.backend);
    ASSERT_EQ(sent.size(), 5u);
    JSON body = JSON::parse(sent.back().body);
    EXPECT_EQ(body["blocklist"].arrayValue().size(), 3u);
    EXPECT_EQ(body["blocklist"][0].stringValue(), "https://b.com");

    JSON file = JSON::parse(velmora::test::TempDir::read(blocklistFile()));
    EXPECT_EQ(file["values"].arrayValue().size(), 3u);
    EXPECT_TRUE(persistedDate(file["last_modified"].stringValue()));

    Blocklist::resetForTesting();
    EXPECT_EQ(Blocklist::read().size(), 3u);
}

TEST(BlocklistTest, UnreadableFileLeavesNoEntries) {
    CaptureEnvironment env(kTable);
    std::ofstream(blocklistFile()) << R"({"values": ["https://a.com", 3]})";
    const double errors = errorsLogged();
    EXPECT_TRUE(Blocklist::read().empty());
    EXPECT_TRUE(velmora::test::loggedContaining("failed to decode privacy config at"));
    EXPECT_EQ(errorsLogged(), errors + 1);
}

// A config that is there but cannot be read is one more unreadable config:
// logged with its place, nothing blocked, and the list still usable.
TEST(BlocklistTest, AConfigThatCannotBeReadIsLoggedAndBlocksNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> put;
    } cases[] = {
        {"a folder in its place", [](const auto& file) { std::filesystem::create_directory(file); }},
        // Opens, and every read of it fails.
        {"a file whose read fails", [](const auto& file) { std::filesystem::create_symlink("/proc/self/mem", file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureEnvironment env(kTable);
        Blocklist::resetForTesting();
        c.put(blocklistFile());
        const double errors = errorsLogged();
        EXPECT_TRUE(Blocklist::read().empty());
        EXPECT_TRUE(velmora::test::loggedContaining("failed to read privacy config at " +
                                                    velmora::Persister::absoluteText(blocklistFile())));
        EXPECT_GT(errorsLogged(), errors);
        Blocklist::add(QUrl("https://private.example.com"));
        EXPECT_FALSE(Blocklist::keep(QUrl("https://private.example.com/page")));
        EXPECT_EQ(texts(Blocklist::read()), std::vector<std::string>{"https://private.example.com"});
    }
}

// A fresh profile has no file until its user first blocks something: that is
// no fault to report.
TEST(BlocklistTest, AFreshProfileWithoutTheFileBlocksNothingAndLogsNoError) {
    CaptureEnvironment env(kTable);
    ASSERT_FALSE(std::filesystem::exists(blocklistFile()));
    const double errors = errorsLogged();
    EXPECT_TRUE(Blocklist::read().empty());
    EXPECT_EQ(errorsLogged(), errors);
    EXPECT_TRUE(velmora::test::loggedContaining("no privacy config at"));
}

namespace {
struct SyncCase {
    const char* name;
    std::optional<std::string> localDate; // whole seconds, as the file keeps them
    std::string answer;                   // body of GET /v1/blocklist, or "" for a failed call
    std::vector<std::string> expectedValues;
    std::optional<std::vector<std::string>> uploaded; // the list sent, if any
};
} // namespace

TEST(BlocklistTest, SyncFollowsTheNewerSideAndNeverActsOnAnUnreadableAnswer) {
    const std::string local = R"(["https://local.com"])";
    SyncCase cases[] = {
        {"both absent", std::nullopt, R"({"blocklist": {"data": []}})", {}, std::vector<std::string>{}},
        {"server only", std::nullopt, R"({"blocklist": {"last_modified": "2026-01-05T10:00:00.100+0000", "data": ["https://s.com"]}})",
         {"https://s.com"}, std::nullopt},
        {"local only", "2026-01-05T10:00:00", R"({"blocklist": {"data": ["https://s.com"]}})", {"https://local.com"},
         std::vector<std::string>{"https://local.com"}},
        {"same second", "2026-01-05T10:00:00", R"({"blocklist": {"last_modified": "2026-01-05T10:00:00.900+0000", "data": ["https://s.com"]}})",
         {"https://local.com"}, std::nullopt},
        {"server newer", "2026-01-05T10:00:00", R"({"blocklist": {"last_modified": "2026-01-05T10:00:01.100+0000", "data": ["https://s.com", "http://[::1"]}})",
         {"https://s.com"}, std::nullopt},
        {"local newer", "2026-01-05T10:00:02", R"({"blocklist": {"last_modified": "2026-01-05T10:00:01.100+0000", "data": []}})",
         {"https://local.com"}, std::vector<std::string>{"https://local.com"}},
        {"non-string entry", std::nullopt, R"({"blocklist": {"data": ["https://s.com", 3]}})", {"https://local.com"}, std::nullopt},
        {"unparsable date", std::nullopt, R"({"blocklist": {"last_modified": "2026-01-05T10:00:00Z", "data": []}})",
         {"https://local.com"}, std::nullopt},
        {"failed call", "2026-01-05T10:00:00", "", {"https://local.com"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureEnvironment env(kTable);
        env.cloud.backend.on("GET", "/v1/blocklist",
                             c.answer.empty() ? FakeBackend::Reply::json(500, "{}") : FakeBackend::Reply::json(200, QByteArray::fromStdString(c.answer)));
        env.cloud.backend.on("POST", "/v1/blocklist", FakeBackend::Reply::json(200, "{}"));
        std::string fileText = R"({"values": )" + local;
        if (c.localDate) {
            auto date = QDateTime::fromString(QString::fromStdString(*c.localDate), Qt::ISODate);
            date.setTimeZone(QTimeZone::utc());
            fileText += R"(, "last_modified": ")" + persistedDateText(date) + "\"";
        }
        std::ofstream(blocklistFile()) << fileText + "}";

        offMain([] { Blocklist::sync(); });
        EXPECT_EQ(texts(Blocklist::read()), c.expectedValues);
        auto sent = posts(env.cloud.backend);
        if (c.uploaded) {
            ASSERT_EQ(sent.size(), 1u);
            std::vector<std::string> list;
            for (auto& v : JSON::parse(sent[0].body)["blocklist"].arrayValue()) list.push_back(v.stringValue());
            EXPECT_EQ(list, *c.uploaded);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        Blocklist::resetForTesting();
    }
}

TEST(BlocklistTest, SigningOutForgetsTheUsersList) {
    CaptureEnvironment env(kTable);
    env.cloud.backend.on("POST", "/v1/blocklist", FakeBackend::Reply::json(200, "{}"));
    Blocklist::add(QUrl("https://private.com"));
    Blocklist::waitForUploads();
    ASSERT_TRUE(std::filesystem::exists(blocklistFile()));

    env.signOut();
    EXPECT_TRUE(Blocklist::read().empty());
    EXPECT_FALSE(std::filesystem::exists(blocklistFile()));

    env.signIn(); // the next user starts with nothing of the previous one
    EXPECT_TRUE(Blocklist::read().empty());
    EXPECT_TRUE(Blocklist::keep(QUrl("https://private.com")));
}

TEST(BlocklistTest, AStalledSyncDoesNotHoldUpTheFilters) {
    CaptureEnvironment env(kTable);
    env.cloud.backend.on("GET", "/v1/blocklist", FakeBackend::Reply::json(200, R"({"blocklist": {"data": []}})").after(8000));
    Blocklist::read(); // loads the list before the sync starts
    auto sync = std::async(std::launch::async, [] { Blocklist::sync(); });
    ASSERT_TRUE(env.cloud.backend.waitForRequests(1));
    // These would wait for the download if it ran under the filters' lock.
    EXPECT_TRUE(Blocklist::keep(QUrl("https://fine.com")));
    EXPECT_FALSE(Blocklist::keep(QUrl("https://bank.co.uk")));
    Blocklist::add(QUrl("https://during.com"));
    EXPECT_EQ(sync.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the filters answered before the sync ended";
    sync.get();
}

TEST(BlocklistTest, LookupsOnOtherThreadsFollowEveryChange) {
    CaptureEnvironment env(kTable);
    env.cloud.backend.on("POST", "/v1/blocklist", FakeBackend::Reply::json(200, "{}"));
    const QUrl url("https://changing.example.org/page");
    Blocklist::keep(url);
    // Change n (1-based) adds the address when odd and removes it when even.
    std::atomic<int> begun{0}, done{0};
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int before = done.load();
                const bool kept = Blocklist::keep(url);
                // Only a look-up that no change overlapped has one right answer.
                if (begun.load() != before) continue;
                checked.fetch_add(1);
                if (kept != (before % 2 == 0)) wrong.fetch_add(1);
            }
        });
    for (int n = 1; n <= 60; ++n) {
        begun.fetch_add(1);
        if (n % 2) Blocklist::add(url);
        else Blocklist::remove(url);
        done.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    for (auto& t : readers) t.join();
    Blocklist::waitForUploads();
    EXPECT_GT(checked.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "of " << checked.load() << " look-ups";
}

TEST(BlocklistTest, EventsAreDroppedForBlockedLinksApplicationsAndRecords) {
    CaptureEnvironment env(kTable);
    Blocklist::add(QUrl("https://secret.com"));
    Blocklist::add(QUrl("com.blocked.app"));
    auto blockedDOR = dorFor("com.apple.Safari", QUrl("https://secret.com/page"));
    auto fineDOR = dorFor("com.apple.Safari", QUrl("https://fine.com/page"));
    Blocklist::setDORLookup([&](const std::string& id) -> std::shared_ptr<DOR> {
        if (id == blockedDOR->id) return blockedDOR;
        if (id == fineDOR->id) return fineDOR;
        return nullptr;
    });

    using Kind = Event::Name::Kind;
    struct Case {
        const char* name;
        Kind kind;
        std::string dor; // "" for none
        JSON meta;
        bool kept;
    } cases[] = {
        {"nothing to judge", Kind::captureStart, "", JSON::makeDictionary({}), true},
        {"blocked flag", Kind::copyClipboard, fineDOR->id, JSON::makeDictionary({{"blocked", true}}), false},
        {"blocked link", Kind::read, "unknown", JSON::makeDictionary({{"deepLink", "https://secret.com/a"}}), false},
        {"category link", Kind::read, "unknown", JSON::makeDictionary({{"deepLink", "https://a.example.com"}}), false},
        {"blocked app", Kind::copyClipboard, "unknown", JSON::makeDictionary({{"app", "com.blocked.app"}}), false},
        {"blocked toApp", Kind::applicationSwitch, "unknown", JSON::makeDictionary({{"fromApp", "a"}, {"toApp", "com.blocked.app"}}), false},
        {"app not text", Kind::copyClipboard, "unknown", JSON::makeDictionary({{"app", 3}}), true},
        {"blocked record, no link", Kind::browserTabLoad, blockedDOR->id, JSON::makeDictionary({{"title", "Secret page"}}), false},
        {"blocked record left", Kind::itemSwitch, fineDOR->id, JSON::makeDictionary({{"fromDor", blockedDOR->id}}), false},
        {"fine record", Kind::browserTabLoad, fineDOR->id, JSON::makeDictionary({{"title", "Fine"}}), true},
    };
    for (const auto& c : cases) {
        Event::Name name{c.kind, c.dor.empty() ? std::nullopt : std::optional<std::string>(c.dor)};
        EXPECT_EQ(Blocklist::keep(Event(name, Event::Sensor::web, c.meta)), c.kept) << c.name;
    }
    Blocklist::setDORLookup(nullptr);
}

TEST(BlocklistTest, WithoutTheCategoryTableWebCaptureIsRefused) {
    CaptureEnvironment env("{broken");
    EXPECT_FALSE(Blocklist::keep(QUrl("https://anything.com")));
    EXPECT_FALSE(Blocklist::keep(*dorFor("com.apple.Safari", QUrl("https://anything.com"))));
    EXPECT_TRUE(Blocklist::keep(QUrl("file:///tmp/notes.txt")));
    EXPECT_FALSE(Blocklist::keep(Event({Event::Name::Kind::read, "d"}, Event::Sensor::attention,
                                       JSON::makeDictionary({{"deepLink", "https://anything.com"}}))));
    EXPECT_TRUE(velmora::test::wasLogged("categoryBlocklistParsing", "Could not parse JSON"));
}
