// The local authentication-callback server: what a callback hands over, what
// it logs, where the browser goes; and name initials.
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "Velmora/signin/AuthServer.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Logger.h"
#include "support/CloudTestSupport.h"
#include "support/FakeGoogle.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;

namespace {

using Items = AuthServer::QueryItems;
const QString kCalendar = "https://www.googleapis.com/auth/calendar.readonly";
const QString kEmail = "https://www.googleapis.com/auth/userinfo.email";

struct Handled {
    std::optional<QUrl> handedOver;
    QUrl redirect;
};

Handled handle(const Items& query, std::optional<std::string> provider) {
    Handled out;
    const auto result = AuthServer::handleCallback(query, provider, [&](const QUrl& url) { out.handedOver = url; });
    const auto* redirect = std::get_if<ApiServer::ApiResult::Redirect>(&result.value());
    if (redirect) out.redirect = redirect->url;
    return out;
}

bool loggedWithKey(const std::string& key) {
    for (const auto& m : Log::recentMessages()) {
        if (m.rfind("<" + key + ">", 0) == 0) return true;
    }
    return false;
}

bool anyLineContains(const std::string& text) { return test::loggedContaining(text); }

} // namespace

TEST(AuthServerTest, CallbacksAreHandedOverWithTheirProviderAndTheBrowserGoesToTheBarePage) {
    struct Case {
        const char* name;
        Items query;
        std::optional<std::string> provider;
        QString handedQuery;        // of the "/authorized" URL handed over
        std::vector<std::string> errorKeys;
    };
    const std::vector<Case> cases = {
        {"granted", {{"code", "4/abc"}, {"state", "S1"}, {"scope", kEmail + " " + kCalendar}}, "gcal",
         "code=4/abc&state=S1&scope=" + kEmail + " " + kCalendar + "&provider=gcal", {}},
        {"no email scope", {{"code", "4/abc"}, {"state", "S1"}, {"scope", kCalendar}}, "gcal",
         "code=4/abc&state=S1&scope=" + kCalendar + "&provider=gcal", {"oauthErrorFailedValidation"}},
        {"no query", {}, "gcal", "provider=gcal", {"scopeNotPresent", "oauthErrorFailedValidation"}},
        {"two scopes: the first counts", {{"scope", kCalendar}, {"scope", kCalendar + " " + kEmail}}, "gcal",
         "scope=" + kCalendar + "&scope=" + kCalendar + " " + kEmail + "&provider=gcal", {"oauthErrorFailedValidation"}},
        {"plain callback", {{"code", "c"}, {"state", "s"}}, std::nullopt, "code=c&state=s&provider", {}},
        {"refused", {{"error", "access_denied"}, {"state", "S1"}}, std::nullopt, "error=access_denied&state=S1&provider",
         {"authError"}},
        {"other provider", {{"code", "c"}}, "dropbox", "code=c&provider=dropbox",
         {"unexpectedProviderdropbox", "oauthErrorFailedValidation"}},
    };
    for (const auto& c : cases) {
        Logger::shared().resetForTesting();
        const Handled h = handle(c.query, c.provider);
        ASSERT_TRUE(h.handedOver) << c.name;
        EXPECT_EQ(h.handedOver->host(), "app.velmora.app") << c.name;
        EXPECT_EQ(h.handedOver->path(), "/authorized") << c.name;
        EXPECT_EQ(h.handedOver->query(QUrl::PrettyDecoded).toStdString(), c.handedQuery.toStdString()) << c.name;
        EXPECT_EQ(h.redirect, QUrl("https://app.velmora.app/authorized")) << c.name; // never the callback's query
        for (const auto& key : c.errorKeys) EXPECT_TRUE(loggedWithKey(key)) << c.name << " " << key;
        if (c.errorKeys.empty()) {
            EXPECT_EQ(Log::recentMessages().size(), 0u) << c.name;
        }
    }
    // Only the first error is logged; the message is its value.
    Logger::shared().resetForTesting();
    handle({{"error", "access_denied"}, {"error", "server_error"}}, std::nullopt);
    EXPECT_TRUE(test::wasLogged("authError", "access_denied"));
    EXPECT_FALSE(anyLineContains("server_error"));
}

