// The connected calendar accounts against the fake backend: the list and the
// calendars of each account, errors within a reload, removal, and adding an
// account through the Google authorization played in full.
#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/signin/AuthServer.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "VelmoraKit/core/Logger.h"
#include "support/CloudTestSupport.h"
#include "support/FakeGoogle.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

namespace credentials_view_model_test {

using namespace velmora;
using namespace velmora::app;
using test::FakeBackend;
using test::FakeGoogle;
using State = CredentialsViewModel::LoadingState;

namespace {

const char* kAccounts = R"({"credentials":[
    {"id":"c1","email":"ada@example.com","version":"2","provider":"gcal","name":"Ada"},
    {"id":"c2","version":"2","provider":"gcal"},
    {"id":"team/../x?y","email":"team@example.com","version":"2","provider":"gcal","name":5}
]})";

QByteArray calendars(const std::string& title) {
    return QByteArray::fromStdString(R"({"calendars":[{"id":"k-)" + title + R"(","calendar_id":"cal-)" + title +
                                     R"(","title":")" + title + R"(","enabled":true}]})");
}

const char* stateName(const State& s) {
    if (s.is<State::Loading>()) return "loading";
    if (s.is<State::Success>()) return "success";
    if (s.is<State::Error>()) return "error";
    return "idle";
}

struct Accounts {
    FakeBackend googleServer;
    FakeGoogle google{googleServer};
    test::CloudEnvironment env{google.yaml()};
    std::unique_ptr<AuthServer> server = AuthServer::makeForTesting();
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    bool configured = true;
    std::shared_ptr<CredentialsViewModel> model = CredentialsViewModel::make([this]() -> std::shared_ptr<GCalSync> {
        if (!configured) return nullptr;
        return std::make_shared<GCalSync>(*GCalSync::configuration(), server->callbackURL("/gcal/oauth-callback"));
    });
    std::vector<std::string> states;
    Cancellable recording;

    Accounts() {
        Logger::shared().resetForTesting();
        env.auth->signIn();
        EXPECT_TRUE(server->start());
        model->setNewAccountDelayForTesting(0.05);
        env.backend.on("GET", "/v1/oauth_credentials/gcal", FakeBackend::Reply::json(200, kAccounts));
        env.backend.on("POST", "/v1/calendar_sync/start", FakeBackend::Reply::json(200, "{}"));
        // By the id as sent, still percent-encoded.
        env.backend.onPrefix("GET", "/v1/oauth_credential/", [](const FakeBackend::Request& r) {
            if (r.rawPath == "/v1/oauth_credential/c1/calendars") return FakeBackend::Reply::json(200, calendars("Work")).after(150);
            if (r.rawPath == "/v1/oauth_credential/team%2F..%2Fx%3Fy/calendars") {
                return FakeBackend::Reply::json(200, calendars("Team"));
            }
            return FakeBackend::Reply::json(404, "{}");
        });
        recording = model->state.sink(DispatchQueue::main(), [this](const State& s) { states.push_back(stateName(s)); });
    }

    bool settle() {
        return test::drainMainQueue([&] { return model->state.value().finishedLoading() && !states.empty() && states.back() != "loading"; });
    }
    std::size_t requests(const QString& path) const { return env.backend.requests(path).size(); }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& c : model->credentials.value()) out.push_back(c.id);
        return out;
    }
    std::optional<std::string> calendarTitle(const std::string& id) const {
        for (const auto& [credential, list] : model->credentialCalendars.value()) {
            if (credential.id == id && !list.empty()) return list[0]->title;
        }
        return std::nullopt;
    }
    void load() {
        model->getCredentials(CredentialsViewModel::Provider::google_calendar, false);
        ASSERT_TRUE(settle());
    }
};

} // namespace

