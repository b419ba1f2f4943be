// Choosing a thread's sources, headless: the categories' paged searches
// against the fake backend's memory, the selection model's search, count,
// upload and removal against its thread routes, on the frozen clock.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AskTestSupport.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/ReferenceTextFieldViewModel.h"
#include "Velmora/ask/ReferenceTextInput.h"
#include "Velmora/ask/SourcesPopoverList.h"
#include "Velmora/ask/SourcesSelectionModalViewModel.h"
#include "Velmora/memory/MemoryMeetingItem.h"
#include "support/CaptureEnvironment.h"
#include "support/Gallery.h"
#include "support/MemoryBackend.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/ThreadBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Kind = SourceCategoryViewModel::Kind;
using Route = ThreadBackend::Route;
using Loading = SourcesLoadingState;

namespace {

constexpr const char* kMemory = "/v1/brief/memory";

std::vector<std::string> ids(const SourceItems& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->id);
    return out;
}

// The "search_after" value sent; a request without a cursor names the key without a value.
std::optional<QString> cursorSent(const FakeBackend::Request& r) {
    for (const auto& [name, value] : r.queryItems()) {
        if (name == "search_after") return value;
    }
    return std::nullopt;
}

JSON answer(const QByteArray& text) { return JSON::parse(text.toStdString()); }

QJsonObject hitOf(const MemoryBackend::Item& item) { return QJsonObject{{"item", QJsonObject{{"data", MemoryBackend::data(item)}}}}; }

class SourcesModel : public ::testing::Test {
protected:
    void SetUp() override { useSourceResources(); }

    FakeBackend& backend() { return env.cloud.backend; }
    std::vector<FakeBackend::Request> searches() { return backend().requests(kMemory); }
    bool settled(const CurrentValueSubject<Loading>& state) {
        return drainMainQueue([&] { return state.value().finishedLoading(); });
    }
    // A thread of the backend's and its decoded record.
    AskVelmoraThreadPtr thread(const std::string& references, bool isMe = true) {
        ThreadJSON json{.owner = isMe ? R"({"name": "Ada", "is_me": true})" : R"({"name": "Bo", "is_me": false})", .references = references};
        ThreadBackend::Thread t{.id = "t1", .title = "Trip", .isMe = isMe};
        t.references = QJsonDocument::fromJson(QByteArray::fromStdString(references)).array();
        threads.add(t);
        return *AskVelmoraThread::decode(json.json());
    }

    zudevoz::test::CaptureEnvironment env;
    MemoryBackend memory{env.cloud.backend};
    ThreadBackend threads{env.cloud.backend};
    AskVelmoraThreadManager manager{false};
    AskVelmoraViewModel chat{manager};
    FrozenClock clock;
};

// ---- categories ----

