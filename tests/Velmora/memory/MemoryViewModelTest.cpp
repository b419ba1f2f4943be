// One memory search against the fake backend on the frozen clock: the query
// pipeline, the requests it sends, the cursor and merge rules, filters,
// blocking, opening and the usage events.
#include <gtest/gtest.h>

#include <QFile>

#include "../ask/AskTestSupport.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/memory/MemoryMeetingItem.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "support/CaptureEnvironment.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/MemoryBackend.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/TempDir.h"

namespace memory_view_model_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Page = MemoryNavigationViewModel::Page;
using Loading = MemoryViewModel::LoadingState;
using Item = MemoryBackend::Item;
using telemetry::Command;

namespace {

constexpr const char* kMemory = "/v1/brief/memory";
constexpr const char* kFilters = "/v1/memory/filters";

std::vector<Item> numbered(int count, const std::string& prefix = "i") {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) items.push_back({.id = prefix + std::to_string(i), .title = "Item " + std::to_string(i)});
    return items;
}

std::vector<std::string> ids(const MemoryViewModel::Results& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r->id);
    return out;
}

} // namespace

class MemorySearch : public ::testing::Test {
protected:
    FakeBackend& backend() { return env.cloud.backend; }
    std::vector<FakeBackend::Request> searches() { return backend().requests(kMemory); }
    bool settled(MemoryViewModel& model, std::size_t requests) {
        return drainMainQueue([&] { return searches().size() >= requests && model.resultsLoadingState.value().finishedLoading(); });
    }
    bool filtersSettled(MemoryViewModel& model) {
        return drainMainQueue([&] { return model.filtersLoadingState.value().finishedLoading(); });
    }

    zudevoz::test::CaptureEnvironment env;
    MemoryBackend memory{env.cloud.backend};
    FrozenClock clock;
};

TEST_F(MemorySearch, TheFirstSearchIsASilentResetWithTheRequestBuiltFromThePage) {
    memory.setItems({{.id = "a", .title = "Plan"}, {.id = "m", .title = "Standup", .type = "transcription"}});
    struct Case {
        Page page;
        bool fromDot;
        std::optional<QString> type;
        std::size_t expected;
    };
    for (const auto& c : {Case{Page::all, false, std::nullopt, 2}, Case{Page::meetings, false, "transcript", 1}, Case{Page::all, true, std::nullopt, 2}}) {
        SCOPED_TRACE(int(c.page) * 10 + c.fromDot);
        backend().clearRequests();
        RecordedEvents events;
        MemoryViewModel model(c.page, c.fromDot);
        EXPECT_TRUE(model.resultsLoadingState.value().is<Loading::Loading>());
        ASSERT_TRUE(settled(model, 1));
        EXPECT_EQ(model.results.value().size(), c.expected);
        EXPECT_TRUE(events.of(Command::memory_recalled).empty());
        const auto items = searches().at(0).queryItems();
        std::map<QString, std::optional<QString>> sent(items.begin(), items.end());
        EXPECT_EQ(sent.at("query"), std::optional<QString>(""));
        EXPECT_EQ(sent.at("limit"), std::optional<QString>("50"));
        // A list passed as none goes as a name without a value; the organizations always have one.
        EXPECT_EQ(sent.at("organizations"), std::optional<QString>(""));
        for (const char* none : {"app", "people", "search_after"}) EXPECT_EQ(sent.at(none), std::nullopt) << none;
        EXPECT_EQ(sent.at("original_type"), c.type);
        ASSERT_TRUE(drainMainQueue([&] { return backend().requests(kFilters).size() == 1; }));
        EXPECT_EQ(backend().requests(kFilters)[0].query.queryItemValue("type"), c.type.value_or(""));
    }
}

