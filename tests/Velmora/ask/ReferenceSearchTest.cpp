// The reference search panel against the fake backend on the frozen clock:
// when it searches, what it keeps of an answer, and what the panel shows.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "AskTestSupport.h"
#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/SearchReferenceView.h"
#include "Velmora/memory/MemoryMeetingItem.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/CaptureEnvironment.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using From = SearchReferenceViewModel::From;
using Loading = SearchReferenceViewModel::LoadingState;

namespace {

constexpr const char* kMemory = "/v1/brief/memory";

QJsonObject hit(const QString& id, const QString& type, const QString& title, const QString& link = "https://example.com/page",
                const QString& content = "Body text") {
    QJsonObject data{{"id", id},          {"title", title},   {"bundle_identifier", "com.apple.Safari"},
                     {"type", type},      {"deep_link", link}, {"c_at", "2024-05-02T09:15:00Z"},
                     {"content", content}};
    if (type == "transcription") data["platform"] = "zoom";
    return QJsonObject{{"item", QJsonObject{{"data", data}}}};
}

FakeBackend::Reply hits(const QJsonArray& items) {
    return FakeBackend::Reply::json(200, QJsonDocument(QJsonObject{{"hits", QJsonObject{{"items", items}}}}).toJson(QJsonDocument::Compact));
}

class ReferenceSearch : public ::testing::Test {
protected:
    void SetUp() override {
        style::setAnimationsEnabled(false);
        useSourceResources();
        backend().on("GET", kMemory, hits({hit("a", "web", "<b>Plan</b> for Q3"), hit("b", "transcription", "Standup")}));
    }
    FakeBackend& backend() { return env.cloud.backend; }
    std::vector<std::string> searched() {
        std::vector<std::string> out;
        for (const auto& r : backend().requests(kMemory)) out.push_back(r.query.queryItemValue("query").toStdString());
        return out;
    }
    bool settled(SearchReferenceViewModel& model) {
        return drainMainQueue([&] { return model.loadingState.value().finishedLoading(); });
    }

    zudevoz::test::CaptureEnvironment env;
    FrozenClock clock;
};

TEST_F(ReferenceSearch, SearchesTheEmptyTextAtFirstThenEachPauseOnceForANewText) {
    SearchReferenceViewModel model({}, From::ask_velmora);
    EXPECT_TRUE(model.loadingState.value().is<Loading::Idle>());
    clock.advance(299);
    EXPECT_TRUE(searched().empty());
    clock.advance(1);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(searched(), std::vector<std::string>{""});
    EXPECT_EQ(backend().requests(kMemory)[0].query.queryItemValue("limit"), "50");

    struct Step {
        int advanceMs;
        std::string text;
    };
    // Typing "p", "pl" and pausing searches once; "x" and back to "pl" within the quiet time searches nothing new.
    for (const auto& step : {Step{0, "p"}, Step{100, "pl"}, Step{400, "x"}, Step{100, "pl"}}) {
        clock.advance(step.advanceMs);
        model.query.send(step.text);
    }
    clock.advance(400);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(searched(), (std::vector<std::string>{"", "pl"}));
}

TEST_F(ReferenceSearch, UnknownKindsAndBadHitsAreSkippedAndLoggedTheRestShown) {
    QJsonObject noPlatform = hit("n", "transcription", "N");
    noPlatform["item"] = QJsonObject{{"data", [&] {
                                         auto data = noPlatform["item"].toObject()["data"].toObject();
                                         data.remove("platform");
                                         return data;
                                     }()}};
    backend().on("GET", kMemory, hits({hit("a", "web", "A"), hit("e", "email", "Mail"), hit("b", "file", "B", ""), hit("c", "abstract", "C"),
                                       hit("m", "transcription", "Standup"), noPlatform}));
    SearchReferenceViewModel model({}, From::ws);
    clock.advance(300);
    ASSERT_TRUE(settled(model));
    EXPECT_TRUE(model.loadingState.value().is<Loading::Success>());
    std::vector<std::string> ids;
    for (const auto& i : model.results.value()) ids.push_back(i->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "m"}));
    // A meeting's hit is a meeting item, with its platform; without one it does not decode.
    auto meeting = std::dynamic_pointer_cast<MemoryMeetingItem>(model.results.value()[2]);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->platformIdentifier, "zoom");
    EXPECT_TRUE(wasLogged("failDecodeVelmoraSource", "failed to decode velmora response source: keyNotFound at platform: No value associated with key \"platform\""));
    EXPECT_TRUE(wasLogged("unknownMemoryKind", "skipped memory hit [1] of unknown kind email"));
    EXPECT_TRUE(wasLogged("failDecodeVelmoraSource", "failed to decode velmora response source: dataCorrupted at deep_link: Invalid URL string."));
}

