// Sharing a thread, headless: the invitation list's algebra, the requests
// to the fake backend's share routes (one at a time, in order) and what the
// thread's own list holds after each answer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "AskTestSupport.h"
#include "Velmora/ask/ShareThreadViewModel.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"
#include "support/ThreadBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;
using State = ShareThreadViewModel::State;

namespace {

constexpr const char* kShare = "/v1/thread/t1/share";

std::vector<std::string> emails(const std::vector<AskVelmoraThread::Invite>& invites) {
    std::vector<std::string> out;
    for (const auto& i : invites) out.push_back(i.email);
    return out;
}

std::vector<std::string> shown(const ShareThreadViewModel& model) {
    const State state = model.invites.value();
    const auto* s = state.get<State::Success>();
    return s ? emails(s->value) : std::vector<std::string>{"<not success>"};
}

std::string invitesJSON(const std::vector<std::string>& list) {
    std::string out = "[";
    for (const auto& e : list) out += std::string(out.size() > 1 ? "," : "") + R"({"id": ")" + e + R"(", "email": ")" + e + R"(", "state": "accepted"})";
    return out + "]";
}

class ShareModel : public ::testing::Test {
protected:

    AskVelmoraThreadPtr thread(const std::vector<std::string>& invited) {
        threads.add({.id = "t1", .title = "Trip", .invites = invited});
        return *AskVelmoraThread::decode(ThreadJSON{.invites = invitesJSON(invited)}.json());
    }
    std::vector<std::vector<std::string>> bodies() {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : env.backend.requests(kShare)) {
            std::vector<std::string> list{r.method.toStdString()};
            for (const auto& e : QJsonDocument::fromJson(r.body).object()["emails"].toArray()) list.push_back(e.toString().toStdString());
            out.push_back(list);
        }
        return out;
    }
    bool idle(const ShareThreadViewModel& model) {
        return drainMainQueue([&] { return model.pendingRequests() == 0; });
    }

    CloudEnvironment env;
    ThreadBackend threads{env.backend};
};

TEST_F(ShareModel, InvitingAddsNewAddressesNewestFirstAndSharesEveryListedOne) {
    struct Case {
        const char* name;
        std::vector<std::string> listed, given, shown;
    };
    const Case cases[] = {
        {"A, B, C before D", {"d@x.io"}, {"a@x.io", "b@x.io", "c@x.io"}, {"c@x.io", "b@x.io", "a@x.io", "d@x.io"}},
        {"letter case counts", {"ada@x.io"}, {"Ada@x.io"}, {"Ada@x.io", "ada@x.io"}},
        {"twice in one call", {}, {"a@x.io", "a@x.io"}, {"a@x.io"}},
        {"all listed already", {"a@x.io"}, {"a@x.io"}, {"a@x.io"}},
        {"nothing given", {"a@x.io"}, {}, {"a@x.io"}},
    };
    threads.add({.id = "t1", .title = "Trip"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.backend.clearRequests();
        auto t = *AskVelmoraThread::decode(ThreadJSON{.invites = invitesJSON(c.listed)}.json());
        auto model = ShareThreadViewModel::make(t);
        EXPECT_EQ(shown(*model), c.listed);
        model->invite(c.given);
        EXPECT_EQ(shown(*model), c.shown);
        ASSERT_TRUE(idle(*model));
        std::vector<std::string> sent{"PATCH"};
        sent.insert(sent.end(), c.shown.begin(), c.shown.end());
        EXPECT_EQ(bodies(), std::vector<std::vector<std::string>>{sent});
        // The thread follows once the backend has accepted, in the same order.
        EXPECT_EQ(emails(t->invites.value()), c.shown);
        EXPECT_EQ(shown(*model), c.shown);
    }
}

TEST_F(ShareModel, RequestsGoOneAtATimeInOrderAndEachSuccessKeepsTheCurrentList) {
    auto t = thread({"old@x.io"});
    auto model = ShareThreadViewModel::make(t);
    threads.delay(Route::share, 100);
    model->invite({"a@x.io"});
    model->removeInvite("a@x.io");
    model->invite({"b@x.io"});
    // Withdrawn before the backend answered the first invitation: it stays gone.
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"b@x.io", "old@x.io"}));
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(env.backend.mostAnswersPending(), 1);
    EXPECT_EQ(bodies(), (std::vector<std::vector<std::string>>{
                            {"PATCH", "a@x.io", "old@x.io"}, {"DELETE", "a@x.io"}, {"PATCH", "b@x.io", "old@x.io"}}));
    EXPECT_EQ(shown(*model), (std::vector<std::string>{"b@x.io", "old@x.io"}));
    EXPECT_EQ(emails(t->invites.value()), (std::vector<std::string>{"b@x.io", "old@x.io"}));
    EXPECT_EQ(threads.thread("t1")->invites, (std::vector<std::string>{"old@x.io", "b@x.io"}));
}

TEST_F(ShareModel, WithdrawingRemovesEveryEntryOfTheAddressAndIsSentAlsoWhenNotListed) {
    auto t = thread({"a@x.io", "b@x.io"});
    auto doubled = t->invites.value();
    doubled.push_back(doubled.front().email == "a@x.io" ? doubled.front() : doubled.back());
    t->invites.send(doubled); // an address listed twice
    const auto listed = emails(t->invites.value());
    auto model = ShareThreadViewModel::make(t);
    model->removeInvite("a@x.io");
    EXPECT_EQ(shown(*model), std::vector<std::string>{"b@x.io"});
    EXPECT_EQ(emails(t->invites.value()), listed); // until the backend answers
    model->removeInvite("nobody@x.io");
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(bodies(), (std::vector<std::vector<std::string>>{{"DELETE", "a@x.io"}, {"DELETE", "nobody@x.io"}}));
    EXPECT_EQ(emails(t->invites.value()), std::vector<std::string>{"b@x.io"});
}

TEST_F(ShareModel, ARefusalShowsTheErrorKeepsTheThreadAndLogsNoAddress) {
    auto t = thread({"keep@x.io"});
    auto model = ShareThreadViewModel::make(t);
    threads.refuseNext(Route::share, 500);
    model->invite({"secret.person@x.io"});
    ASSERT_TRUE(idle(*model));
    const State state = model->invites.value();
    const auto* error = state.get<State::Error>();
    ASSERT_TRUE(error && error->error);
    EXPECT_EQ(emails(t->invites.value()), std::vector<std::string>{"keep@x.io"});
    EXPECT_TRUE(loggedContaining("failed to invite new emails: 1 new"));
    for (const auto& line : loggedMessages()) EXPECT_EQ(line.find("secret.person"), std::string::npos) << line;

    // In the error state both calls do nothing.
    const auto sent = env.backend.requests(kShare).size();
    model->invite({"x@x.io"});
    model->removeInvite("keep@x.io");
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(env.backend.requests(kShare).size(), sent);
    EXPECT_TRUE(model->invites.value().is<State::Error>());

    // A refused withdrawal: the thread keeps the invitation.
    auto again = ShareThreadViewModel::make(t);
    threads.refuseNext(Route::unshare, 500);
    again->removeInvite("keep@x.io");
    ASSERT_TRUE(idle(*again));
    EXPECT_TRUE(again->invites.value().is<State::Error>());
    EXPECT_EQ(emails(t->invites.value()), std::vector<std::string>{"keep@x.io"});
}

} // namespace
