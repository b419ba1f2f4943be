// The tutorial checklist against the fake backend: fetched, sorted and
// published on the main queue; marks sent only while a list is loaded and
// applied only once the backend has confirmed them; the usage events.
#include <gtest/gtest.h>

#include <thread>

#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/TutorialBackend.h"

using namespace velmora;
using namespace velmora::test;
using app::LearnVelmoraManager;
using app::LearnVelmoraTutorial;
using telemetry::Command;
using State = LearnVelmoraManager::CategoriesState;
using Mark = GenericLoadingState<void, cloud::CloudError>;

namespace {

class Checklist : public ::testing::Test {
protected:
    void SetUp() override { env.auth->signIn(); }

    // Fetches and waits for the published result; the callback's answer.
    std::optional<bool> fetch() {
        std::optional<bool> answer;
        manager.fetchTutorials([&](bool allDone) { answer = allDone; });
        drainMainQueue([&] { return answer.has_value(); });
        return answer;
    }
    // A copy: the subject hands out its value by copy.
    app::LearnVelmoraCategories loaded() {
        const auto state = manager.categories.value();
        const auto* s = state.get<State::Success>();
        return s ? s->value : app::LearnVelmoraCategories{};
    }
    std::shared_ptr<app::LearnVelmoraTutorial> tutorial(const std::string& id) {
        for (const auto& c : loaded()) {
            for (const auto& t : c->tutorials) {
                if (t->id == id) return t;
            }
        }
        return nullptr;
    }
    // Waits until the completion state of `id` is no longer loading.
    bool settled(const std::string& id) {
        return drainMainQueue([&] {
            const auto s = manager.completionState.value();
            return s && s->tutorialId == id && !s->state.is<Mark::Loading>();
        });
    }
    std::vector<std::string> data(Command command, const char* key) {
        std::vector<std::string> out;
        for (const auto& e : events.of(command)) out.push_back(e.second.count(key) ? e.second.at(key) : "");
        return out;
    }
    std::string categoryJSON(const char* type, const std::string& tutorials) {
        return std::string(R"({"type": ")") + type + R"(", "icon": "https://x.example/i.png", "tutorials": [)" + tutorials + "]}";
    }
    std::string tutorialJSON(const char* id, bool completed) {
        return std::string(R"({"id": ")") + id + R"(", "title": "t", "details": "d", "completed": )" +
               (completed ? "true" : "false") + "}";
    }

    CloudEnvironment env;
    TutorialBackend learn{env.backend};
    LearnVelmoraManager manager;
    RecordedEvents events;
};

TEST_F(Checklist, AFetchPublishesTheCategoriesByRankLeavingOutOnesThatDoNotDecode) {
    learn.setCategories(QByteArray::fromStdString(
        "[" + categoryJSON("Basics", tutorialJSON("B1", true)) + "," + categoryJSON("Meetings", tutorialJSON("M1", true)) + "," +
        categoryJSON("Community", tutorialJSON("B2", true)) + "," + categoryJSON("Broken", tutorialJSON("Z9", true)) + "," +
        categoryJSON("Ask Velmora", tutorialJSON("A1", true)) + "," + categoryJSON("Velmora Dot", tutorialJSON("D1", false)) + "]"));
    EXPECT_TRUE(manager.categories.value().is<State::Idle>());
    EXPECT_EQ(fetch(), false); // D1 is open
    std::vector<std::string> order;
    for (const auto& c : loaded()) order.push_back(c->id);
    EXPECT_EQ(order, (std::vector<std::string>{"Ask Velmora", "Velmora Dot", "Meetings", "Basics", "Community"}));
    EXPECT_TRUE(loggedContaining("failed to decode learn new velmora: "));
    EXPECT_TRUE(loggedContaining("could not convert id Z9 to valid type"));

    // Everything completed, an empty list, a failure: the callback says true.
    learn.setCategories(QByteArray::fromStdString("[" + categoryJSON("Basics", tutorialJSON("B1", true)) + "]"));
    EXPECT_EQ(fetch(), true);
    learn.setFetchBody(R"({"something": "else"})");
    EXPECT_EQ(fetch(), true);
    EXPECT_TRUE(loaded().empty());
    EXPECT_TRUE(manager.categories.value().is<State::Success>());
    learn.refuseNext(TutorialBackend::Route::fetch, 500);
    EXPECT_EQ(fetch(), true);
    const auto state = manager.categories.value();
    const auto* failed = state.get<State::Error>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error, cloud::CloudError::httpError(500));
    EXPECT_TRUE(wasLogged("failGetTutorials", "failed to get tutorial list: " + cloud::CloudError::httpError(500).description()));
}

TEST_F(Checklist, OnlyTheLatestOfTwoQuickFetchesIsPublished) {
    learn.delay(TutorialBackend::Route::fetch, 400);
    bool firstCalled = false;
    std::optional<bool> second;
    manager.fetchTutorials([&](bool) { firstCalled = true; });
    learn.setCategories(QByteArray::fromStdString("[" + categoryJSON("Meetings", tutorialJSON("M1", true)) + "]"));
    manager.fetchTutorials([&](bool done) { second = done; });
    ASSERT_TRUE(drainMainQueue([&] { return second.has_value(); }));
    drainMainQueue({}, std::chrono::milliseconds(600));
    EXPECT_FALSE(firstCalled);
    ASSERT_EQ(loaded().size(), 1u);
    EXPECT_EQ(loaded()[0]->id, "Meetings");
}

// A start asks for the list before the landing page is built: the page's
// fetch takes that answer, whether it has come or is still on its way, and
// the backend is asked once; a later fetch asks again.
TEST_F(Checklist, AFetchAheadServesTheNextFetchWithOneRequest) {
    learn.setCategories(QByteArray::fromStdString("[" + categoryJSON("Meetings", tutorialJSON("M1", false)) + "]"));
    for (const bool arrivedFirst : {true, false}) {
        SCOPED_TRACE(arrivedFirst ? "answered before the fetch" : "answered after the fetch");
        const auto before = learn.count(TutorialBackend::Route::fetch);
        if (!arrivedFirst) learn.delay(TutorialBackend::Route::fetch, 300);
        manager.fetchAhead();
        if (arrivedFirst) ASSERT_TRUE(learn.waitFor(TutorialBackend::Route::fetch, before + 1));
        if (arrivedFirst) EXPECT_TRUE(manager.categories.value().is<State::Idle>()) << "nothing published by the fetch ahead";
        EXPECT_EQ(fetch(), false);
        ASSERT_EQ(loaded().size(), 1u);
        EXPECT_EQ(learn.count(TutorialBackend::Route::fetch), before + 1);
        learn.delay(TutorialBackend::Route::fetch, 0);
    }
    const auto before = learn.count(TutorialBackend::Route::fetch);
    EXPECT_EQ(fetch(), false);
    EXPECT_EQ(learn.count(TutorialBackend::Route::fetch), before + 1);
}

TEST_F(Checklist, MarksAreSentOnlyWhileAListIsLoadedAndAppliedOnlyOnceConfirmed) {
    // Before any fetch: lost without a trace.
    manager.markTutorialCompleted("M1");
    manager.markTutorialCompleted(LearnVelmoraTutorial::Name::open_dot);
    drainMainQueue({}, std::chrono::milliseconds(200));
    EXPECT_TRUE(learn.completionRequests().empty());
    EXPECT_FALSE(manager.completionState.value());

    ASSERT_TRUE(fetch());
    learn.delay(TutorialBackend::Route::complete, 200);
    manager.markTutorialCompleted(LearnVelmoraTutorial::Name::auto_transcribe);
    ASSERT_TRUE(manager.completionState.value());
    EXPECT_TRUE(manager.completionState.value()->state.is<Mark::Loading>());
    EXPECT_FALSE(tutorial("M1")->completed); // not before the backend confirms
    ASSERT_TRUE(settled("M1"));
    EXPECT_TRUE(manager.completionState.value()->state.is<Mark::Success>());
    EXPECT_TRUE(tutorial("M1")->completed);
    EXPECT_TRUE(learn.isCompleted("M1"));
    EXPECT_EQ(data(Command::learn_velmora_completion_marked, "source"), std::vector<std::string>{"transcribe_meeting"});
    EXPECT_TRUE(events.of(Command::learn_velmora_partial_tasks_completed).empty()); // M3 and M4 are open

    // Already completed by kind: nothing sent; by identifier: sent and recorded again.
    manager.markTutorialCompleted(LearnVelmoraTutorial::Name::auto_transcribe);
    EXPECT_EQ(learn.completionRequests().size(), 1u);
    manager.markTutorialCompleted("M1");
    ASSERT_TRUE(learn.waitFor(TutorialBackend::Route::complete, 2));
    ASSERT_TRUE(settled("M1"));
    EXPECT_EQ(data(Command::learn_velmora_completion_marked, "source").size(), 2u);
}

TEST_F(Checklist, AFailedMarkKeepsTheTutorialOpenUntilALaterMarkReplacesTheState) {
    ASSERT_TRUE(fetch());
    learn.refuseNext(TutorialBackend::Route::complete, 503);
    manager.markTutorialCompleted("B1");
    ASSERT_TRUE(settled("B1"));
    const auto failed = manager.completionState.value();
    ASSERT_TRUE(failed->state.is<Mark::Error>());
    EXPECT_EQ(failed->state.get<Mark::Error>()->error, cloud::CloudError::httpError(503));
    EXPECT_FALSE(tutorial("B1")->completed);
    EXPECT_FALSE(learn.isCompleted("B1"));
    EXPECT_TRUE(wasLogged("failMarkTutorials", "failed to mark tutorial list: " + cloud::CloudError::httpError(503).description()));
    EXPECT_TRUE(events.of(Command::learn_velmora_completion_marked).empty());

    manager.markTutorialCompleted(LearnVelmoraTutorial::Name::join_slack);
    ASSERT_TRUE(settled("B2"));
    EXPECT_EQ(manager.completionState.value(),
              (LearnVelmoraManager::TutorialCompletionState{"B2", Mark::success()}));
}

TEST_F(Checklist, ProgressEventsFollowTheSectionsAndTheWholeList) {
    learn.setCategories(QByteArray::fromStdString(
        "[" + categoryJSON("Meetings", tutorialJSON("M1", false) + "," + tutorialJSON("M2", true)) + "," +
        categoryJSON("Ask Velmora", tutorialJSON("A1", false)) + "," + categoryJSON("Community", tutorialJSON("A1", false)) + "," +
        categoryJSON("Extras", tutorialJSON("B3", false)) + "]"));
    ASSERT_TRUE(fetch());

    // The last open tutorial of Meetings, while others are open elsewhere.
    manager.markTutorialCompleted("M1");
    ASSERT_TRUE(settled("M1"));
    EXPECT_EQ(data(Command::learn_velmora_partial_tasks_completed, "section"), std::vector<std::string>{"meetings"});
    EXPECT_TRUE(events.of(Command::learn_velmora_all_tasks_completed).empty());

    // "A1" in two categories: both flags; the unknown category records no section.
    manager.markTutorialCompleted("A1");
    ASSERT_TRUE(settled("A1"));
    EXPECT_TRUE(loaded()[1]->tutorials[0]->completed);
    EXPECT_TRUE(loaded()[2]->tutorials[0]->completed);
    EXPECT_EQ(data(Command::learn_velmora_partial_tasks_completed, "section"), (std::vector<std::string>{"meetings", "ask_velmora"}));

    // The last open tutorial of all lies in an unknown category: no progress event at all.
    events.clear();
    manager.markTutorialCompleted("B3");
    ASSERT_TRUE(settled("B3"));
    EXPECT_EQ(data(Command::learn_velmora_completion_marked, "source"), std::vector<std::string>{"visit_FAQ"});
    EXPECT_TRUE(events.of(Command::learn_velmora_partial_tasks_completed).empty());
    EXPECT_TRUE(events.of(Command::learn_velmora_all_tasks_completed).empty());
}

TEST_F(Checklist, CompletingTheLastSectionRecordsTheWholeListAndTheBackendKeepsTheTruth) {
    learn.setCategories(QByteArray::fromStdString("[" + categoryJSON("Velmora Dot", tutorialJSON("D1", true) + "," +
                                                                                         tutorialJSON("D3", false)) + "]"));
    ASSERT_TRUE(fetch());
    // A mark from a feature's own queue reaches the main thread first.
    std::thread([this] { manager.markTutorialCompleted("D3"); }).join();
    ASSERT_TRUE(settled("D3"));
    EXPECT_EQ(data(Command::learn_velmora_partial_tasks_completed, "section"), std::vector<std::string>{"velmora_dot"});
    EXPECT_EQ(events.of(Command::learn_velmora_all_tasks_completed).size(), 1u);

    // A fetch shows the backend's state; a revert there shows after the next fetch.
    EXPECT_EQ(fetch(), true);
    ASSERT_TRUE(offMain([] { return Cloud::revertAllCompletedLearnVelmoras().callSync(); }));
    EXPECT_EQ(fetch(), false);
    EXPECT_FALSE(tutorial("D1")->completed);
}

} // namespace