TEST(CredentialsViewModelTest, ListsTheAccountsAndTheCalendarsOfEach) {
    Accounts a;
    a.load();
    // The account without an e-mail is left out; a "name" that is not text is dropped.
    EXPECT_EQ(a.ids(), (std::vector<std::string>{"c1", "team/../x?y"}));
    EXPECT_EQ(a.model->credentials.value()[0].name, "Ada");
    EXPECT_EQ(a.model->credentials.value()[1].name, std::nullopt);
    EXPECT_TRUE(test::loggedContaining("<failCreateCredential> failed to create credential from json, missing field: "));
    EXPECT_TRUE(test::loggedContaining("\"c2\""));

    // The second account's calendars come first; the reload succeeds once, after both.
    EXPECT_EQ(a.calendarTitle("c1"), "Work");
    EXPECT_EQ(a.calendarTitle("team/../x?y"), "Team");
    EXPECT_EQ(a.states, (std::vector<std::string>{"idle", "loading", "success"}));
    // The id travels as one path segment.
    const auto requests = a.env.backend.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const auto& r) { return r.rawPath == "/v1/oauth_credential/team%2F..%2Fx%3Fy/calendars"; }));

    // An empty list: success without calendar requests.
    a.env.backend.on("GET", "/v1/oauth_credentials/gcal", FakeBackend::Reply::json(200, R"({"credentials":[]})"));
    a.env.backend.clearRequests();
    a.load();
    EXPECT_TRUE(a.ids().empty());
    EXPECT_TRUE(a.model->state.value().is<State::Success>());
    EXPECT_EQ(a.env.backend.requestCount(), 1u);
}

TEST(CredentialsViewModelTest, AFailedCalendarRequestEndsTheReloadInError) {
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        const char* logKey;
    };
    const std::vector<Case> cases = {
        {"backend error", FakeBackend::Reply::json(500, "{}"), "failedFetchCalendars"},
        {"no calendars", FakeBackend::Reply::json(200, R"({"items":[]})"), "noRawDataFetchCalendars"},
        {"entry without calendar id", FakeBackend::Reply::json(200, R"({"calendars":[{"id":"k","title":"T","enabled":true}]})"),
         "failedDecodeFetchCalendars"},
        {"enabled as text",
         FakeBackend::Reply::json(200, R"({"calendars":[{"id":"k","calendar_id":"c","title":"T","enabled":"yes"}]})"),
         "failedDecodeFetchCalendars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Accounts a;
        a.load();
        ASSERT_EQ(a.calendarTitle("c1"), "Work");
        a.env.backend.onPrefix("GET", "/v1/oauth_credential/", [&](const FakeBackend::Request& r) {
            if (r.rawPath == "/v1/oauth_credential/c1/calendars") return c.reply;
            return FakeBackend::Reply::json(200, calendars("Team 2"));
        });
        Logger::shared().resetForTesting();
        a.model->getCredentials(CredentialsViewModel::Provider::google_calendar, false);
        // An error shows as soon as it arrives; the batch ends when the other account's calendars are in.
        ASSERT_TRUE(test::drainMainQueue([&] {
            return a.calendarTitle("team/../x?y") == "Team 2" && !a.states.empty() && a.states.back() == "error" &&
                   a.env.backend.requests().size() >= 3;
        }));
        test::drainMainQueue();
        // The failing account keeps its calendars, the other's are replaced, and the reload says it failed.
        EXPECT_EQ(a.calendarTitle("c1"), "Work");
        EXPECT_EQ(a.calendarTitle("team/../x?y"), "Team 2");
        EXPECT_TRUE(a.model->state.value().is<State::Error>());
        EXPECT_EQ(a.states.back(), "error");
        EXPECT_TRUE(test::loggedContaining("<" + std::string(c.logKey) + ">"));
    }
}

TEST(CredentialsViewModelTest, AFailedListKeepsTheAccounts) {
    Accounts a;
    a.load();
    a.env.backend.on("GET", "/v1/oauth_credentials/gcal", FakeBackend::Reply::json(503, "{}"));
    a.load();
    EXPECT_EQ(a.ids().size(), 2u);
    const State state = a.model->state.value();
    const auto* error = state.get<State::Error>();
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->error);
    EXPECT_TRUE(std::holds_alternative<cloud::CloudError>(*error->error));
    EXPECT_TRUE(test::loggedContaining("<failFetchCredentials> failed to fetch credentials: "));
}