TEST(AuthServerTest, NoCodeOrStateReachesTheLog) {
    Logger::shared().resetForTesting();
    handle({{"code", "4/secret-code"}, {"state", "secret-state"}}, "gcal"); // no scope: the parameters are logged
    EXPECT_TRUE(test::wasLogged("scopeNotPresent", "scope not present in gcal query params: [code, state]"));
    EXPECT_FALSE(anyLineContains("secret-code"));
    EXPECT_FALSE(anyLineContains("secret-state"));
}

TEST(AuthServerTest, TheServerAnswersBrowsersWithARedirectAndRefusesWebPages) {
    auto server = AuthServer::makeForTesting();
    ASSERT_TRUE(server->start());
    const QUrl callback(QString("http://127.0.0.1:%1/gcal/oauth-callback?code=c&state=s&scope=%2")
                            .arg(server->port())
                            .arg(QString(QUrl::toPercentEncoding(kCalendar + " " + kEmail))));
    const auto hops = test::offMain([&] { return test::visit(callback); });
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].status, 301);
    EXPECT_EQ(hops[0].location, QUrl("https://app.velmora.app/authorized"));
    const auto plain = test::offMain(
        [&] { return test::visit(QUrl(QString("http://127.0.0.1:%1/oauth-callback").arg(server->port()))); });
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].status, 301);

    // A web page's request (it carries an Origin) never reaches the handler.
    const auto status = test::offMain([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        socket.waitForConnected(10000);
        socket.write("GET /gcal/oauth-callback?code=c&state=s HTTP/1.1\r\nHost: 127.0.0.1:" +
                     QByteArray::number(server->port()) + "\r\nOrigin: https://evil.example\r\nConnection: close\r\n\r\n");
        socket.waitForBytesWritten(10000);
        QByteArray all;
        while (!all.contains("\r\n") && socket.waitForReadyRead(10000)) all += socket.readAll();
        return all.split(' ').value(1).toInt();
    });
    EXPECT_EQ(status, 403);
}

TEST(AuthServerTest, InitialsTakeTheFirstLettersOfTheFirstWords) {
    struct Case {
        QString name;
        QString initials;
    };
    const std::vector<Case> cases = {
        {"Ada Lovelace", "AL"},
        {"mary ann smith", "MA"},
        {"1st Place", "P"},
        {"  bob  ", "B"},
        {"", ""},
        {QString::fromUtf8("E\u0301mile Zola"), QString::fromUtf8("E\u0301")}, // a decomposed É fills both places
        {QString::fromUtf8("\u00E9mile zola"), QString::fromUtf8("\u00C9Z")},
        {"#1 fan club", "FC"},
    };
    for (const auto& c : cases) EXPECT_EQ(initials(c.name), c.initials) << c.name.toStdString();
}

TEST(AuthServerTest, AFloodOfForgedErrorsAddsAFewShortLinesToTheLog) {
    Logger::shared().resetForTesting();
    Logger::shared().keepEveryMessageForTesting();
    const QString forged = "x\n2099-01-01 00:00:00 FATAL forged " + QString(8 * 1024, u'A');
    for (int i = 0; i < 2000; ++i) handle({{"error", forged}, {"state", "S1"}}, std::nullopt);
    std::size_t lines = 0;
    std::size_t bytes = 0;
    for (const auto& m : test::loggedMessages()) {
        if (m.rfind("<authError>", 0) != 0) continue;
        ++lines;
        bytes += m.size();
        EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        EXPECT_NE(m.find("x\\n2099-01-01"), std::string::npos) << m;
    }
    EXPECT_GT(lines, 0u);
    EXPECT_LE(lines, 20u);
    EXPECT_LT(bytes, 20u * 400);
}
