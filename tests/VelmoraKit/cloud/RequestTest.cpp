#include <gtest/gtest.h>

#include "support/RecentLog.h"

#include "support/MainQueue.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Config.h"
#include "support/CloudTestSupport.h"

namespace request_test {

using namespace velmora;
using namespace velmora::test;
using Request = Cloud::Request;
using CloudError = Cloud::CloudError;

namespace {

// The whole recent message, key prefix included.
bool logged(std::string_view line) { return wasLogged(std::nullopt, line); }

} // namespace

TEST(CloudErrorTest, DescriptionsAndConnectionGone) {
    const std::pair<CloudError, const char*> texts[] = {
        {CloudError::wrapped("boom"), "CloudError: Wrapped error: boom"},
        {CloudError::httpError(404), "CloudError: HTTP 404"},
        {CloudError::unexpected("x"), "CloudError: Unexpected error: x"},
        {CloudError::serviceGone(), "CloudError: Service Gone"},
        {CloudError::dataNil(), "CloudError: Data Empty"},
        {CloudError::jsonParseFailed(), "CloudError: Could not parse JSON"},
        {CloudError::couldNotPrepare(), "CloudError: Could not prepare request"},
        {CloudError::notAuthenticated(), "CloudError: Not Authenticated"},
        {CloudError::couldNotParseJSON(), "CloudError: Could not parse JSON response"},
        {CloudError::emailAlreadyUsed(), "CloudError: Email already in use"},
        {CloudError::missingRefreshToken(), "CloudError: Missing Refresh Token"},
    };
    for (const auto& [error, text] : texts) EXPECT_EQ(error.description(), text);

    EXPECT_TRUE(CloudError::serviceGone().isServerConnectionGone());
    EXPECT_TRUE(CloudError::wrapped("The Internet connection appears to be offline.").isServerConnectionGone());
    EXPECT_TRUE(CloudError::wrapped("Could not connect to the server: refused").isServerConnectionGone());
    EXPECT_FALSE(CloudError::wrapped("no internet").isServerConnectionGone());
    EXPECT_FALSE(CloudError::httpError(500).isServerConnectionGone());
}

TEST(CloudServiceMethodTest, RawValuesRoundTrip) {
    EXPECT_EQ(cloud::rawValue(Cloud::Service::root), "");
    EXPECT_EQ(cloud::fromRaw<Cloud::Service>("graph"), Cloud::Service::graph);
    EXPECT_EQ(cloud::fromRaw<Cloud::Service>("Graph"), std::nullopt);
    EXPECT_EQ(cloud::fromRaw<Cloud::Method>("PATCH"), Cloud::Method::PATCH);
    EXPECT_EQ(cloud::fromRaw<Cloud::Method>("HEAD"), std::nullopt);
}

TEST(RequestBuildTest, UrlTextFromPathAndQuery) {
    CloudEnvironment env;
    const std::string base = env.backend.baseUrl().toStdString();
    struct Case {
        Request request;
        std::string url;
    } cases[] = {
        {Request(Cloud::Service::user, Cloud::Method::GET, Cloud::Endpoints::thread), base + "/v1/thread"},
        {Request(Cloud::Service::user, Cloud::Method::GET, Cloud::Endpoints::thread, std::nullopt, Cloud::QueryItems{}),
         base + "/v1/thread?"},
        {Request(Cloud::Service::user, Cloud::Method::GET, Cloud::Endpoints::thread, std::nullopt,
                 Cloud::QueryItems{{"a", std::nullopt}, {"b", "x y&z=1#"}}),
         base + "/v1/thread?a&b=x%20y%26z%3D1%23"},
        // A path part keeps "/", "?" and "#" inside its own segment.
        {Request(Cloud::Service::user, Cloud::Method::GET, Cloud::Endpoints::thread).appendPathPart("a/b?c#d e"),
         base + "/v1/thread/a%2Fb%3Fc%23d%20e"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.request.urlText(), c.url);
}

TEST(RequestBuildTest, DotSegmentsAndEmptyPartsAreRefusedBeforeAnythingIsSent) {
    CloudEnvironment env;
    env.auth->signIn();
    for (const char* part : {"", ".", ".."}) {
        auto result = offMain([&] { return Cloud::getMeeting(part).callSync(); });
        ASSERT_FALSE(result.has_value()) << part;
        EXPECT_TRUE(result.error().is<CloudError::Unexpected>()) << result.error().description();
    }
    EXPECT_EQ(env.backend.requests("/v1/meeting").size(), 0u);
    EXPECT_EQ(env.backend.requests("/v1/").size(), 0u);
}

TEST(RequestBuildTest, WithoutActiveStackTheMissingApiTextNamesTheService) {
    CloudEnvironment env("", /*select=*/false);
    auto root = Request(Cloud::Service::root, Cloud::Method::GET, Cloud::Endpoints::ping).urlText();
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().description(), "CloudError: Unexpected error: can't call ; missing api");
    auto user = Cloud::user().urlText();
    EXPECT_EQ(user.error().description(), "CloudError: Unexpected error: can't call user; missing api");
}

TEST(RequestBuildTest, HeadersTokenAndBody) {
    CloudEnvironment env;
    env.auth->signIn("tok");
    auto request = Cloud::uploadBlocklist({"a.com", "b.com"}).makeURLRequest();
    ASSERT_TRUE(request) << request.error().description();
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->header("Content-Type"), "application/json");
    EXPECT_EQ(request->header("Authorization"), "Bearer tok");
    EXPECT_EQ(request->timeoutMs, 60000);
    ASSERT_TRUE(request->body);
    EXPECT_TRUE(request->body->contains('\n')) << "pretty-printed";
    EXPECT_EQ(JSON::parse(*request->body), JSON::parse(R"({"blocklist":["a.com","b.com"]})"));