TEST(CredentialsViewModelTest, RemovingAnAccount) {
    Accounts a;
    a.load();
    a.env.backend.onPrefix("DELETE", "/v1/oauth_credential/", [](const FakeBackend::Request& r) {
        return r.rawPath == "/v1/oauth_credential/team%2F..%2Fx%3Fy" ? FakeBackend::Reply::json(200, "{}")
                                                                   : FakeBackend::Reply::json(500, "{}");
    });
    // The backend refuses: the account stays and the state does not move.
    const auto statesBefore = a.states.size();
    a.model->deleteCredential("c1");
    ASSERT_TRUE(test::drainMainQueue([&] { return test::loggedContaining("<failDeleteCredential>"); }));
    test::drainMainQueue();
    EXPECT_EQ(a.ids().size(), 2u);
    EXPECT_EQ(a.states.size(), statesBefore);

    // It accepts: the account goes at once, then the list is reloaded; its calendars stay in the map.
    a.env.backend.on("GET", "/v1/oauth_credentials/gcal",
                     FakeBackend::Reply::json(200, R"({"credentials":[
                         {"id":"c1","email":"ada@example.com","version":"2","provider":"gcal","name":"Ada"}]})").after(200));
    std::vector<std::vector<std::string>> lists;
    auto watching = a.model->credentials.sink([&](const auto& list) {
        std::vector<std::string> ids;
        for (const auto& c : list) ids.push_back(c.id);
        lists.push_back(ids);
    });
    const auto listRequests = a.requests("/v1/oauth_credentials/gcal");
    a.model->deleteCredential("team/../x?y");
    ASSERT_TRUE(test::drainMainQueue([&] { return a.requests("/v1/oauth_credentials/gcal") > listRequests; }));
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(lists.back(), std::vector<std::string>{"c1"});
    EXPECT_EQ(lists.size(), 3u); // current, after the removal, after the reload
    EXPECT_EQ(a.calendarTitle("team/../x?y"), "Team");
}

TEST(CredentialsViewModelTest, AddingAnAccountRunsTheAuthorization) {
    struct Case {
        const char* name;
        std::function<void(Accounts&)> arrange;
        bool reloads;
        bool notGrantedNotice;
        const char* finalState;
    };
    const std::vector<Case> cases = {
        {"granted", [](Accounts&) {}, true, false, "success"},
        {"calendar not granted", [](Accounts& a) { a.google.setGrantedScope(FakeGoogle::emailScope); }, false, true,
         "success"},
        {"consent refused: nothing changes", [](Accounts& a) { a.google.denyConsent(); }, false, false, "idle"},
        {"exchange fails", [](Accounts& a) { a.google.setNextTokenReply(FakeBackend::Reply::json(400, "{}")); }, false,
         false, "error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Accounts a;
        c.arrange(a);
        a.model->addCredential();
        ASSERT_TRUE(test::drainMainQueue([&] { return !a.workspace->opened().empty(); }));
        const QUrl page(QString::fromStdString(a.workspace->opened().back().url));
        test::offMain([&] { return test::visit(page); });
        if (c.reloads) {
            ASSERT_TRUE(test::drainMainQueue([&] { return a.calendarTitle("c1").has_value(); }));
            EXPECT_EQ(a.requests("/v1/calendar_sync/start"), 1u);
        } else {
            // The callback has been handed over once the browser is sent on; what follows reaches the main queue.
            test::drainMainQueue([&] {
                return stateName(a.model->state.value()) == std::string(c.finalState) &&
                       a.model->showDidNotGrantModal.value() == c.notGrantedNotice;
            }, std::chrono::seconds(5));
            test::drainMainQueue();
            EXPECT_EQ(a.requests("/v1/oauth_credentials/gcal"), 0u);
            EXPECT_EQ(a.requests("/v1/calendar_sync/start"), 0u);
        }
        EXPECT_EQ(stateName(a.model->state.value()), std::string(c.finalState));
        EXPECT_EQ(a.model->showDidNotGrantModal.value(), c.notGrantedNotice);
    }
    // Without a configured client nothing happens at all.
    Accounts a;
    a.configured = false;
    a.model->addCredential();
    test::drainMainQueue([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(a.workspace->opened().empty());
    EXPECT_EQ(a.states, std::vector<std::string>{"idle"});
}

}  // namespace credentials_view_model_test
