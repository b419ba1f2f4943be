// Suggested questions: the choice rule as a table over a seeded random
// source, the empty view's fetch (success, failure, replaced fetches and the
// refetch when the sources change), and the question cards through real
// presses on the frozen clock.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QScrollArea>
#include <set>
#include <unordered_set>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Velmora/ask/AskVelmoraCards.h"
#include "Velmora/ask/AskVelmoraEmptyView.h"
#include "Velmora/ask/SuggestedQuestion.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Group = SuggestedQuestion::Group;
using State = AskVelmoraEmptyViewModel::State;

namespace {

struct Picked {
    Group group;
    std::string text;
    bool operator==(const Picked&) const = default;
};

std::vector<Picked> choose(const std::string& answer, std::uint64_t seed = 7) {
    std::mt19937_64 random(seed);
    int n = 0;
    std::vector<Picked> out;
    for (const auto& q : SuggestedQuestion::choose(JSON::parse(answer), random, [&] { return "id" + std::to_string(n++); })) {
        out.push_back({q.type, q.text});
    }
    return out;
}

TEST(SuggestedQuestions, ChoiceRule) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<Picked> expected;
    };
    const Case cases[] = {
        {"five contextual: the first four", R"({"suggestions": {"contextual": ["a", "b", "c", "d", "e"], "graph": ["g"], "meta": ["m"]}})",
         {{Group::contextual, "a"}, {Group::contextual, "b"}, {Group::contextual, "c"}, {Group::contextual, "d"}}},
        {"a number is used up, then graph, then meta in order",
         R"({"suggestions": {"contextual": [3, "c"], "graph": ["g"], "meta": ["m1", "m2", "m3"]}})",
         {{Group::contextual, "c"}, {Group::graph, "g"}, {Group::meta, "m1"}, {Group::meta, "m2"}}},
        {"meta values as text", R"({"suggestions": {"meta": [7, null, true]}})",
         {{Group::meta, "7"}, {Group::meta, ""}, {Group::meta, "true"}}},
        {"empty object", "{}", {}},
        {"suggestions not an object", R"({"suggestions": ["a"]})", {}},
        {"groups that are not arrays", R"({"suggestions": {"contextual": "a", "graph": {"x": 1}, "meta": "m"}})", {}},
        {"a pick that is no string adds nothing", R"({"suggestions": {"graph": [1], "comms": [false]}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose(c.answer), c.expected);
    }
}

TEST(SuggestedQuestions, OnePickPerGroupInARandomOrderOfGroups) {
    const std::string answer = R"({"suggestions": {"graph": ["g1", "g2"], "meetings": ["m1", "m2"], "comms": ["c1", "c2"],
                                                   "domains": ["d1", "d2"], "meta": ["x"]}})";
    std::set<std::vector<Group>> orders;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        const auto picked = choose(answer, seed);
        ASSERT_EQ(picked.size(), 4u);
        std::vector<Group> groups;
        for (const auto& p : picked) {
            groups.push_back(p.group);
            EXPECT_EQ(p.text[0], std::string(SuggestedQuestion::rawValue(p.group))[0]);
        }
        std::set<Group> distinct(groups.begin(), groups.end());
        EXPECT_EQ(distinct, (std::set<Group>{Group::graph, Group::meetings, Group::comms, Group::domains}));
        orders.insert(groups);
        // The same seed chooses the same questions.
        EXPECT_EQ(choose(answer, seed), picked);
    }
    EXPECT_GT(orders.size(), 5u);
}

TEST(SuggestedQuestions, GroupsAndIdentity) {
    EXPECT_EQ(SuggestedQuestion::group("meta"), Group::meta);
    EXPECT_EQ(SuggestedQuestion::group("Meta"), std::nullopt);
    EXPECT_EQ(SuggestedQuestion::rawValue(SuggestedQuestion::allGroups.back()), "contextual");
    std::mt19937_64 random(1);
    const auto two = SuggestedQuestion::choose(JSON::parse(R"({"suggestions": {"meta": ["Same", "Same"]}})"), random);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0], two[1]);
    EXPECT_EQ(two[0].id.size(), 16u); // 12 base-62 characters as the shared generator counts them
    EXPECT_EQ(std::unordered_set<SuggestedQuestion>(two.begin(), two.end()).size(), 2u);
}

class Suggestions : public ::testing::Test, public AskPageFixture {
protected:
    std::vector<std::string> texts(const State& state) {
        std::vector<std::string> out;
        if (const auto* s = state.get<State::Success>()) {
            for (const auto& q : s->value) out.push_back(q.text);
        }
        return out;
    }
};

