#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/EventSource.h"
#include "support/CloudTestSupport.h"
#include "support/MainQueue.h"
#include "support/StreamedReplies.h"

using namespace velmora;
using namespace velmora::cloud;
using namespace velmora::test;

namespace {

std::vector<WebsocketsEvent> cut(const std::vector<std::string>& pieces, std::size_t* left = nullptr) {
    EventStreamParser parser;
    std::vector<WebsocketsEvent> out;
    for (const auto& p : pieces) {
        parser.append(p, [&](std::string_view text) {
            if (!text.empty() && text.front() == ':') return;
            out.push_back(WebsocketsEvent::parse(text));
        });
    }
    if (left) *left = parser.buffered();
    return out;
}

struct Seen {
    std::vector<std::string> calls;
    std::optional<int> status;
    std::optional<bool> reconnect;
    std::optional<std::string> error;
    bool completed = false;
};

std::shared_ptr<EventSource> watch(const QString& url, Seen& seen, const std::string& listenTo, qint64 maxAnswerBytes = 0) {
    URLRequest request;
    request.url = QUrl(url);
    request.maxAnswerBytes = maxAnswerBytes;
    auto source = EventSource::make(request);
    source->onOpen([&seen] { seen.calls.push_back("open"); });
    source->onMessage([&seen](auto id, auto event, auto data) {
        seen.calls.push_back("message " + id.value_or("?") + " " + event.value_or("?") + " " + data.value_or("?"));
    });
    source->addEventListener(listenTo, [&seen](auto id, auto event, auto data) {
        seen.calls.push_back("listener " + id.value_or("?") + " " + event.value_or("?") + " " + data.value_or("?"));
    });
    source->onComplete([&seen](auto status, auto reconnect, auto error) {
        seen.status = status;
        seen.reconnect = reconnect;
        seen.error = error;
        seen.completed = true;
    });
    return source;
}

} // namespace

TEST(EventStreamParserTest, FieldsOfOneEvent) {
    const struct {
        std::string text;
        WebsocketsEvent event;
    } cases[] = {
        {"event: ask\ndata: a\ndata: b", {"", "ask", "a\nb", ""}},
        {"id: 7\nevent: message\ndata: hi", {"7", "message", "hi", ""}},
        {"data:", {"", "", "", ""}},
        {"data", {"", "", "", ""}},
        {"data::x", {"", "", ":x", ""}},
        {"data: \t x \xC2\xA0", {"", "", "x", ""}},
        {"event: a\nevent", {"", "", "", ""}},
        {"event: a\nevent: b", {"", "a\nb", "", ""}},
        {"id: 1\nid: 2", {"1\n2", "", "", ""}},
        {"::data: y", {"", "", "y", ""}},
        {"data: a\r\ndata: b", {"", "", "a\nb", ""}},
        {"retry: 5000\nfoo: bar", {"", "", "", "5000"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WebsocketsEvent::parse(c.text), c.event) << c.text;

    EXPECT_EQ((WebsocketsEvent{"", "", "", " 5000 "}.retryTime()), 5000);
    EXPECT_EQ((WebsocketsEvent{"", "", "", "-2"}.retryTime()), -2);
    for (const char* bad : {"", "5s", "1.5", "99999999999999999999"}) {
        EXPECT_EQ((WebsocketsEvent{"", "", "", bad}.retryTime()), std::nullopt) << bad;
    }
}

TEST(EventStreamParserTest, CutsAtBlankLinesWhateverTheChunks) {
    std::size_t left = 0;
    auto events = cut({"data: a\n", "\ndata: b\n\ndat", "a: c"}, &left);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].data, "a");
    EXPECT_EQ(events[1].data, "b");
    EXPECT_EQ(left, 7u); // "data: c" waits for its blank line

    // CR LF CR LF is looked for first, so one text holds both lines.
    events = cut({"data: a\n\ndata: b\r\n\r\n"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, "a\nb");

    // Comment blocks go whole; what of a text is not UTF-8 comes as U+FFFD,
    // the rest as sent.
    events = cut({": hello\ndata: hidden\n\n", "data: caf\xC3\n\n", "data: \xA9t\xFF\r\r", "data: ok\n\n"});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data, "caf\xEF\xBF\xBD");
    EXPECT_EQ(events[1].data, "\xEF\xBF\xBDt\xEF\xBF\xBD");
    EXPECT_EQ(events[2].data, "ok");

    // Byte by byte gives the same events.
    const std::string stream = "id: 1\r\nevent: x\r\ndata: {\"a\":1}\r\n\r\nevent: y\ndata: 2\n\n";
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(cut(bytes), cut({stream}));
}