TEST_F(MemorySearch, TheQueryIsSearchedOnceTypingPausesAndOnlyWhenItChanged) {
    memory.setItems({{.id = "a", .title = "Plan"}, {.id = "b", .title = "Budget"}});
    RecordedEvents events;
    MemoryViewModel model(Page::meetings, false);
    ASSERT_TRUE(settled(model, 1));
    struct Step {
        int advanceMs;
        QString text;
    };
    // Two keystrokes within 300 ms search once, for the second text; the first
    // value typed on a page is searched too.
    for (const auto& step : {Step{0, "p"}, Step{100, "pl"}}) {
        clock.advance(step.advanceMs);
        model.query.send(step.text);
    }
    clock.advance(299);
    EXPECT_EQ(searches().size(), 1u);
    clock.advance(1);
    ASSERT_TRUE(settled(model, 2));
    EXPECT_EQ(searches()[1].query.queryItemValue("query"), "pl");
    ASSERT_EQ(events.of(Command::memory_recalled).size(), 1u);
    EXPECT_EQ(events.of(Command::memory_recalled)[0].second.at("source"), "meetings");

    // Editing and restoring the searched text within the wait searches nothing.
    model.query.send("plx");
    clock.advance(100);
    model.query.send("pl");
    clock.advance(400);
    EXPECT_EQ(searches().size(), 2u);

    // Emptying the field searches silently.
    model.query.send("");
    clock.advance(300);
    ASSERT_TRUE(settled(model, 3));
    EXPECT_EQ(events.of(Command::memory_recalled).size(), 1u);
}

TEST_F(MemorySearch, PagingFollowsTheCursorDropsHeldIdsAndStopsAtTheEnd) {
    memory.setItems(numbered(120));
    MemoryViewModel model(Page::all, false);
    ASSERT_TRUE(settled(model, 1));
    EXPECT_EQ(model.results.value().size(), 50u);
    EXPECT_EQ(model.cursor(), std::optional<MemoryViewModel::Cursor>({0.0, 49.0}));

    // A next page keeps what is held, and is asked for once while it is under way.
    memory.delay(200);
    model.fetchResults(false, false);
    EXPECT_TRUE(model.resultsLoadingState.value().is<Loading::BackgroundLoading>());
    EXPECT_EQ(model.results.value().size(), 50u);
    model.fetchResults(false, false);
    ASSERT_TRUE(settled(model, 2));
    EXPECT_EQ(searches().size(), 2u);
    EXPECT_EQ(searches()[1].query.queryItemValue("search_after"), QString("0.0,49.0"));
    EXPECT_EQ(model.results.value().size(), 100u);
    memory.delay(0);

    // The last page comes without "search_until": no further request.
    model.fetchResults(false, false);
    ASSERT_TRUE(settled(model, 3));
    EXPECT_EQ(model.results.value().size(), 120u);
    EXPECT_FALSE(model.cursor());
    model.fetchResults(false, false);
    drainMainQueue();
    EXPECT_EQ(searches().size(), 3u);

    // A reset starts over: the list is emptied at once.
    model.fetchResults(true, true);
    EXPECT_TRUE(model.results.value().empty());
    EXPECT_TRUE(model.resultsLoadingState.value().is<Loading::Loading>());
    ASSERT_TRUE(settled(model, 4));
    EXPECT_EQ(searches()[3].query.queryItemValue("search_after"), "");
    EXPECT_EQ(ids(model.results.value()).front(), "i0");
}