TEST(SourcesCategoryKinds, TitlesTypesAndWhatEachTakes) {
    struct Case {
        Kind kind;
        const char* title;
        const char* type;
        std::vector<MemoryItem::Kind> takes;
    };
    using K = MemoryItem::Kind;
    const Case cases[] = {{Kind::webPages, "Web Pages", "web", {K::web, K::web_history}},
                          {Kind::files, "Files", "file", {K::file}},
                          {Kind::meetings, "Meetings", "transcript", {K::transcription}},
                          {Kind::emails, "Emails", "thread", {K::abstract}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(SourceCategoryViewModel::rawValue(c.kind), c.title);
        EXPECT_EQ(SourceCategoryViewModel::fromRaw(c.title), c.kind);
        EXPECT_EQ(SourceCategoryViewModel::memoryType(c.kind), c.type);
        for (K k : {K::transcription, K::abstract, K::file, K::web_history, K::web}) {
            const bool expected = std::find(c.takes.begin(), c.takes.end(), k) != c.takes.end();
            EXPECT_EQ(SourceCategoryViewModel::takes(c.kind, k), expected);
        }
    }
    for (const char* other : {"web pages", "Web", "", "Emails "}) EXPECT_EQ(SourceCategoryViewModel::fromRaw(other), std::nullopt) << other;
}

TEST_F(SourcesModel, MemoryAnswersKeepKnownDecodableUnblockedHitsAndReadTheCursor) {
    zudevoz::Blocklist::add(QUrl("https://blocked.example.com"));
    const QJsonObject web = hitOf({.id = "a", .title = "A"});
    const QJsonObject meeting = hitOf({.id = "m", .title = "M", .type = "transcription"});
    const QJsonObject blocked = hitOf({.id = "b", .title = "B", .deepLink = "https://blocked.example.com/x"});
    const QJsonObject unknown = QJsonObject{{"item", QJsonObject{{"data", QJsonObject{{"id", "u"}, {"type", "email"}}}}}};
    const QJsonObject broken = QJsonObject{{"item", QJsonObject{{"data", QJsonObject{{"type", "web"}, {"title", "no id"}}}}}};
    auto page = [](QJsonArray items, std::optional<QJsonValue> until) {
        QJsonObject hits{{"items", items}};
        if (until) hits["search_until"] = *until;
        return QJsonDocument(QJsonObject{{"hits", hits}}).toJson();
    };
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<std::string> ids;
        std::optional<std::vector<double>> cursor;
    };
    const Case cases[] = {
        {"no hits", "{}", {}, std::nullopt},
        {"hits not a list", R"({"hits": {"items": 3}})", {}, std::nullopt},
        {"unknown kind skipped, the rest kept", page({web, unknown, meeting}, QJsonArray{1, 2}), {"a", "m"}, std::vector<double>{1, 2}},
        {"blocklisted and undecodable skipped", page({blocked, broken, web}, std::nullopt), {"a"}, std::nullopt},
        {"search_until []", page({web}, QJsonArray{}), {"a"}, std::nullopt},
        {"search_until [n]", page({web}, QJsonArray{7}), {"a"}, std::vector<double>{7, 7}},
        {"search_until [a, b]", page({web}, QJsonArray{1.5, 9}), {"a"}, std::vector<double>{1.5, 9}},
        {"search_until [\"x\", 1]", page({web}, QJsonArray{"x", 1}), {"a"}, std::nullopt},
        {"search_until [1, \"x\"]", page({web}, QJsonArray{1, "x"}), {"a"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = SourceCategoryViewModel::readPage(answer(c.text), Kind::webPages);
        EXPECT_EQ(ids(read.items), c.ids);
        EXPECT_EQ(read.cursor, c.cursor);
    }
    EXPECT_TRUE(loggedContaining("web: skipped 1 of 3 memory hits of unknown kind"));
    const auto meetingPage = SourceCategoryViewModel::readPage(answer(page({meeting}, std::nullopt)), Kind::meetings);
    ASSERT_EQ(meetingPage.items.size(), 1u);
    EXPECT_NE(dynamic_cast<MemoryMeetingItem*>(meetingPage.items[0].get()), nullptr);
}

TEST_F(SourcesModel, ACategorySearchesEachNewTextOncePagesOnAndClearsWithoutARequest) {
    std::vector<MemoryBackend::Item> items;
    for (int i = 0; i < 60; ++i) items.push_back({.id = "f" + std::to_string(i), .title = "Plan " + std::to_string(i), .type = "file"});
    items.push_back({.id = "w", .title = "Plan web"});
    memory.setItems(items);
    SourcesCategory category(Kind::files);
    auto& model = *category.viewModel;

    model.query.send("pl");
    clock.advance(100);
    model.query.send("plan");
    clock.advance(299);
    EXPECT_TRUE(searches().empty());
    clock.advance(1);
    ASSERT_TRUE(settled(model.resultsLoadingState));
    drainMainQueue();
    ASSERT_EQ(searches().size(), 1u);
    const auto first = searches()[0];
    EXPECT_EQ(first.query.queryItemValue("query"), "plan");
    EXPECT_EQ(first.query.queryItemValue("original_type"), "file");
    EXPECT_EQ(first.query.queryItemValue("limit"), "50");
    EXPECT_EQ(cursorSent(first), std::nullopt);
    EXPECT_EQ(category.sources.value().size(), 50u);
    EXPECT_EQ(model.cursor(), (std::vector<double>{0, 49}));

    // The same text again asks nothing, however much later.
    model.query.send("plan");
    clock.advance(1000);
    drainMainQueue();
    EXPECT_EQ(searches().size(), 1u);

    // The next page goes after the cursor and is appended; the last page has no cursor.
    category.select("f3");
    model.fetch(false);
    EXPECT_TRUE(model.resultsLoadingState.value().is<Loading::BackgroundLoading>());
    ASSERT_TRUE(settled(model.resultsLoadingState));
    drainMainQueue();
    EXPECT_EQ(searches().back().query.queryItemValue("search_after"), "0.0,49.0");
    EXPECT_EQ(model.results.value().size(), 60u);
    EXPECT_EQ(category.sources.value().size(), 59u);
    EXPECT_FALSE(category.isSelected("f4"));
    EXPECT_TRUE(category.isSelected("f3"));
    EXPECT_EQ(model.cursor(), std::nullopt);
    // Without a cursor the next page is asked without one and appended.
    model.fetch(false);
    ASSERT_TRUE(settled(model.resultsLoadingState));
    drainMainQueue();
    EXPECT_EQ(cursorSent(searches().back()), std::nullopt);
    EXPECT_EQ(model.results.value().size(), 110u);

    const auto asked = searches().size();
    model.query.send("");
    clock.advance(300);
    EXPECT_TRUE(model.results.value().empty());
    EXPECT_EQ(searches().size(), asked);
    EXPECT_TRUE(model.resultsLoadingState.value().is<Loading::Success>());
}

TEST_F(SourcesModel, AFreshCategorysNextPageSendsTheZeroCursorAndAFailureKeepsTheResults) {
    memory.setItems({{.id = "w1", .title = "Plan"}});
    SourcesCategory category(Kind::webPages);
    auto& model = *category.viewModel;
    model.fetch(false);
    ASSERT_TRUE(settled(model.resultsLoadingState));
    drainMainQueue();
    EXPECT_EQ(searches()[0].query.queryItemValue("search_after"), "0.0,0.0");

    model.searchNow("plan");
    ASSERT_TRUE(settled(model.resultsLoadingState));
    drainMainQueue();
    EXPECT_EQ(ids(category.sources.value()), std::vector<std::string>{"w1"});
    memory.fail("web", 500);
    model.searchNow("other");
    ASSERT_TRUE(settled(model.resultsLoadingState));
    drainMainQueue();
    const Loading state = model.resultsLoadingState.value();
    const auto* error = state.get<Loading::Error>();
    ASSERT_TRUE(error && error->error);
    EXPECT_EQ(ids(model.results.value()), std::vector<std::string>{"w1"});
    EXPECT_EQ(ids(category.sources.value()), std::vector<std::string>{"w1"});
    EXPECT_TRUE(loggedContaining("failed to load memory type web: "));
}

TEST_F(SourcesModel, SelectingAndDeselectingMoveItemsBetweenTheLists) {
    memory.setItems({{.id = "a", .title = "Plan a"}, {.id = "b", .title = "Plan b"}, {.id = "c", .title = "Plan c"}});
    SourcesCategory category(Kind::webPages);
    category.viewModel->searchNow("plan");
    ASSERT_TRUE(settled(category.viewModel->resultsLoadingState));
    drainMainQueue();
    struct Step {
        const char* action;
        std::string id;
        std::vector<std::string> sources, selected;
    };
    const Step steps[] = {
        {"select", "b", {"a", "c"}, {"b"}},
        {"select", "zzz", {"a", "c"}, {"b"}},
        {"select", "c", {"a"}, {"b", "c"}},
        {"deselect", "b", {"b", "a"}, {"c"}},
        {"deselect", "nope", {"b", "a"}, {"c"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.action) + " " + s.id);
        if (std::string(s.action) == "select") category.select(s.id);
        else category.deselect(s.id);
        EXPECT_EQ(ids(category.sources.value()), s.sources);
        EXPECT_EQ(ids(category.selectedSources.value()), s.selected);
    }
    // A reload leaves the selected item out of the results.
    category.viewModel->fetch(true);
    ASSERT_TRUE(settled(category.viewModel->resultsLoadingState));
    drainMainQueue();
    EXPECT_EQ(ids(category.sources.value()), (std::vector<std::string>{"a", "b"}));
    // With an empty query a deselected item leaves both lists.
    category.viewModel->query.send("");
    category.deselect("c");
    EXPECT_TRUE(category.selectedSources.value().empty());
    EXPECT_EQ(ids(category.sources.value()), (std::vector<std::string>{"a", "b"}));
}

// ---- the selection model ----

constexpr const char* kFourReferences =
    R"([{"id": "w", "name": "Web", "application": "com.apple.Safari", "type": "web_history", "deepLink": "https://example.com/w"},
        {"id": "e", "name": "Mail", "application": "com.apple.mail", "type": "abstract", "deepLink": "https://example.com/e"},
        {"id": "w", "name": "Web again", "application": "com.apple.Safari", "type": "web", "deepLink": "https://example.com/w"},
        {"id": "m", "name": "Standup", "application": "us.zoom.xos", "type": "transcription", "deepLink": "https://example.com/m"}])";