TEST_F(Suggestions, TheViewModelFetchesForItsThreadAndFallsBackOnFailure) {
    AskVelmoraEmptyViewModel model("t1");
    EXPECT_TRUE(model.suggestedQuestions.value().is<State::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return model.suggestedQuestions.value().finishedLoading(); }));
    EXPECT_EQ(texts(model.suggestedQuestions.value()), (std::vector<std::string>{"What changed?", "How do I use Velmora?"}));
    const auto requests = env.backend.requests("/v1/ask_velmora/suggest");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query.queryItemValue("thread_id"), "t1");

    env.backend.on("GET", "/v1/ask_velmora/suggest", FakeBackend::Reply::json(500, "{}"));
    model.getSuggestedQuestions("t1");
    EXPECT_TRUE(model.suggestedQuestions.value().is<State::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return model.suggestedQuestions.value().finishedLoading(); }));
    EXPECT_TRUE(model.suggestedQuestions.value().is<State::Error>());
    EXPECT_TRUE(loggedContaining("<failGetSuggestedQuestions> failed to get suggested questions"));
}

TEST_F(Suggestions, ANewerFetchReplacesOneStillWaiting) {
    auto old = FakeBackend::Reply::json(200, R"({"suggestions": {"meta": ["Old"]}})");
    old.delayMs = 400;
    auto third = FakeBackend::Reply::json(200, R"({"suggestions": {"meta": ["Third"]}})");
    third.delayMs = 800;
    env.backend.on("GET", "/v1/ask_velmora/suggest",
                   std::vector<FakeBackend::Reply>{old, FakeBackend::Reply::json(200, R"({"suggestions": {"meta": ["New"]}})"), third});
    AskVelmoraEmptyViewModel model("t1");
    std::vector<std::string> seen;
    auto sub = model.suggestedQuestions.sink([&](const State& s) {
        for (const auto& t : texts(s)) seen.push_back(t);
    });
    ASSERT_TRUE(drainMainQueue([&] { return env.backend.requests("/v1/ask_velmora/suggest").size() == 1; }));
    model.getSuggestedQuestions("t1");
    ASSERT_TRUE(drainMainQueue([&] { return texts(model.suggestedQuestions.value()) == std::vector<std::string>{"New"}; }));
    // The old answer was due well before this one: it never shows.
    model.getSuggestedQuestions("t1");
    ASSERT_TRUE(drainMainQueue([&] { return texts(model.suggestedQuestions.value()) == std::vector<std::string>{"Third"}; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"New", "Third"}));
}

TEST_F(Suggestions, TheRowShowsPlaceholdersCardsOrTheBuiltInQuestions) {
    std::vector<std::string> asked;
    AskVelmoraSuggestionCards cards([&](const std::string& t) { asked.push_back(t); });
    cards.resize(1100, 200);
    cards.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cards));
    cards.setState(State::loading());
    ASSERT_EQ(cards.cards().size(), 4u);
    EXPECT_TRUE(dynamic_cast<AskVelmoraCardLoadingView*>(cards.cards()[0]));
    snapshot(cards, "ask-empty-loading");

    cards.setState(State::error());
    std::vector<std::string> shown;
    for (auto* w : cards.cards()) shown.push_back(static_cast<AskVelmoraCardView*>(w)->suggestedQuestion().text);
    EXPECT_EQ(shown, (std::vector<std::string>{"Who am I meeting this morning?", "What did I read about AI on LinkedIn yesterday?",
                                               "Summarize yesterday's meetings.", "How do I use Velmora?"}));
    EXPECT_EQ(static_cast<AskVelmoraCardView*>(cards.cards()[2])->backgroundColor(), style::color("arctic"));
    snapshot(cards, "ask-empty-built-in");

    cards.setState(State::success({}));
    EXPECT_TRUE(cards.cards().empty());
    EXPECT_TRUE(cards.row()->isVisible());
}

TEST_F(Suggestions, ClosingTheSourcesSheetWithOtherSourcesFetchesAgain) {
    auto thread = *AskVelmoraThread::decode(ThreadJSON{}.json());
    auto partial = std::make_shared<AskVelmoraThreadPartial>("t1", "Trip", QDateTime::currentDateTimeUtc(), false, AskVelmoraThread::Owner{"Ada", true});
    bool sheet = false;
    AskVelmoraEmptyView view({[&] { return sheet; }, [&](bool v) { sheet = v; }}, {[] { return false; }, [](bool) {}}, true, partial, thread,
                             [](const std::string&) {});
    ASSERT_TRUE(drainMainQueue([&] { return view.viewModel().suggestedQuestions.value().finishedLoading(); }));
    const auto count = [&] { return env.backend.requests("/v1/ask_velmora/suggest").size(); };
    EXPECT_EQ(count(), 1u);
    view.sourceSelectionModalChanged(true);
    view.sourceSelectionModalChanged(false);
    EXPECT_EQ(count(), 1u);
    view.sourceSelectionModalChanged(true);
    thread->addReferences({*AskVelmoraThread::Reference::decode(JSON::parse(referenceJSON("r1")))});
    view.sourceSelectionModalChanged(false);
    EXPECT_TRUE(view.viewModel().suggestedQuestions.value().is<State::Loading>());
    ASSERT_TRUE(drainMainQueue([&] { return view.viewModel().suggestedQuestions.value().finishedLoading(); }));
    EXPECT_EQ(count(), 2u);
}