TEST_F(MemorySearch, AnswersAreDecodedScreenedAndMergedByTheirRules) {
    auto hit = [](const std::string& id, const std::string& type, const std::string& bundle = "com.apple.Safari") {
        return Item{.id = id, .title = id, .bundleIdentifier = bundle, .type = type};
    };
    struct Case {
        const char* what;
        QByteArray answer;
        std::vector<std::string> expected;
        std::optional<MemoryViewModel::Cursor> cursor;
    };
    const Case cases[] = {
        {"kinds", MemoryBackend::hits({hit("a", "web"), hit("e", "email"), hit("m", "transcription"), hit("f", "file")}, std::pair(5.0, 5.0)),
         {"a", "m", "f"}, MemoryViewModel::Cursor{5.0, 5.0}},
        {"one-element cursor", R"({"hits": {"items": [], "search_until": [7]}})", {}, MemoryViewModel::Cursor{7.0, 7.0}},
        {"cursor of texts", R"({"hits": {"items": [], "search_until": ["1", 2]}})", {}, std::nullopt},
        {"empty cursor", R"({"hits": {"items": [], "search_until": []}})", {}, std::nullopt},
        {"no hits", R"({})", {}, std::nullopt},
        {"duplicates in one answer stay", MemoryBackend::hits({hit("a", "web"), hit("a", "web")}, std::nullopt), {"a", "a"}, std::nullopt},
        {"blocked application and address",
         MemoryBackend::hits({hit("b", "web", "com.blocked.app"), {.id = "u", .title = "u", .deepLink = "https://blocked.example/x"}, hit("k", "abstract")},
                             std::nullopt),
         {"k"}, std::nullopt},
    };
    zudevoz::Blocklist::add(QUrl("com.blocked.app"));
    zudevoz::Blocklist::add(QUrl("https://blocked.example"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend().on("GET", kMemory, FakeBackend::Reply::json(200, c.answer));
        backend().clearRequests();
        MemoryViewModel model(Page::all, false);
        ASSERT_TRUE(settled(model, 1));
        EXPECT_EQ(ids(model.results.value()), c.expected);
        EXPECT_EQ(model.cursor(), c.cursor);
        for (const auto& item : model.results.value()) {
            EXPECT_EQ(dynamic_cast<MemoryMeetingItem*>(item.get()) != nullptr, item->kind == MemoryItem::Kind::transcription);
        }
    }
    // A next page adds only ids not held yet.
    backend().on("GET", kMemory, FakeBackend::Reply::json(200, MemoryBackend::hits({hit("a", "web"), hit("b", "web")}, std::pair(1.0, 2.0))));
    MemoryViewModel model(Page::all, false);
    ASSERT_TRUE(settled(model, 1));
    backend().on("GET", kMemory, FakeBackend::Reply::json(200, MemoryBackend::hits({hit("b", "web"), hit("c", "web")}, std::nullopt)));
    model.fetchResults(false, false);
    ASSERT_TRUE(drainMainQueue([&] { return model.results.value().size() == 3; }));
    EXPECT_EQ(ids(model.results.value()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(loggedContaining("failed to decode velmora response source"));
}

TEST_F(MemorySearch, AFailedSearchKeepsTheListAndPutsTheErrorInTheState) {
    memory.setItems(numbered(60));
    MemoryViewModel model(Page::meetings, false); // no meetings among the items: an empty page
    ASSERT_TRUE(settled(model, 1));
    EXPECT_TRUE(model.results.value().empty());
    MemoryViewModel all(Page::all, false);
    ASSERT_TRUE(drainMainQueue([&] { return all.results.value().size() == 50; }));
    backend().on("GET", kMemory, FakeBackend::Reply::json(500, "{}"));
    all.fetchResults(false, false);
    ASSERT_TRUE(drainMainQueue([&] { return all.resultsLoadingState.value().is<Loading::Error>(); }));
    EXPECT_EQ(all.results.value().size(), 50u);
    EXPECT_EQ(all.resultsLoadingState.value().get<Loading::Error>()->error, cloud::CloudError::httpError(500));
    EXPECT_TRUE(loggedContaining("<failLoadMemory_All> failed to load memory type All: CloudError:"));
    model.fetchResults(true, false);
    ASSERT_TRUE(drainMainQueue([&] { return model.resultsLoadingState.value().is<Loading::Error>(); }));
    EXPECT_TRUE(loggedContaining("<failLoadMemory_transcript> failed to load memory type transcript:"));
}

TEST_F(MemorySearch, APageShowsNoMoreThanItAskedForAndAnOversizedOneIsAnError) {
    backend().on("GET", kMemory, FakeBackend::Reply::json(200, MemoryBackend::hits(numbered(300), std::pair{1.0, 2.0})));
    MemoryViewModel all(Page::all, false);
    ASSERT_TRUE(settled(all, 1));
    ASSERT_TRUE(all.resultsLoadingState.value().is<Loading::Success>());
    const auto shown = ids(all.results.value());
    ASSERT_EQ(shown.size(), 50u);
    EXPECT_EQ(shown.back(), "i49");

    cloud::TransferLimits limits;
    limits.memoryPage = 16 * 1024;
    ScopedTransferLimits scoped(limits);
    all.fetchResults(true, false);
    ASSERT_TRUE(drainMainQueue([&] { return all.resultsLoadingState.value().is<Loading::Error>(); }));
    const auto error = all.resultsLoadingState.value().get<Loading::Error>()->error;
    ASSERT_TRUE(error);
    EXPECT_NE(error->description().find("is larger than the 16384 bytes allowed"), std::string::npos) << error->description();
    EXPECT_TRUE(loggedContaining("<failLoadMemory_All> failed to load memory type All: CloudError: Wrapped error: the answer to GET /v1/brief/memory is larger"));
}

TEST_F(MemorySearch, FiltersFollowThePageKeepChoicesAndNarrowTheSearch) {
    memory.setFilters({{"com.apple.Safari", "Safari"}, {"com.blocked.app", "Blocked"}, {"com.apple.Notes", ""}},
                      {{"p1", "Ada"}, {"p2", "Bob"}}, {});
    zudevoz::Blocklist::add(QUrl("com.blocked.app"));
    MemoryViewModel meetings(Page::meetings, false);
    ASSERT_TRUE(filtersSettled(meetings));
    EXPECT_FALSE(meetings.filters().value().contains(FilterType::apps));
    EXPECT_EQ(meetings.filters().value().at(FilterType::people).size(), 2u);
    EXPECT_TRUE(meetings.filters().value().at(FilterType::organizations).empty());

    MemoryViewModel model(Page::all, false);
    ASSERT_TRUE(filtersSettled(model));
    ASSERT_TRUE(settled(model, 2));
    auto apps = model.filters().value().at(FilterType::apps);
    ASSERT_EQ(apps.size(), 2u); // the blocked application is not offered
    EXPECT_EQ(apps[1].name, "com.apple.Notes");

    // A choice survives a reload of the options, and goes into the request.
    apps[1].selected = true;
    auto people = model.filters().value().at(FilterType::people);
    people[0].selected = true;
    model.setFilterOptions(FilterType::apps, apps);
    model.setFilterOptions(FilterType::people, people);
    model.fetchFilters();
    ASSERT_TRUE(filtersSettled(model));
    EXPECT_TRUE(model.filters().value().at(FilterType::apps)[1].selected);
    EXPECT_FALSE(model.filters().value().at(FilterType::apps)[0].selected);
    backend().clearRequests();
    model.fetchResults(true, false);
    ASSERT_TRUE(settled(model, 1));
    EXPECT_EQ(searches()[0].query.queryItemValue("app"), "com.apple.Notes");
    EXPECT_EQ(searches()[0].query.queryItemValue("people"), "p1");

    backend().on("GET", kFilters, FakeBackend::Reply::json(500, "{}"));
    model.fetchFilters();
    ASSERT_TRUE(drainMainQueue([&] { return model.filtersLoadingState.value().is<Loading::Error>(); }));
    EXPECT_EQ(model.filters().value().at(FilterType::apps).size(), 2u);
    EXPECT_TRUE(loggedContaining("<failLoadAppFilters_All> failed to load app filters for type All:"));
}

TEST_F(MemorySearch, FilterSelectionsRecordOneEventPerTypeAndNoneForDeselecting) {
    auto options = [](std::initializer_list<std::pair<const char*, bool>> list) {
        std::vector<FilterOption> out;
        for (auto [name, selected] : list) out.push_back({name, QString(name) + " name", selected, std::nullopt});
        return out;
    };
    struct Case {
        const char* what;
        Page page;
        MemoryViewModel::Filters before, after;
        std::vector<std::pair<Command, std::map<std::string, std::string>>> expected;
    };
    const Case cases[] = {
        {"two apps at once on all memory", Page::all, {}, {{FilterType::apps, options({{"a", true}, {"b", true}})}},
         {{Command::all_memory_filtered, {{"source", "applications"}, {"value", "a name"}}}}},
        {"people on all memory still read applications", Page::all, {}, {{FilterType::people, options({{"p", true}})}},
         {{Command::all_memory_filtered, {{"source", "applications"}, {"value", "p name"}}}}},
        {"deselecting records nothing", Page::all, {{FilterType::apps, options({{"a", true}, {"b", true}})}},
         {{FilterType::apps, options({{"a", true}, {"b", false}})}}, {}},
        {"meetings by type", Page::meetings, {},
         {{FilterType::apps, options({{"z", true}})}, {FilterType::people, options({{"p", true}})}, {FilterType::organizations, options({{"o", true}})}},
         {{Command::meetings_filtered, {{"source", "platforms"}, {"value", "z name"}}},
          {Command::meetings_filtered, {{"source", "people"}}},
          {Command::meetings_filtered, {{"source", "organizations"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryViewModel model(c.page, false);
        model.setFilters(c.before);
        RecordedEvents events;
        model.setFilters(c.after);
        EXPECT_EQ(events.all(), c.expected);
    }
}

TEST_F(MemorySearch, BlockingWritesTheBlocklistAndSearchesAgainWithoutTheItem) {
    memory.setItems({{.id = "a", .title = "Plan"}, {.id = "b", .title = "Notes", .bundleIdentifier = "com.apple.Notes"}});
    RecordedEvents events;
    MemoryViewModel model(Page::all, false);
    ASSERT_TRUE(settled(model, 1));
    model.block(QUrl("com.apple.Notes"));
    EXPECT_TRUE(model.results.value().empty());
    ASSERT_TRUE(settled(model, 2));
    EXPECT_EQ(ids(model.results.value()), std::vector<std::string>{"a"});
    EXPECT_TRUE(events.of(Command::memory_recalled).empty());
    const auto blocked = zudevoz::Blocklist::read();
    EXPECT_NE(std::find(blocked.begin(), blocked.end(), QUrl("com.apple.Notes")), blocked.end());
    bool written = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(env.cloud.appRoot.path())) {
        if (entry.path().filename() != "blocklist.json") continue;
        QFile f(QString::fromStdString(entry.path().string()));
        written = f.open(QIODevice::ReadOnly) && f.readAll().contains("com.apple.Notes");
    }
    EXPECT_TRUE(written);
}

TEST_F(MemorySearch, OpeningHandsOnlySafeLinksToTheWorkspaceAndRecordsTheRecall) {
    auto workspace = platform::sim::SimulatedWorkspace::install();
    TempDir files;
    files.write("notes.txt", "hello");
    files.write("tool.sh", "#!/bin/sh\n");
    std::filesystem::permissions(files.path() / "tool.sh", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    const QUrl notes = QUrl::fromLocalFile(QString::fromStdString((files.path() / "notes.txt").string()));
    struct Case {
        QUrl url;
        bool opens;
    };
    const Case cases[] = {
        {QUrl("https://example.com/a?b=c"), true},
        {QUrl("http://example.com/"), true},
        {notes, true},
        {QUrl::fromLocalFile(QString::fromStdString((files.path() / "tool.sh").string())), false},
        {QUrl::fromLocalFile(QString::fromStdString(files.path().string())), false},
        {QUrl::fromLocalFile("/nonexistent/file.txt"), false},
        {QUrl("zoommtg://join?confno=1"), false},
        {QUrl("javascript:alert(1)"), false},
    };
    MemoryViewModel model(Page::meetings, false);
    RecordedEvents events;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const auto before = workspace->opened().size();
        EXPECT_EQ(model.open(c.url), c.opens);
        EXPECT_EQ(workspace->opened().size(), before + (c.opens ? 1 : 0));
    }
    EXPECT_EQ(workspace->opened().front().url, "https://example.com/a?b=c");
    EXPECT_TRUE(loggedContaining("<refusedMemoryLink>"));
    ASSERT_EQ(events.of(Command::meetings_item_opened).size(), std::size(cases));
    EXPECT_EQ(events.of(Command::meetings_item_opened)[0].second.at("is_after_recall"), "false");
    model.query.send("x");
    model.open(notes);
    EXPECT_EQ(events.of(Command::meetings_item_opened).back().second.at("is_after_recall"), "true");
    model.recordDotItemOpened();
    EXPECT_EQ(events.of(Command::velmora_dot_memory_item_opened).back().second.at("is_after_recall"), "true");
}

TEST(MemoryCursor, TextsAreShortestRoundTripWithAWholeNumberPoint) {
    const std::pair<double, const char*> cases[] = {{5, "5.0"}, {0.5, "0.5"}, {0, "0.0"}, {-3, "-3.0"}, {1714641300000.0, "1714641300000.0"}, {0.1, "0.1"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(MemoryViewModel::cursorText(value), text);
}

}  // namespace memory_view_model_test
