// Names for a speaker from the backend's entity search, on a driven clock:
// the first search at once, the debounce of typing, the choices of an answer,
// failures and a newer search replacing an older one.
#include <gtest/gtest.h>

#include "../../ask/AskTestSupport.h"
#include "Velmora/meetings/speakers/SpeakerNameChoicesViewModel.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Model = SpeakerNameChoicesViewModel;
using State = Model::LoadingState;
using Reply = FakeBackend::Reply;

namespace {

const QString kPath = "/v1/graph/entity";

class NameChoices : public ::testing::Test {
protected:
    void SetUp() override {
        env.auth->signIn();
        env.backend.on("GET", kPath, [](const FakeBackend::Request& request) {
            const QString search = request.query.queryItemValue("search", QUrl::FullyDecoded);
            return Reply::json(200, QByteArray(R"({"entities": [{"name": "Result for )") + search.toUtf8() + "\"}]}");
        });
    }
    // The search text of each request so far ("<none>" without one).
    std::vector<std::string> searches() const {
        std::vector<std::string> out;
        for (const auto& r : env.backend.requests(kPath)) {
            for (const auto& [name, value] : r.queryItems()) {
                if (name == "search") out.push_back(value ? value->toStdString() : "<none>");
            }
        }
        return out;
    }
    void settled(Model& model) {
        ASSERT_TRUE(drainMainQueue([&] { return model.resultsLoadingState.value().finishedLoading(); }));
    }

    CloudEnvironment env;
    FrozenClock clock;
};

TEST_F(NameChoices, SearchesWithoutTextAtOnce) {
    auto model = Model::make();
    EXPECT_TRUE(model->resultsLoadingState.value().is<State::Loading>());
    settled(*model);
    ASSERT_EQ(env.backend.requests(kPath).size(), 1u);
    const auto items = env.backend.requests(kPath).front().queryItems();
    EXPECT_NE(std::find(items.begin(), items.end(), std::pair<QString, std::optional<QString>>{"limit", QString("100")}), items.end());
    EXPECT_EQ(searches(), std::vector<std::string>{"<none>"});
    EXPECT_EQ(model->results.value(), std::vector<std::string>{"Result for "});
}

TEST_F(NameChoices, TypingIsSearchedOnceItRestsForTheDebounce) {
    auto model = Model::make();
    settled(*model);
    for (const char* text : {"a", "ab", "abc"}) {
        model->query.send(text);
        clock.advance(100);
    }
    clock.advance(299);
    EXPECT_EQ(searches().size(), 1u);
    clock.advance(1);
    settled(*model);
    EXPECT_EQ(searches(), (std::vector<std::string>{"<none>", "abc"}));
    EXPECT_EQ(model->results.value(), std::vector<std::string>{"Result for abc"});

    // Changed and restored within the quiet time: the restored text is searched again.
    model->query.send("abcd");
    clock.advance(100);
    model->query.send("abc");
    clock.advance(400);
    settled(*model);
    // Spaces are text; an emptied field searches without text.
    model->query.send("  ");
    clock.advance(400);
    settled(*model);
    model->query.send("");
    clock.advance(400);
    settled(*model);
    EXPECT_EQ(searches(), (std::vector<std::string>{"<none>", "abc", "abc", "  ", "<none>"}));
}

TEST_F(NameChoices, ChoicesAreDistinctSortedNamesElseAddresses) {
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"names, duplicates and addresses",
         R"({"entities": [{"name": "bob"}, {"name": "Ann"}, {"name": "Ann", "email": "x@y"}, {"email": "zed@example.com"},
                         {"email": 5}, {"other": 1}, {"name": null, "email": "carl@example.com"}]})",
         {"Ann", "bob", "carl@example.com", "zed@example.com"}},
        {"an empty name wins over the address", R"({"entities": [{"name": "", "email": "e@x"}]})", {""}},
        {"canonically equal names count once", "{\"entities\": [{\"name\": \"Jos\xC3\xA9\"}, {\"name\": \"Jose\xCC\x81\"}]}",
         {"Jos\xC3\xA9"}},
        {"upper case first", R"({"entities": [{"name": "alice"}, {"name": "Zoe"}, {"name": "Émile"}]})", {"Zoe", "alice", "Émile"}},
        {"no entities", R"({"other": []})", {}},
        {"entities not a list", R"({"entities": {"name": "x"}})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Model::choices(JSON::parse(c.body)), c.expected) << c.name;
}

TEST_F(NameChoices, AFailureKeepsTheChoicesAndIsLoggedOnce) {
    auto model = Model::make();
    settled(*model);
    env.backend.on("GET", kPath, Reply::json(500, R"({"error": "down"})"));
    model->query.send("x");
    clock.advance(400);
    settled(*model);
    const State state = model->resultsLoadingState.value();
    const auto* error = state.get<State::Error>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->error.has_value());
    EXPECT_EQ(model->results.value(), std::vector<std::string>{"Result for "});
    int lines = 0;
    for (const auto& m : loggedMessages()) lines += m.find("failed to get entities") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(wasLogged("failGetEntities", "failed to get entities"));
}

TEST_F(NameChoices, OnlyTheNewestSearchIsShown) {
    env.backend.on("GET", kPath, [](const FakeBackend::Request& request) {
        const QString search = request.query.queryItemValue("search", QUrl::FullyDecoded);
        auto reply = Reply::json(200, QByteArray(R"({"entities": [{"name": ")") + search.toUtf8() + "\"}]}");
        return search == "new" ? reply.after(300) : reply;
    });
    auto model = Model::make();
    model->fetchEntities("old");
    model->fetchEntities("new");
    settled(*model);
    EXPECT_EQ(model->results.value(), std::vector<std::string>{"new"});
}

} // namespace