TEST_F(Suggestions, ASharedThreadWithoutSourcesShowsNoRowUntilItHasOne) {
    auto thread = *AskVelmoraThread::decode(ThreadJSON{.owner = R"({"name": "Bo", "is_me": false})"}.json());
    auto partial = std::make_shared<AskVelmoraThreadPartial>("t1", "", QDateTime::currentDateTimeUtc(), false, AskVelmoraThread::Owner{"Bo", false});
    AskVelmoraEmptyView view({[] { return false; }, [](bool) {}}, {[] { return false; }, [](bool) {}}, false, partial, thread,
                             [](const std::string&) {});
    // The suggestions are asked for all the same.
    ASSERT_TRUE(drainMainQueue([&] { return view.viewModel().suggestedQuestions.value().finishedLoading(); }));
    EXPECT_EQ(view.suggestionCards(), nullptr);
    EXPECT_EQ(env.backend.requests("/v1/ask_velmora/suggest").size(), 1u);
    thread->addReferences({*AskVelmoraThread::Reference::decode(JSON::parse(referenceJSON("r1")))});
    drainMainQueue();
    EXPECT_NE(view.suggestionCards(), nullptr);
}

class AskCard : public ::testing::Test {
protected:
    void SetUp() override {
        useSourceResources();
        style::setAnimationsEnabled(false);
    }
    FrozenClock clock;
    std::vector<std::string> asked;
};

TEST_F(AskCard, APressAsks0Point2SecondsAfterTheReleaseWhereverItEnds) {
    AskVelmoraCardView card({"id", Group::meta, "What now?"}, AskVelmoraCardView::paletteColor(0), [&](const std::string& t) { asked.push_back(t); });
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    EXPECT_EQ(card.size(), AskVelmoraCardView::cardSize);
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(card.isSelected());
    snapshot(card, "ask-cards-pressed");
    // Dragged out of the card and let go there.
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_FALSE(card.isSelected());
    clock.advance(150);
    EXPECT_TRUE(asked.empty());
    clock.advance(60);
    EXPECT_EQ(asked, (std::vector<std::string>{"What now?"}));
    // Two quick presses ask twice.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    clock.advance(250);
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(AskCard, ReturnTheKeypadsEnterAndSpaceAskAndOtherKeysDoNot) {
    AskVelmoraCardView card({"id", Group::meta, "What now?"}, AskVelmoraCardView::paletteColor(0), [&](const std::string& t) { asked.push_back(t); });
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        size_t asks;
    } cases[] = {{Qt::Key_Return, Qt::NoModifier, 1}, {Qt::Key_Enter, Qt::KeypadModifier, 1}, {Qt::Key_Space, Qt::NoModifier, 1}, {Qt::Key_A, Qt::NoModifier, 0}};
    for (const auto& c : cases) {
        asked.clear();
        QTest::keyClick(&card, c.key, c.modifiers);
        clock.advance(250);
        EXPECT_EQ(asked.size(), c.asks) << QKeySequence(c.key).toString().toStdString();
    }
}

TEST_F(AskCard, HoverDarkensAndLongTextScrollsInsideTheCard) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "A rather long question line " + std::to_string(i) + " ";
    AskVelmoraCardView card({"id", Group::meta, text}, AskVelmoraCardView::paletteColor(1), {});
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    drainMainQueue();
    EXPECT_EQ(card.size(), AskVelmoraCardView::cardSize);
    EXPECT_TRUE(card.overflow()->contentOverflow());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&card, &enter);
    EXPECT_TRUE(card.isHovered());
    EXPECT_LT(card.shownColor().lightnessF(), card.backgroundColor().lightnessF());
    snapshot(card, "ask-cards-long-hovered");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&card, &leave);
    EXPECT_EQ(card.shownColor(), card.backgroundColor());

    AskVelmoraCardView shortCard({"id", Group::meta, "Short?"}, AskVelmoraCardView::paletteColor(2), {});
    shortCard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shortCard));
    const QPoint at = shortCard.textView()->mapTo(&shortCard, QPoint(0, 0));
    EXPECT_EQ(at, QPoint(16, 24));
}

} // namespace