    // A body that JSON cannot hold fails before anything is sent.
    JSON bad = JSON::makeDictionary({{"x", JSON(std::nan(""))}});
    auto refused = Request(Cloud::Service::user, Cloud::Method::POST, Cloud::Endpoints::users, bad).makeURLRequest();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CloudError::couldNotParseJSON());
}

TEST(RequestBuildTest, MissingTokenIsLoggedExceptForRootAndHello) {
    CloudEnvironment env;
    auto ping = Request(Cloud::Service::root, Cloud::Method::GET, Cloud::Endpoints::ping).makeURLRequest();
    auto hello = Request(Cloud::Service::user, Cloud::Method::POST, Cloud::Endpoints::hello).makeURLRequest();
    ASSERT_TRUE(ping && hello);
    EXPECT_FALSE(ping->header("Authorization"));
    EXPECT_FALSE(logged("can't call GET :/ping without an access_token"));
    EXPECT_FALSE(logged("can't call POST user:/v1/telemetry/hello without an access_token"));
    auto threads = Cloud::getThreads().makeURLRequest();
    ASSERT_TRUE(threads);
    EXPECT_FALSE(threads->header("Authorization"));
    EXPECT_TRUE(logged("can't call GET thread:/v1/thread without an access_token"));
}

TEST(RequestBuildTest, TokenFailureSendsWithoutHeaderAndAHungTokenTimesOut) {
    CloudEnvironment env;
    env.auth->signIn("tok");
    env.auth->failTokens("keychain locked");
    auto withoutToken = Cloud::getThreads().makeURLRequest();
    ASSERT_TRUE(withoutToken);
    EXPECT_FALSE(withoutToken->header("Authorization"));

    env.auth->failTokens(std::nullopt);
    env.auth->hangTokens(true);
    auto hung = offMain([] { return Cloud::getThreads().makeURLRequest(); });
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error().description(), "CloudError: Unexpected error: failed to get access token");
    EXPECT_TRUE(logged("<accessTokenTimedOut> access token timed out"));
}

TEST(RequestBuildTest, TokenIsNeverSentOverPlainHttpToAnotherMachine) {
    CloudEnvironment env("", false);
    env.resources.write("config.yaml", env.configText + "  remote:\n    api: http://192.0.2.10:9\n");
    Config::resetForTesting();
    ASSERT_TRUE(Cloud::shared().configure("remote"));
    env.auth->signIn("tok");
    auto request = Cloud::getThreads().makeURLRequest();
    ASSERT_FALSE(request);
    EXPECT_EQ(request.error(), CloudError::couldNotPrepare());
    // Without a token there is nothing to protect.
    env.auth->setToken(std::nullopt);
    EXPECT_TRUE(Cloud::getThreads().makeURLRequest());
}