TEST(EventStreamParserTest, AnUnfinishedEventCannotGrowWithoutBound) {
    EventStreamParser parser(1024);
    EXPECT_TRUE(parser.append(std::string(1000, 'x'), [](std::string_view) {}));
    EXPECT_FALSE(parser.append(std::string(100, 'x'), [](std::string_view) {}));
    EXPECT_EQ(parser.buffered(), 0u);
}

TEST(EventSourceTest, DeliversEventsOnTheMainQueueInOrder) {
    FakeBackend backend;
    backend.on("GET", "/events",
               FakeBackend::Reply::events({"retry: 5000\n\n", "id: 7\nevent: message\ndata: hi\n\n", "event: ask\nda",
                                           "ta: a\ndata: b\n\n", "data: orphan\n\n", ": comment\n\n"},
                                          20));
    Seen seen;
    auto source = watch(backend.baseUrl() + "/events", seen, "message");
    source->addEventListener("ask", [&seen](auto id, auto event, auto data) {
        seen.calls.push_back("ask [" + id.value_or("?") + "] " + event.value_or("?") + " " + data.value_or("?"));
    });
    EXPECT_EQ(source->readyState(), EventSourceState::closed);
    source->connect();
    ASSERT_TRUE(drainMainQueue([&] { return seen.completed; }));
    const std::vector<std::string> expected{"open", "message 7 message hi", "listener 7 message hi", "ask [] ask a\nb"};
    EXPECT_EQ(seen.calls, expected);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.reconnect, false);
    EXPECT_EQ(seen.error, std::nullopt);
    EXPECT_EQ(source->lastEventId(), "");
    EXPECT_EQ(source->retryTime(), 3000);
    const auto sent = backend.requests("/events").at(0);
    EXPECT_EQ(sent.header("Accept"), "text/event-stream");
    EXPECT_EQ(sent.header("Cache-Control"), "no-cache");
    EXPECT_EQ(source->events().size(), 2u);
}

TEST(EventSourceTest, CompletionReportsStatusHintAndTransportErrors) {
    FakeBackend backend;
    backend.on("GET", "/nocontent", FakeBackend::Reply::empty(204));
    backend.on("GET", "/denied", FakeBackend::Reply::json(401, "{\"error\":\"x\"}\n\n"));
    backend.on("GET", "/drop", FakeBackend::Reply::dropped());
    const struct {
        const char* path;
        std::optional<int> status;
        std::optional<bool> reconnect;
        bool error;
    } cases[] = {{"/nocontent", 204, true, false}, {"/denied", 401, false, false}, {"/drop", std::nullopt, std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Seen seen;
        auto source = watch(backend.baseUrl() + c.path, seen, "message");
        source->connect();
        ASSERT_TRUE(drainMainQueue([&] { return seen.completed; }));
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.reconnect, c.reconnect);
        EXPECT_EQ(seen.error.has_value(), c.error);
        for (const auto& call : seen.calls) EXPECT_TRUE(call == "open") << call;
    }
}

TEST(EventSourceTest, DisconnectAndDroppingCloseTheConnection) {
    FakeBackend backend;
    auto held = FakeBackend::Reply::events({"data: one\n\n", "data: two\n\n"}, 200);
    held.keepOpen = true;
    backend.on("GET", "/held", held);
    // A sender that keeps the socket busy: the close must still reach it. Its
    // events are of an answer's size: a flood of tiny ones may rightly end
    // at the backlog before the test disconnects.
    backend.on("GET", "/flood", repeated("data: " + QByteArray(200, 'o') + "\n\n", -1));
    for (const char* path : {"/held", "/flood"}) {
        SCOPED_TRACE(path);
        {
            Seen seen;
            auto source = watch(backend.baseUrl() + path, seen, "");
            source->connect();
            ASSERT_TRUE(drainMainQueue([&] { return !seen.calls.empty() && seen.calls.back().starts_with("listener"); }));
            source->disconnect();
            EXPECT_EQ(source->readyState(), EventSourceState::closed);
            const auto calls = seen.calls.size();
            EXPECT_TRUE(backend.waitForStreamsClosed());
            drainMainQueue({}, std::chrono::milliseconds(500));
            EXPECT_EQ(seen.calls.size(), calls) << "nothing after disconnect";
            EXPECT_FALSE(seen.completed);
        }
        {
            Seen seen;
            auto source = watch(backend.baseUrl() + path, seen, "");
            source->connect();
            ASSERT_TRUE(drainMainQueue([&] { return seen.calls.size() >= 2; }));
            ASSERT_EQ(backend.openStreams(), 1);
            source.reset();
            EXPECT_TRUE(backend.waitForStreamsClosed());
        }
    }
}