TEST_F(ReferenceSearch, AFailedSearchKeepsTheResultsAndShowsTheError) {
    SearchReferenceView panel(From::ask_velmora, {}, {});
    clock.advance(300);
    ASSERT_TRUE(settled(panel.model()));
    EXPECT_EQ(panel.model().results.value().size(), 2u);
    backend().on("GET", kMemory, FakeBackend::Reply::json(500, "{}"));
    panel.setQuery("zz");
    clock.advance(300);
    ASSERT_TRUE(drainMainQueue([&] { return panel.model().loadingState.value().is<Loading::Error>(); }));
    drainMainQueue();
    EXPECT_EQ(panel.model().results.value().size(), 2u);
    EXPECT_EQ(panel.shownArea(), "error");
    const std::string error = cloud::CloudError::httpError(500).description();
    EXPECT_TRUE(wasLogged("failLoadMemory_All", "failed to load memory type All: " + error + ". " + error));
}

TEST_F(ReferenceSearch, ThePanelShowsPlaceholdersThenResultsAndAClickSelectsOnce) {
    RecordedEvents events;
    std::vector<std::string> picked;
    bool closed = false;
    SearchReferenceView panel(From::ask_velmora, [&](auto item) { picked.push_back(item->id); }, [&] { closed = true; });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.size(), QSize(330, 370));
    EXPECT_EQ(panel.shownArea(), "placeholder");
    snapshot(panel, "reference-search-loading");

    clock.advance(300);
    ASSERT_TRUE(settled(panel.model()));
    drainMainQueue();
    ASSERT_EQ(panel.cells().size(), 2u);
    EXPECT_EQ(panel.shownArea(), "results");
    auto* first = panel.cells()[0];
    EXPECT_EQ(first->titleText(), QStringLiteral("<b>Plan</b> for Q3"));
    EXPECT_EQ(first->subtitleText(), std::optional<QString>("Body text"));
    // A transcription shows its day.
    EXPECT_EQ(panel.cells()[1]->subtitleText(), QLocale().toString(QDate(2024, 5, 2), QStringLiteral("MMM d, yyyy")));
    snapshot(panel, "reference-search-results");

    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_EQ(picked, std::vector<std::string>{"a"});
    const auto referenced = events.of(telemetry::Command::item_referenced);
    ASSERT_EQ(referenced.size(), 1u);
    EXPECT_EQ(referenced[0].second.at("source"), "ask_velmora");

    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_TRUE(closed);
}

// The backend marks the words a search matched; without a searched text a
// title is plain, and its marks never show as text.
TEST_F(ReferenceSearch, ATitleShowsTheWordsTheSearchMatchedOnlyForASearchedText) {
    SearchReferenceView panel(From::ask_velmora, {}, {});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto titleOf = [&](int cell) { return panel.cells()[std::size_t(cell)]->findChild<RichTextView*>("title"); };
    const struct {
        const char* query;
        StyledText shown;
    } steps[] = {
        {"", {{"Plan for Q3"}}},
        {"plan", {{"Plan", true, false}, {" for Q3"}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.query);
        panel.setQuery(step.query);
        clock.advance(300);
        ASSERT_TRUE(settled(panel.model()));
        drainMainQueue();
        ASSERT_EQ(panel.cells().size(), 2u);
        ASSERT_NE(titleOf(0), nullptr);
        EXPECT_EQ(titleOf(0)->textView(), step.shown);
        EXPECT_EQ(panel.cells()[0]->accessibleName(), "Plan for Q3");
        snapshot(panel, std::string("reference-search-title-") + (*step.query ? "searched" : "not-searched"));
    }
}

TEST_F(ReferenceSearch, ResultsTheBlocklistRefusesLeaveTheEmptyView) {
    zudevoz::Blocklist::add(QUrl("https://blocked.example.com"));
    backend().on("GET", kMemory, hits({hit("a", "web", "A", "https://blocked.example.com/a")}));
    SearchReferenceView panel(From::ws, {}, {});
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.setQuery("quarterly");
    clock.advance(300);
    ASSERT_TRUE(settled(panel.model()));
    drainMainQueue();
    EXPECT_EQ(panel.model().results.value().size(), 1u);
    EXPECT_TRUE(panel.cells().empty());
    EXPECT_EQ(panel.shownArea(), "empty");
    EXPECT_EQ(panel.findChild<QLabel*>("emptyQuery")->text(), "quarterly");
    snapshot(panel, "reference-search-empty");
}

TEST(ReferenceSearchOrigins, RawValues) {
    for (auto from : {From::ws, From::ask_velmora}) EXPECT_EQ(SearchReferenceViewModel::fromRaw(SearchReferenceViewModel::rawValue(from)), from);
    EXPECT_EQ(SearchReferenceViewModel::fromRaw("WS"), std::nullopt);
}

} // namespace
