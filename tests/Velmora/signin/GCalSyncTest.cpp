// Connecting a Google Calendar account, end to end: the authorization page
// opened in the (simulated) browser, the consent played by a test client that
// follows the redirect to the local callback server, the code exchanged at the
// fake Google token endpoint with the PKCE verifier, and the credential handed
// to the fake backend.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <QRegularExpression>

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/signin/AuthServer.h"
#include "Velmora/signin/GCalSync.h"
#include "Velmora/signin/OAuth2Client.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Logger.h"
#include "support/CloudTestSupport.h"
#include "support/FakeGoogle.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using test::FakeBackend;
using test::FakeGoogle;

namespace {

const std::string kScope = std::string(FakeGoogle::calendarScope) + " " + FakeGoogle::emailScope;

// Outcomes as they arrive, from whatever thread the flow ends on.
class Outcomes {
public:
    GCalSync::Completion completion() {
        return [this](GCalSync::Outcome outcome) {
            std::lock_guard guard(lock_);
            list_.push_back(outcome);
        };
    }
    std::vector<GCalSync::Outcome> all() const {
        std::lock_guard guard(lock_);
        return list_;
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return test::drainMainQueue([&] { return all().size() >= count; }, timeout);
    }

private:
    mutable std::mutex lock_;
    std::vector<GCalSync::Outcome> list_;
};

struct Flow {
    FakeBackend googleServer;
    FakeGoogle google{googleServer};
    test::CloudEnvironment env{google.yaml()};
    std::unique_ptr<AuthServer> server = AuthServer::makeForTesting();
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();

    Flow() {
        Logger::shared().resetForTesting();
        env.auth->signIn();
        env.backend.on("POST", "/v1/calendar_sync/start", FakeBackend::Reply::json(200, "{}"));
        EXPECT_TRUE(server->start());
    }

    std::shared_ptr<GCalSync> gcal(std::chrono::milliseconds timeout = GCalSync::defaultTimeout) {
        auto configuration = GCalSync::configuration();
        EXPECT_TRUE(configuration);
        return std::make_shared<GCalSync>(*configuration, server->callbackURL("/gcal/oauth-callback"), timeout);
    }

    // The pages opened in the browser so far.
    std::vector<QUrl> opened() const {
        std::vector<QUrl> out;
        for (const auto& o : workspace->opened()) out.emplace_back(QString::fromStdString(o.url));
        return out;
    }

    // The user's visit of the last authorization page: Google, then back here.
    std::vector<test::BrowserHop> consent() {
        const QUrl page = opened().back();
        return test::offMain([&] { return test::visit(page); });
    }

    std::size_t syncStarts() const { return env.backend.requests("/v1/calendar_sync/start").size(); }
};

QString param(const QUrl& url, const char* name) { return QUrlQuery(url).queryItemValue(name, QUrl::FullyDecoded); }

} // namespace

TEST(GCalSyncTest, AGrantedAuthorizationHandsTheCredentialToTheBackend) {
    Flow flow;
    Outcomes outcomes;
    flow.gcal()->authorize(outcomes.completion());

    ASSERT_EQ(flow.opened().size(), 1u);
    const QUrl page = flow.opened()[0];
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), flow.google.authorizationEndpoint().toString());
    EXPECT_EQ(param(page, "response_type"), "code");
    EXPECT_EQ(param(page, "client_id"), FakeGoogle::clientId);
    EXPECT_EQ(param(page, "redirect_uri"), QString("http://127.0.0.1:%1/gcal/oauth-callback").arg(flow.server->port()));
    EXPECT_EQ(param(page, "scope").toStdString(), kScope); // calendar first, one space, e-mail
    EXPECT_EQ(param(page, "code_challenge_method"), "S256");
    EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]{20}$").match(param(page, "state")).hasMatch()) << param(page, "state").toStdString();

    const auto hops = flow.consent();
    ASSERT_EQ(hops.size(), 2u);
    EXPECT_EQ(hops[0].status, 302); // Google's consent page sends the browser back here
    EXPECT_EQ(hops[1].url.port(), flow.server->port());
    EXPECT_EQ(hops[1].status, 301);
    EXPECT_EQ(hops[1].location, QUrl("https://app.velmora.app/authorized")); // no code, no state

    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_TRUE(outcomes.all()[0].has_value());
    EXPECT_EQ(flow.google.issued(), 1); // the fake checks the verifier against the S256 challenge
    ASSERT_EQ(flow.syncStarts(), 1u);
    const JSON body = JSON::parse(flow.env.backend.requests("/v1/calendar_sync/start")[0].body);
    const JSON credential = body["credential"];
    EXPECT_EQ(credential["access_token"].string(), flow.google.secrets()[0]);
    EXPECT_EQ(credential["refresh_token"].string(), flow.google.secrets()[1]);
    EXPECT_EQ(credential["scope"].string(), kScope);
    ASSERT_TRUE(credential["expires_at"].string());
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(*credential["expires_at"].string()), Qt::ISODate).isValid());
    EXPECT_TRUE(test::wasLogged(std::nullopt, "Gmail sync started"));

    // Nothing secret reaches the log.
    std::vector<std::string> secrets = flow.google.secrets();
    secrets.push_back(QUrlQuery(hops[0].location).queryItemValue("code").toStdString());
    secrets.push_back(param(page, "state").toStdString());
    secrets.push_back(FakeGoogle::clientSecret);
    for (const auto& secret : secrets) EXPECT_FALSE(test::loggedContaining(secret)) << secret;
}