TEST_F(SourcesModel, TheThreadsSourcesStartSelectedInTheirCategoriesAndAreCountedATenthOfASecondLater) {
    auto model = SourcesSelectionModalViewModel::make(chat, thread(kFourReferences));
    EXPECT_EQ(model->initialSelectedSourcesIds, (std::vector<std::string>{"w", "e", "m"}));
    EXPECT_EQ(ids(model->categories[0]->selectedSources.value()), std::vector<std::string>{"w"});
    EXPECT_TRUE(model->categories[1]->selectedSources.value().empty());
    EXPECT_EQ(ids(model->categories[2]->selectedSources.value()), std::vector<std::string>{"m"});
    EXPECT_EQ(ids(model->categories[3]->selectedSources.value()), std::vector<std::string>{"e"});
    EXPECT_TRUE(model->hasNoSources());
    EXPECT_FALSE(model->hasNoSelectedSources());
    EXPECT_TRUE(model->containsOnlyInitialSources());
    EXPECT_EQ(model->selectedSourcesNumber.value(), 0);
    clock.advance(99);
    EXPECT_EQ(model->selectedSourcesNumber.value(), 0);
    clock.advance(1);
    EXPECT_EQ(model->selectedSourcesNumber.value(), 3);
    EXPECT_TRUE(searches().empty());
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Idle>());

    auto empty = SourcesSelectionModalViewModel::make(chat, thread("[]"));
    EXPECT_TRUE(empty->hasNoSelectedSources());
    EXPECT_TRUE(empty->containsOnlyInitialSources());
}