TEST(RequestRunTest, AnswersMapToResultsAndErrors) {
    CloudEnvironment env;
    env.auth->signIn();
    struct Case {
        const char* path;
        FakeBackend::Reply reply;
        bool skipParsing;
        std::function<void(const Request::Result&)> check;
    } cases[] = {
        {"/ok", FakeBackend::Reply::json(200, R"({"a":1})"), false,
         [](const Request::Result& r) { ASSERT_TRUE(r); EXPECT_EQ((*r)["a"].intValue(), 1); }},
        {"/list", FakeBackend::Reply::json(201, "[1,2]"), false, [](const Request::Result& r) { ASSERT_TRUE(r); EXPECT_EQ(r->count(), 2u); }},
        {"/empty", FakeBackend::Reply::empty(204), false, [](const Request::Result& r) { EXPECT_EQ(r.error(), CloudError::jsonParseFailed()); }},
        {"/bare", FakeBackend::Reply::json(200, "42"), false, [](const Request::Result& r) { EXPECT_EQ(r.error(), CloudError::jsonParseFailed()); }},
        {"/missing", FakeBackend::Reply::json(404, "{}"), false, [](const Request::Result& r) { EXPECT_EQ(r.error(), CloudError::httpError(404)); }},
        {"/invalid", FakeBackend::Reply::json(422, "{}"), false, [](const Request::Result& r) { EXPECT_EQ(r.error(), CloudError::httpError(422)); }},
        {"/skip", FakeBackend::Reply::json(500, "oops"), true, [](const Request::Result& r) { ASSERT_TRUE(r); EXPECT_TRUE(r->isNull()); }},
        {"/drop", FakeBackend::Reply::dropped(), false, [](const Request::Result& r) {
             ASSERT_FALSE(r);
             EXPECT_TRUE(r.error().is<CloudError::Wrapped>()) << r.error().description();
             EXPECT_TRUE(r.error().isServerConnectionGone()) << r.error().description();
         }},
    };
    for (auto& c : cases) env.backend.on("GET", c.path, c.reply);
    Cloud::shared().serviceAvailable.load()->send(true);
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto result = offMain([&] {
            Request r(Cloud::Service::user, Cloud::Method::GET, Cloud::Endpoints::root);
            r.setPath(c.path);
            if (c.skipParsing) r.skipResponseParsing();
            return r.callSync();
        });
        c.check(result);
    }
    // A dropped connection is a failure of that call, not proof that the backend is gone.
    EXPECT_TRUE(Cloud::isServiceAvailable());
    EXPECT_EQ(env.auth->signOutRequests(), 0);
}

TEST(RequestRunTest, ABodyIsHandedOverUnparsedAfterTheSameChecks) {
    CloudEnvironment env;
    env.auth->signIn();
    Cloud::shared().serviceAvailable.load()->send(true);
    auto body = [](const char* path) {
        return offMain([&] {
            Request r(Cloud::Service::user, Cloud::Method::GET, Cloud::Endpoints::root);
            r.setPath(path);
            Promise<QByteArray, CloudError> promise;
            auto call = r.callAsyncForBody([promise](Request::BodyResult result) { promise.complete(std::move(result)); });
            auto done = velmora::test::awaitFuture(promise.future());
            return done ? *done : Request::BodyResult(std::unexpected(CloudError::unexpected("no answer")));
        });
    };
    env.backend.on("GET", "/text", FakeBackend::Reply::text(200, "<html>not JSON</html>"));
    env.backend.on("GET", "/missing", FakeBackend::Reply::json(404, "{}"));
    env.backend.on("GET", "/gone", FakeBackend::Reply::json(401, "{}"));

    const auto text = body("/text");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QByteArray("<html>not JSON</html>"));
    const auto missing = body("/missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), CloudError::httpError(404));
    // A 401 signs out as for a JSON call.
    const auto gone = body("/gone");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), CloudError::httpError(401));
    // (the sign-out runs on its own queue)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (env.auth->signOutRequests() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(env.auth->signOutRequests(), 1);
}

TEST(RequestRunTest, PublisherDeliversOneAnswerOrOneFailure) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"threads":[1]})"));
    auto ok = velmora::test::awaitFuture(Cloud::getThreads().publisher());
    ASSERT_TRUE(ok && *ok);
    EXPECT_EQ((**ok)["threads"].count(), 1u);

    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(503, "{}"));
    auto failed = velmora::test::awaitFuture(Cloud::getThreads().publisher());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error(), CloudError::httpError(503));

    // A request that cannot be built fails without reaching the backend.
    const auto before = env.backend.requests().size();
    auto refused = velmora::test::awaitFuture(Cloud::getMeeting("..").publisher());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    EXPECT_EQ(env.backend.requests().size(), before);
}

