#include <gtest/gtest.h>

#include <QVariantMap>

#include "Zudevoz/events/CategoryBlocklist.h"
#include "support/RecentLog.h"
#include "support/CaptureEnvironment.h"

namespace category_blocklist_test {

using namespace zudevoz;
using zudevoz::test::CaptureEnvironment;

namespace {
const char* kTable = R"({
  "nsfw": ["x.com", "both.com", "deep.com//pay/kids"],
  "games": ["both.com", "play.com//arcade", "play.com/news", "trail.com/"],
  "banking": ["/lead.com/b", "bank.com", "deep.com//pay", "deep.com"]
})";
} // namespace

TEST(CategoryBlocklistTest, EntriesSplitIntoHostAndPath) {
    struct Case {
        const char* entry;
        const char* host;
        const char* path;
    } cases[] = {
        {"host.com", "host.com", ""},
        {"host.com/news", "host.com", "news"},
        {"host.com//news", "host.com", "/news"},
        {"host.com/", "host.com/", ""},
        {"/a/b", "a", "b"},
    };
    for (const auto& c : cases) {
        auto [host, path] = CategoryBlocklist::splitEntry(c.entry);
        EXPECT_EQ(host, c.host) << c.entry;
        EXPECT_EQ(path, c.path) << c.entry;
    }
}

TEST(CategoryBlocklistTest, LookupsFollowTheTableAndTheUsersChoices) {
    CaptureEnvironment env(kTable);
    auto& c = CategoryBlocklist::shared();
    ASSERT_TRUE(c.hasTable());
    using V = std::vector<std::string>;
    EXPECT_EQ(c.blockedCategories("both.com", "/any"), (V{"games", "nsfw"})) << "nsfw reported last";
    EXPECT_EQ(c.blockedCategories("x.com", ""), V{"nsfw"});
    EXPECT_EQ(c.blockedCategories("a.x.com", ""), V{}) << "subdomains are the caller's concern";
    EXPECT_EQ(c.blockedCategories("play.com", "/arcade/1"), V{"games"});
    EXPECT_EQ(c.blockedCategories("play.com", "/news"), V{}) << "a path without its slash matches nothing";
    EXPECT_EQ(c.blockedCategories("trail.com", "/"), V{});
    EXPECT_EQ(c.blockedCategories("lead.com", "b"), V{"banking"});
    // Of several stored paths that are prefixes, the longest decides, whatever the table's order.
    EXPECT_EQ(c.blockedCategories("deep.com", "/pay/kids/1"), V{"nsfw"});
    EXPECT_EQ(c.blockedCategories("deep.com", "/pay/1"), V{"banking"});
    EXPECT_EQ(c.blockedCategories("deep.com", "/home"), V{"banking"});

    // Every category starts blocked and is written back.
    auto stored = velmora::VelmoraDefaults::shared()->object("blocklist_categories")->toMap();
    EXPECT_EQ(stored.size(), 3);
    EXPECT_TRUE(stored.value("nsfw").toBool());

    // Unblocking games leaves nsfw for both.com; a stale choice is dropped; a new category is blocked.
    velmora::VelmoraDefaults::shared()->set("blocklist_categories",
                                            QVariantMap{{"games", false}, {"nsfw", true}, {"retired", false}});
    c.updateCategories();
    EXPECT_EQ(c.blockedCategories("both.com", "/"), V{"nsfw"});
    EXPECT_EQ(c.blockedCategories("bank.com", ""), V{"banking"});
    stored = velmora::VelmoraDefaults::shared()->object("blocklist_categories")->toMap();
    EXPECT_FALSE(stored.contains("retired"));
    EXPECT_FALSE(stored.value("games").toBool());
}

TEST(CategoryBlocklistTest, BrokenTablesAreReportedAndLeaveNoTable) {
    struct Case {
        std::optional<std::string> table;
        const char* key;
        const char* message;
    } cases[] = {
        {"{not json", "categoryBlocklistParsing", "Could not parse JSON"},
        {R"({"games": ["a.com", 3]})", "categoryBlocklistCast", "JSON file was in unexpected format"},
        {R"(["a.com"])", "categoryBlocklistCast", "JSON file was in unexpected format"},
    };
    for (const auto& c : cases) {
        CaptureEnvironment env(c.table);
        auto& cb = CategoryBlocklist::shared();
        EXPECT_FALSE(cb.hasTable());
        EXPECT_TRUE(cb.blockedCategories("a.com", "").empty());
        EXPECT_TRUE(velmora::test::wasLogged(c.key, c.message)) << c.key;
    }
}

TEST(CategoryBlocklistTest, MissingTableIsReported) {
    CaptureEnvironment env;
    std::filesystem::remove(env.cloud.resources.path() / "category_blocklist.json");
    EXPECT_FALSE(CategoryBlocklist::shared().hasTable());
    EXPECT_TRUE(velmora::test::wasLogged("categoryBlocklistMissing", "Could not find category_blocklist.yml"));
}

// The shipped table loads, and every entry can match an address: a bare
// lower-case host, or a path that begins with "/".
TEST(CategoryBlocklistTest, ShippedTableLoadsAndEveryEntryCanMatch) {
    CaptureEnvironment env;
    auto table = CategoryBlocklist::loadCategoryTable();
    ASSERT_TRUE(table);
    std::set<std::string> names;
    for (const auto& [category, entries] : *table) {
        names.insert(category);
        EXPECT_FALSE(entries.empty()) << category;
        for (const auto& entry : entries) {
            auto [host, path] = CategoryBlocklist::splitEntry(entry);
            EXPECT_TRUE(path.empty() || path.starts_with("/")) << entry;
            EXPECT_EQ(host.find_first_of(" /ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << entry;
            EXPECT_FALSE(host.starts_with("www.")) << entry;
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"nsfw", "banking", "health", "games", "dating", "incognito", "legal", "passwords"}));
    EXPECT_TRUE(CategoryBlocklist::shared().hasTable());
    EXPECT_EQ(CategoryBlocklist::shared().blockedCategories("chase.com", "/login"), std::vector<std::string>{"banking"});
}

}  // namespace category_blocklist_test