TEST_F(SourcesModel, ASearchAsksOneFirstPagePerCategoryAndEndsInSuccessEvenWhenOneFails) {
    RecordedEvents events;
    memory.setItems({{.id = "w1", .title = "Plan site"},
                     {.id = "f1", .title = "Plan.pdf", .type = "file"},
                     {.id = "m1", .title = "Plan meeting", .type = "transcription"},
                     {.id = "e1", .title = "Plan mail", .type = "abstract"}});
    auto model = SourcesSelectionModalViewModel::make(chat, thread("[]"));
    // Typed and cleared within the quiet time: nothing is searched.
    model->query.send("pl");
    clock.advance(100);
    model->query.send("");
    clock.advance(300);
    EXPECT_TRUE(searches().empty());

    memory.fail("thread", 503);
    model->query.send("plan");
    clock.advance(300);
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Loading>());
    ASSERT_TRUE(settled(model->resultsLoadingState));
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Success>());
    clock.advance(1000);
    drainMainQueue();
    // Exactly one first page per category: no stale cursor, no second fetch from the category's own pipeline.
    ASSERT_EQ(searches().size(), 4u);
    std::vector<QString> types;
    for (const auto& r : searches()) {
        EXPECT_EQ(cursorSent(r), std::nullopt);
        EXPECT_EQ(r.query.queryItemValue("query"), "plan");
        types.push_back(r.query.queryItemValue("original_type"));
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<QString>{"file", "thread", "transcript", "web"}));
    EXPECT_EQ(ids(model->categories[0]->sources.value()), std::vector<std::string>{"w1"});
    EXPECT_EQ(ids(model->categories[1]->sources.value()), std::vector<std::string>{"f1"});
    EXPECT_EQ(ids(model->categories[2]->sources.value()), std::vector<std::string>{"m1"});
    EXPECT_TRUE(model->categories[3]->viewModel->resultsLoadingState.value().is<Loading::Error>());
    EXPECT_EQ(events.of(telemetry::Command::threads_source_recalled).size(), 1u);

    // Clearing empties every category's results and goes back to idle.
    model->query.send("");
    clock.advance(300);
    for (const auto& c : model->categories) EXPECT_TRUE(c->sources.value().empty());
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Idle>());
}