TEST(EventSourceTest, ASenderIsReadOnlyAsFastAsItsEventsAreParsed) {
    // While the network thread is busy elsewhere, a stream that keeps its
    // socket full is left unread beyond a bounded read-ahead (Qt's buffer and
    // the sockets'), not drained into memory; a stop then closes it at once.
    // Asked with a body (as an answer is), Qt starts the request later than
    // one without: the bound must reach it all the same.
    const struct {
        const char* method;
        std::optional<QByteArray> body;
    } cases[] = {{"GET", std::nullopt}, {"PATCH", QByteArray(R"({"question": "Q"})")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        FakeBackend backend;
        backend.on(c.method, "/flood", repeated("event: answer\ndata: " + QByteArray(200, 'x') + "\n\n", -1));
        backend.on("GET", "/other", FakeBackend::Reply::json(200, "{}"));
        std::size_t got = 0;
        Seen seen;
        auto source = watch(backend.baseUrl() + "/flood", seen, "");
        URLRequest request;
        request.url = QUrl(backend.baseUrl() + "/flood");
        request.method = c.method;
        request.body = c.body;
        source->setRequest(request);
        source->addEventListener("answer", [&](auto, auto, auto) { ++got; });
        source->connect();
        ASSERT_TRUE(drainMainQueue([&] { return got > 0; }));

        // Another transfer's callback holds the network thread.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> holding{false};
        Transfer hold;
        hold.request.url = QUrl(backend.baseUrl() + "/other");
        hold.onData = [&holding, released](const QByteArray&) {
            holding = true;
            released.wait();
        };
        hold.onFinished = [](TransferResult) {};
        auto handle = Network::shared().start(std::move(hold));
        ASSERT_TRUE(drainMainQueue([&] { return holding.load(); }));
        const qint64 before = backend.streamedBytes();
        // Given three seconds, a reader without a bound takes far more.
        drainMainQueue([&] { return backend.streamedBytes() - before >= qint64(96) << 20; }, std::chrono::seconds(3));
        EXPECT_LT(backend.streamedBytes() - before, qint64(64) << 20);
        release.set_value();
        source->disconnect();
        EXPECT_TRUE(backend.waitForStreamsClosed());
    }
}

TEST(EventSourceTest, AStreamPastItsBacklogOrItsSizeEndsAtItsBound) {
    FakeBackend backend;
    // Events of a few bytes that carry no field still cost memory while they
    // wait for the main thread (held here); they end the stream once they
    // fill the backlog, however small each is.
    backend.on("GET", "/tiny", repeated("x\n\n", -1));
    backend.on("GET", "/long", repeated("data: " + QByteArray(1000, 'y') + "\n\n", 100));
    // A sender without end that keeps the socket busy: the cut must close it.
    backend.on("GET", "/endless", repeated("data: " + QByteArray(1000, 'z') + "\n\n", -1));
    const struct {
        const char* path;
        qint64 maxAnswerBytes;
    } cases[] = {{"/tiny", 0}, {"/long", 10'000}, {"/endless", 10'000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Seen seen;
        auto source = watch(backend.baseUrl() + c.path, seen, "", c.maxAnswerBytes);
        source->connect();
        EXPECT_TRUE(backend.waitForStreamsClosed());
        ASSERT_TRUE(drainMainQueue([&] { return seen.completed; }));
        EXPECT_EQ(seen.error, std::string(EventSource::overflowError));
    }
}

TEST(StreamedRequestTest, EventsBecomeJsonAndTheEndDisconnects) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("PATCH", "/v1/thread/t1/message",
                   FakeBackend::Reply::events({"event: group_thread_response\ndata: {\"text\":\"Hel\"}\n\n",
                                               "event: group_thread_response\ndata: not json\n\n",
                                               "event: message\ndata: {\"ignored\":true}\n\n",
                                               "event: group_thread_response\ndata: {\"text\":\"lo\"}\n\n"},
                                              10));
    std::vector<std::string> texts, errors;
    int completions = 0;
    bool opened = false;
    auto request = Cloud::postMessageThread("t1", "hi?", {}, true);
    auto source = request.stream(
        Cloud::StreamType::threads, [&](JSON value) { texts.push_back(value["text"].stringValue()); }, [&] { ++completions; },
        [&] { opened = true; }, [&](std::string e) { errors.push_back(e); });
    ASSERT_TRUE(source);
    ASSERT_TRUE(drainMainQueue([&] { return completions > 0; }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(texts, (std::vector<std::string>{"Hel", "lo"}));
    EXPECT_EQ(errors, std::vector<std::string>{"CloudError: Could not parse JSON response"});
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(source->readyState(), EventSourceState::closed);
    const auto sent = env.backend.requests("/v1/thread/t1/message").at(0);
    EXPECT_EQ(sent.queryItems(), (std::vector<std::pair<QString, std::optional<QString>>>{{"stream", QString("true")}}));
    EXPECT_EQ(sent.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(JSON::parse(sent.body)["question"].stringValue(), "hi?");
}

TEST(StreamedRequestTest, AConnectionThatBreaksMidStreamReachesOnErrorNotOnComplete) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("PATCH", "/v1/thread/t1/message",
                   FakeBackend::Reply::events({"event: group_thread_response\ndata: {\"text\":\"Hel\"}\n\n"}, 10).droppedAtEnd());
    std::vector<std::string> texts, errors;
    int completions = 0;
    auto source = Cloud::postMessageThread("t1", "hi?", {}, false).stream(
        Cloud::StreamType::threads, [&](JSON value) { texts.push_back(value["text"].stringValue()); }, [&] { ++completions; }, {},
        [&](std::string e) { errors.push_back(e); });
    ASSERT_TRUE(drainMainQueue([&] { return !errors.empty() || completions > 0; }));
    EXPECT_EQ(texts, std::vector<std::string>{"Hel"});
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(source->readyState(), EventSourceState::closed);
}

TEST(StreamedRequestTest, ServerErrorsAndBuildFailuresReachOnError) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("POST", "/v1/zidozeriv/op", FakeBackend::Reply::json(500, "{}"));
    std::vector<std::string> errors;
    auto source = Cloud::zidozeriv("op", JSON::parse("{}")).stream(
        Cloud::StreamType::zidozeriv, [](JSON) {}, [] { FAIL() << "not complete"; }, {}, [&](std::string e) { errors.push_back(e); });
    ASSERT_TRUE(drainMainQueue([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0], "CloudError: Unexpected error: The event zidozeriv is completed with an error");
    // Such an end leaves the source to its owner; the other two ends disconnect it.
    EXPECT_EQ(source->readyState(), EventSourceState::open);
    source->disconnect();
    EXPECT_EQ(source->readyState(), EventSourceState::closed);

    errors.clear();
    auto refused = Cloud::zidozeriv("..", JSON::parse("{}")).stream(
        Cloud::StreamType::zidozeriv, [](JSON) {}, [] {}, {}, [&](std::string e) { errors.push_back(e); });
    EXPECT_FALSE(refused);
    ASSERT_EQ(errors.size(), 1u);
}

TEST(StreamedRequestTest, AuthorizationStaysWithItsOrigin) {
    CloudEnvironment env;
    FakeBackend elsewhere;
    env.auth->signIn("secret");
    elsewhere.on("POST", "/v1/zidozeriv/a", FakeBackend::Reply::events({"event: zidozeriv\ndata: {}\n\n"}));
    env.backend.on("POST", "/v1/zidozeriv/a", FakeBackend::Reply::events({"event: zidozeriv\ndata: {}\n\n"}));
    env.backend.on("POST", "/v1/zidozeriv/away",
                   FakeBackend::Reply::redirect(307, elsewhere.baseUrl() + "/v1/zidozeriv/a?stream=true"));
    env.backend.on("POST", "/v1/zidozeriv/home", FakeBackend::Reply::redirect(307, "/v1/zidozeriv/a?stream=true"));
    for (const char* op : {"away", "home"}) {
        int done = 0;
        auto source = Cloud::zidozeriv(op, JSON::parse("{}")).stream(
            Cloud::StreamType::zidozeriv, [](JSON) {}, [&] { ++done; }, {}, [&](std::string e) { ADD_FAILURE() << e; ++done; });
        ASSERT_TRUE(drainMainQueue([&] { return done > 0; })) << op;
    }
    const auto away = elsewhere.requests("/v1/zidozeriv/a").at(0);
    EXPECT_FALSE(away.hasHeader("Authorization"));
    EXPECT_EQ(away.header("Accept"), "text/event-stream");
    EXPECT_EQ(env.backend.requests("/v1/zidozeriv/a").at(0).header("Authorization"), "Bearer secret");
}