TEST(GCalSyncTest, OutcomesOfTheConsentAndTheExchange) {
    struct Case {
        const char* name;
        std::function<void(Flow&)> arrange;
        std::optional<GCalSyncError> outcome; // none: success
        std::size_t syncStarts;
        const char* logKey;
    };
    const std::vector<Case> cases = {
        {"consent refused", [](Flow& f) { f.google.denyConsent(); }, GCalSyncError::cancelled, 0, "oauthAuthorize"},
        {"calendar not granted", [](Flow& f) { f.google.setGrantedScope(FakeGoogle::emailScope); },
         GCalSyncError::didNotGrant, 0, nullptr},
        {"e-mail not granted", [](Flow& f) { f.google.setGrantedScope(FakeGoogle::calendarScope); },
         GCalSyncError::unknown, 0, nullptr},
        {"scopes in the other order, and more",
         [](Flow& f) {
             f.google.setGrantedScope(std::string("openid ") + FakeGoogle::emailScope + " " + FakeGoogle::calendarScope);
         },
         std::nullopt, 1, nullptr},
        {"token endpoint fails",
         [](Flow& f) { f.google.setNextTokenReply(FakeBackend::Reply::json(500, R"({"error":"internal_failure"})")); },
         GCalSyncError::unknown, 0, "oauthAuthorize"},
        {"token endpoint refuses with access_denied: not the user's refusal",
         [](Flow& f) { f.google.setNextTokenReply(FakeBackend::Reply::json(400, R"({"error":"access_denied"})")); },
         GCalSyncError::unknown, 0, "oauthAuthorize"},
        {"token answer is not JSON",
         [](Flow& f) { f.google.setNextTokenReply(FakeBackend::Reply::text(200, "access_token=ya29.leaked-in-body")); },
         GCalSyncError::unknown, 0, "invalidOAuthJSONObj"},
        {"token answer without scope",
         [](Flow& f) {
             f.google.setNextTokenReply(FakeBackend::Reply::json(200, R"({"access_token":"ya29.leaked-in-body"})"));
         },
         GCalSyncError::unknown, 0, "noScopeInOAuth"},
        {"backend refuses the credential",
         [](Flow& f) { f.env.backend.on("POST", "/v1/calendar_sync/start", FakeBackend::Reply::json(500, "{}")); },
         GCalSyncError::unknown, 1, "cloudFailure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow;
        c.arrange(flow);
        Outcomes outcomes;
        flow.gcal()->authorize(outcomes.completion());
        const auto hops = flow.consent();
        ASSERT_EQ(hops.size(), 2u);
        EXPECT_EQ(hops[1].location, QUrl("https://app.velmora.app/authorized"));
        ASSERT_TRUE(outcomes.waitFor(1));
        const auto outcome = outcomes.all()[0];
        if (c.outcome) {
            ASSERT_FALSE(outcome.has_value());
            EXPECT_EQ(outcome.error(), *c.outcome);
        } else {
            EXPECT_TRUE(outcome.has_value());
        }
        EXPECT_EQ(flow.syncStarts(), c.syncStarts);
        if (c.logKey) {
            EXPECT_TRUE(test::loggedContaining("<" + std::string(c.logKey) + ">"));
        }
        EXPECT_FALSE(test::loggedContaining("ya29."));
        EXPECT_EQ(OAuth2Client::pendingCount(), 0u);
    }
}

TEST(GCalSyncTest, OnlyTheAwaitedCallbackIsAcceptedAndOnlyOnce) {
    Flow flow;
    Outcomes outcomes;
    flow.gcal()->authorize(outcomes.completion());
    const QUrl page = flow.opened().back();
    const QString state = param(page, "state");
    const auto callback = [&](const QString& query) {
        const QUrl url(QString("http://127.0.0.1:%1/gcal/oauth-callback?%2").arg(flow.server->port()).arg(query));
        return test::offMain([&] { return test::visit(url); });
    };
    const QString scope = QUrl::toPercentEncoding(QString::fromStdString(kScope));

    // Another page or process guessing: a wrong state, a state one character off, none at all.
    QString offByOne = state;
    offByOne[19] = offByOne[19] == 'a' ? 'b' : 'a';
    for (const QString& forged : {QString("state=%1&code=4/forged&scope=%2").arg(QString(20, 'x'), scope),
                                  QString("state=%1&code=4/forged&scope=%2").arg(offByOne, scope),
                                  QString("code=4/forged&scope=%1").arg(scope),
                                  QString("state=%1&error=access_denied").arg(QString(20, 'y'))}) {
        const auto hops = callback(forged);
        ASSERT_EQ(hops.size(), 1u);
        EXPECT_EQ(hops[0].status, 301); // the browser is sent on all the same
    }
    test::drainMainQueue();
    EXPECT_EQ(flow.google.exchanges(), 0);
    EXPECT_TRUE(outcomes.all().empty());
    EXPECT_EQ(OAuth2Client::pendingCount(), 1u);

    const auto hops = flow.consent();
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_TRUE(outcomes.all()[0].has_value());

    // The same callback again (a reload of the page, a replay) finds nothing waiting.
    const auto replay = test::offMain([&] { return test::visit(hops[0].location); });
    ASSERT_EQ(replay.size(), 1u);
    test::drainMainQueue();
    EXPECT_EQ(flow.google.exchanges(), 1);
    EXPECT_EQ(outcomes.all().size(), 1u);
    EXPECT_EQ(flow.syncStarts(), 1u);
}

TEST(GCalSyncTest, TwoAuthorizationsAtOnceBothCompleteAndNoneWaitsForever) {
    Flow flow;
    auto gcal = flow.gcal();
    Outcomes first;
    Outcomes second;
    gcal->authorize(first.completion());
    const QUrl firstPage = flow.opened().back();
    gcal->authorize(second.completion()); // a second click: both wait for their own consent
    EXPECT_TRUE(first.all().empty());
    EXPECT_EQ(OAuth2Client::pendingCount(), 2u);

    // The second page's consent ends only the second; the first page's then ends the first.
    flow.consent();
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_TRUE(second.all()[0].has_value());
    EXPECT_TRUE(first.all().empty());
    test::offMain([&] { return test::visit(firstPage); });
    ASSERT_TRUE(first.waitFor(1));
    EXPECT_TRUE(first.all()[0].has_value());
    EXPECT_EQ(flow.google.exchanges(), 2);
    EXPECT_EQ(flow.syncStarts(), 2u);
    EXPECT_EQ(second.all().size(), 1u);

    // The browser never comes back: the authorization times out.
    Outcomes abandoned;
    flow.gcal(std::chrono::milliseconds(200))->authorize(abandoned.completion());
    ASSERT_TRUE(abandoned.waitFor(1));
    EXPECT_EQ(abandoned.all()[0].error(), GCalSyncError::unknown);
    EXPECT_EQ(OAuth2Client::pendingCount(), 0u);
    EXPECT_TRUE(test::loggedContaining("<oauthTimeout>"));

    // Two clicks at once on two threads (the menu and the settings page): both go on and both complete.
    Outcomes left;
    Outcomes right;
    std::thread a([&] { gcal->authorize(left.completion()); });
    std::thread b([&] { gcal->authorize(right.completion()); });
    a.join();
    b.join();
    EXPECT_EQ(OAuth2Client::pendingCount(), 2u);
    EXPECT_TRUE(left.all().empty() && right.all().empty());
    const auto pages = flow.opened();
    for (std::size_t i = pages.size() - 2; i < pages.size(); ++i) test::offMain([&] { return test::visit(pages[i]); });
    ASSERT_TRUE(test::drainMainQueue([&] { return left.all().size() + right.all().size() == 2; }));
    EXPECT_TRUE(left.all()[0].has_value());
    EXPECT_TRUE(right.all()[0].has_value());
    EXPECT_EQ(OAuth2Client::pendingCount(), 0u);
}

TEST(GCalSyncTest, TheClientSettingsComeFromConfiguration) {
    struct Case {
        const char* yaml;
        bool configured;
    };
    const std::vector<Case> cases = {
        {"gcal_sync:\n  client_id: a\n  client_secret: \"b\"\n", true},
        {"gcal_sync:\n  client_id: a\n  client_secret: 42\n", false},
        {"gcal_sync:\n  client_id: a\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        test::CloudEnvironment env(c.yaml);
        Logger::shared().resetForTesting();
        const auto configuration = GCalSync::configuration();
        EXPECT_EQ(configuration.has_value(), c.configured);
        EXPECT_EQ(test::wasLogged("config", "configuration invalid"), !c.configured);
        if (configuration) {
            // Google's own endpoints unless the deployment names others.
            EXPECT_EQ(configuration->authorizationEndpoint, QUrl("https://accounts.google.com/o/oauth2/v2/auth"));
            EXPECT_EQ(configuration->tokenEndpoint.path(), "/token");
            EXPECT_EQ(configuration->responseType, "code");
        }
    }
}

TEST(GCalSyncTest, CodeChallengeIsTheS256OfTheVerifier) {
    // RFC 7636, appendix B.
    EXPECT_EQ(OAuth2Client::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(OAuth2Client::codeChallenge("too-short"), std::nullopt);
    EXPECT_EQ(OAuth2Client::codeChallenge(std::string(43, ' ')), std::nullopt);
    const auto verifier = OAuth2Client::generateCodeVerifier();
    ASSERT_TRUE(verifier);
    EXPECT_TRUE(OAuth2Client::codeChallenge(*verifier));
    EXPECT_NE(OAuth2Client::generateState(20), OAuth2Client::generateState(20));
}