TEST_F(SourcesModel, OnlyTheLastOfTwoOverlappingSearchesEnds) {
    RecordedEvents events;
    memory.setItems({{.id = "w1", .title = "Plan site"}, {.id = "w2", .title = "Budget site"}});
    memory.delay(150);
    auto model = SourcesSelectionModalViewModel::make(chat, thread("[]"));
    // Searched at once (the typed text stays within its quiet time).
    model->query.send("budget");
    model->search("plan");
    model->search("budget");
    ASSERT_TRUE(settled(model->resultsLoadingState));
    drainMainQueue([&] { return events.of(telemetry::Command::threads_source_recalled).size() >= 1; });
    drainMainQueue();
    EXPECT_EQ(events.of(telemetry::Command::threads_source_recalled).size(), 1u);
    EXPECT_EQ(ids(model->categories[0]->sources.value()), std::vector<std::string>{"w2"});
}

TEST_F(SourcesModel, UploadingSendsTheSelectionWithCleanNamesAndRemovesTheDeselectedSources) {
    constexpr const char* refs =
        R"([{"id": "keep", "name": "Kept", "application": "com.apple.finder", "type": "file", "deepLink": "file:///Users/ada/keep"},
            {"id": "drop", "name": "<b>Dropped</b>", "application": "com.apple.finder", "type": "file", "deepLink": "file:///Users/ada/drop"}])";
    memory.setItems({{.id = "new", .title = "<b>Bold</b> and <u>under</u>", .type = "file"}});
    auto t = thread(refs);
    auto model = SourcesSelectionModalViewModel::make(chat, t);
    model->query.send("bold");
    model->search("bold");
    ASSERT_TRUE(settled(model->resultsLoadingState));
    drainMainQueue();
    auto& files = *model->categories[1];
    files.select("new");
    files.deselect("drop");
    EXPECT_FALSE(model->containsOnlyInitialSources());
    clock.advance(100);
    EXPECT_EQ(model->selectedSourcesNumber.value(), 2);

    model->uploadSources();
    EXPECT_TRUE(model->hasUploadSourcesMade);
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Loading>());
    ASSERT_TRUE(settled(model->resultsLoadingState));
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Success>());
    const auto added = backend().requests("/v1/thread/t1/context");
    ASSERT_EQ(added.size(), 2u);
    const auto patch = added[0].method == "PATCH" ? added[0] : added[1];
    const auto remove = added[0].method == "PATCH" ? added[1] : added[0];
    const QJsonArray sent = QJsonDocument::fromJson(patch.body).object()["references"].toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject(), (QJsonObject{{"id", "keep"}, {"type", "file"}, {"name", "Kept"}}));
    EXPECT_EQ(sent[1].toObject(), (QJsonObject{{"id", "new"}, {"type", "file"}, {"name", "Bold and under"}}));
    // The DELETE names the source by its raw title.
    EXPECT_EQ(QJsonDocument::fromJson(remove.body).object()["references"].toArray()[0].toObject(),
              (QJsonObject{{"id", "drop"}, {"type", "file"}, {"name", "<b>Dropped</b>"}}));
    std::vector<std::string> now;
    for (const auto& r : t->references.value()) now.push_back(r.id);
    EXPECT_EQ(now, (std::vector<std::string>{"keep", "new"}));
    EXPECT_EQ(t->references.value()[1].name, "Bold and under");
}