TEST(RequestRunTest, UnauthorizedSignsOutEachTime) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(401, R"({"error":"expired"})"));
    auto first = offMain([] { return Cloud::getThreads().callSync(); });
    EXPECT_EQ(first.error(), CloudError::httpError(401));
    EXPECT_TRUE(env.auth->waitForSignOutRequests(1));
    auto second = offMain([] { return Cloud::getThreads().callSync(); });
    EXPECT_EQ(second.error(), CloudError::httpError(401));
    EXPECT_TRUE(env.auth->waitForSignOutRequests(2));
}

TEST(RequestRunTest, NoHttpResponseInTheClassifierMarksTheServiceGone) {
    CloudEnvironment env;
    env.auth->signIn();
    ASSERT_TRUE(Cloud::isServiceAvailable());
    EXPECT_EQ(Cloud::statusCode(std::nullopt), std::nullopt);
    EXPECT_FALSE(Cloud::isServiceAvailable());
    EXPECT_TRUE(logged("<http_none> "));
    EXPECT_TRUE(logged("service GONE"));
}

TEST(RequestRunTest, TaskResultOrder) {
    CloudEnvironment env;
    cloud::TransferResult ok;
    ok.status = 200;
    ok.hasData = true;
    EXPECT_EQ(Cloud::taskResult(ok), QByteArray());
    cloud::TransferResult noData;
    noData.status = 200;
    EXPECT_EQ(Cloud::taskResult(noData).error(), CloudError::dataNil());
    cloud::TransferResult failedBody = ok;
    failedBody.error = "reset";
    EXPECT_EQ(Cloud::taskResult(failedBody).error(), CloudError::wrapped("reset"));
    cloud::TransferResult notFound = failedBody;
    notFound.status = 404;
    EXPECT_EQ(Cloud::taskResult(notFound).error(), CloudError::httpError(404));
    cloud::TransferResult none;
    none.error = "refused";
    EXPECT_EQ(Cloud::taskResult(none).error(), CloudError::serviceGone());
}

TEST(RequestRunTest, SyncCallsAreRefusedOnTheMainThread) {
    CloudEnvironment env;
    auto result = Cloud::getThreads().callSync();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<CloudError::Unexpected>());
    EXPECT_EQ(env.backend.requestCount(), 0u);
}

TEST(RequestRunTest, CancelledCallsNeverCompleteUncancellableOnesDo) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, "{}").after(300));
    std::atomic<int> cancelledCompletions{0};
    {
        auto call = Cloud::getThreads().callAsync([&](auto) { ++cancelledCompletions; });
        call.cancel();
    }
    { auto dropped = Cloud::getThreads().callAsync([&](auto) { ++cancelledCompletions; }); }
    std::promise<Request::Result> done;
    Cloud::getThreads().callAsyncUncancellable([&](Request::Result r) { done.set_value(std::move(r)); });
    auto result = done.get_future().get();
    EXPECT_TRUE(result);
    // Give any stray completion of the cancelled calls time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(cancelledCompletions.load(), 0);
}

TEST(RequestRunTest, TimeOutEndsAsyncQuietlyAndFailsSync) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, "{}").after(5000));
    std::atomic<int> completions{0};
    auto call = Cloud::getThreads().setTimeout(0.3).callAsync([&](auto) { ++completions; });
    auto sync = offMain([] { return Cloud::getThreads().setTimeout(0.3).callSync(); });
    ASSERT_FALSE(sync);
    EXPECT_EQ(sync.error().description(), "CloudError: Unexpected error: request timed out");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(completions.load(), 0);
}

TEST(RetryTest, PollsWithFractionalIntervalThenRunsTheActionOnce) {
    DispatchQueue queue("RetryTest");
    std::atomic<int> checks{0};
    std::promise<void> done;
    std::atomic<int> actions{0};
    const auto start = std::chrono::steady_clock::now();
    cloud::Retry::function(queue, 0.05, [&] { return ++checks < 4; }, [&] {
        ++actions;
        done.set_value();
    });
    done.get_future().wait();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(checks.load(), 4);
    EXPECT_EQ(actions.load(), 1);
    // A fractional interval is kept (with a floor), not rounded down to a busy loop.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4 * 95));
}

}  // namespace request_test