TEST_F(SourcesModel, AnUploadWithARefusedRequestIsAnErrorAndTheThreadKeepsWhatWasRefused) {
    constexpr const char* refs = R"([{"id": "drop", "name": "Dropped", "application": "com.apple.finder", "type": "file", "deepLink": "file:///x"}])";
    auto t = thread(refs);
    auto model = SourcesSelectionModalViewModel::make(chat, t);
    model->categories[1]->deselect("drop");
    model->categories[1]->selectedSources.send({SourcesSelectionModalViewModel::item({"n", "New", "com.apple.finder", MemoryItem::Kind::file, QUrl("file:///n")})});
    threads.refuseNext(Route::deleteContext, 500);
    model->uploadSources();
    ASSERT_TRUE(settled(model->resultsLoadingState));
    ASSERT_TRUE(model->resultsLoadingState.value().is<Loading::Error>());
    EXPECT_TRUE(model->hasUploadSourcesMade);
    std::vector<std::string> now;
    for (const auto& r : t->references.value()) now.push_back(r.id);
    EXPECT_EQ(now, (std::vector<std::string>{"drop", "n"}));
}

TEST_F(SourcesModel, DeletingOneSourceSendsItsRawTitleAndARefusalPutsTheRowBack) {
    constexpr const char* refs =
        R"([{"id": "a", "name": "<b>A</b>", "application": "com.apple.finder", "type": "file", "deepLink": "file:///a"},
            {"id": "b", "name": "B", "application": "com.apple.finder", "type": "file", "deepLink": "file:///b"},
            {"id": "c", "name": "C", "application": "com.apple.finder", "type": "file", "deepLink": "file:///c"}])";
    auto t = thread(refs);
    auto model = SourcesSelectionModalViewModel::make(chat, t);
    auto b = model->selectedSources[1];
    threads.refuseNext(Route::deleteContext, 500);
    model->removeSource("b");
    EXPECT_EQ(ids(model->selectedSources), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ids(model->categories[1]->selectedSources.value()), (std::vector<std::string>{"a", "c"}));
    model->deleteSource(b);
    ASSERT_TRUE(settled(model->resultsLoadingState));
    EXPECT_TRUE(model->resultsLoadingState.value().is<Loading::Error>());
    EXPECT_EQ(ids(model->selectedSources), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ids(model->categories[1]->selectedSources.value()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(t->references.value().size(), 3u);

    auto a = model->selectedSources[0];
    model->removeSource("a");
    model->deleteSource(a);
    ASSERT_TRUE(drainMainQueue([&] { return model->resultsLoadingState.value().is<Loading::Success>(); }));
    EXPECT_EQ(QJsonDocument::fromJson(backend().requests("/v1/thread/t1/context").back().body).object()["references"].toArray()[0].toObject(),
              (QJsonObject{{"id", "a"}, {"type", "file"}, {"name", "<b>A</b>"}}));
    std::vector<std::string> now;
    for (const auto& r : t->references.value()) now.push_back(r.id);
    EXPECT_EQ(now, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(ids(model->selectedSources), (std::vector<std::string>{"b", "c"}));
}

// A source's name and title read as plain text wherever they show or go:
// the marks of the search that found it go, closing tags included.
TEST(SourcesTitles, NamesAndListedTitlesArePlainText) {
    zudevoz::test::CaptureEnvironment env; // the chip looks up its application's icon
    const struct {
        const char* title;
        const char* plain;
    } cases[] = {
        {"Quarterly <b>plan</b>", "Quarterly plan"},
        {"<u>Q3</u> <b>budget</b>", "Q3 budget"},
        {"<b><b>x", "x"},
        {"stray</b> and </u>", "stray and "},
        {"<B>caps</B> <i>other</i>", "<B>caps</B> <i>other</i>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto item = std::make_shared<MemoryItem>(MemoryItem::Fields{.id = "i", .title = c.title});
        EXPECT_EQ(SourcesSelectionModalViewModel::reference(*item).name, c.plain) << "the source sent";
        EXPECT_EQ(SourcesPopoverModel::title(*item), QString(c.plain)) << "the thread's sources";
        ReferenceTextFieldViewModel field;
        field.setReference(item);
        ASSERT_NE(field.reference.value(), nullptr);
        EXPECT_EQ(field.reference.value()->name, c.plain) << "a query's chip";
    }
}

} // namespace
