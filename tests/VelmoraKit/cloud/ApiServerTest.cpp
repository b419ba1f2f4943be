#include <gtest/gtest.h>

#include "support/RecentLog.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <QElapsedTimer>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "VelmoraKit/cloud/ApiServer.h"
#include "VelmoraKit/core/Log.h"
#include "support/MainQueue.h"
#include "support/RawWebSocket.h"

using namespace velmora;
using ApiResult = ApiServer::ApiResult;
using namespace std::chrono_literals;

namespace {

// The whole recent message, key prefix included.
bool logged(std::string_view line) { return velmora::test::wasLogged(std::nullopt, line); }

class TestServer : public ApiServer {
public:
    explicit TestServer(std::uint16_t port = 0) : ApiServer(port, "test") {}

    std::atomic<int> calls{0};
    JSON lastInput;
    std::mutex lock;
    std::atomic<int> connected{0};
    std::atomic<int> disconnected{0};

protected:
    void registerPaths() override {
        auto json = [this](ApiResult result) {
            return [this, result](const JSON& input) {
                ++calls;
                std::lock_guard guard(lock);
                lastInput = input;
                return result;
            };
        };
        registerJson(HttpMethod::POST, "/echo", [this](const JSON& input) {
            ++calls;
            std::lock_guard guard(lock);
            lastInput = input;
            return ApiResult::success(input);
        });
        registerJson(HttpMethod::POST, "/accept", json(ApiResult::accepted()));
        registerJson(HttpMethod::POST, "/redirect", json(ApiResult::redirect(QUrl("https://example.com/done?x=1"))));
        registerJson(HttpMethod::POST, "/unauth", json(ApiResult::failure(cloud::CloudError::notAuthenticated())));
        registerJson(HttpMethod::POST, "/fail", json(ApiResult::failure(cloud::CloudError::httpError(500))));
        registerJson(HttpMethod::POST, "/code", json(ApiResult::failure_code_and_message("bad_input", "The input was bad")));
        registerRequestHandler(HttpMethod::GET, "/raw", [](const Request& r) {
            return ApiResult::success(JSON::makeDictionary({{"query", JSON(r.url.query().toStdString())}}));
        });
        createWebSocket("/ws", [this](QObject* s) {
            ++connected;
            sendText(s, "hello");
        }, [this](QObject*) { ++disconnected; });
    }
};

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-case names
    QByteArray body;
};

// A raw HTTP/1.1 exchange, so that Host and Origin can be anything.
Answer exchange(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body,
                std::vector<std::pair<QByteArray, QByteArray>> headers, quint16* localPort = nullptr) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000)) return {};
    if (localPort) *localPort = socket.localPort();
    QByteArray request = method + " " + path + " HTTP/1.1\r\nConnection: close\r\n";
    for (const auto& [n, v] : headers) request += n + ": " + v + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    socket.waitForBytesWritten(10000);
    // The server may keep the connection open despite "Connection: close", so
    // stop as soon as the head and the announced body have arrived.
    const auto complete = [](const QByteArray& data) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = data.left(end).toLower();
        const qsizetype at = head.indexOf("\ncontent-length:");
        if (at < 0) return false;
        const qsizetype lineEnd = head.indexOf('\n', at + 1);
        const qsizetype length = head.mid(at + 16, lineEnd < 0 ? -1 : lineEnd - at - 16).trimmed().toLongLong();
        return data.size() - (end + 4) >= length;
    };
    QByteArray all;
    while (!complete(all) && socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    all += socket.readAll();
    Answer a;
    const qsizetype split = all.indexOf("\r\n\r\n");
    if (split < 0) return a;
    const auto lines = all.left(split).split('\n');
    a.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) a.headers[line.left(colon).toLower().toStdString()] = line.mid(colon + 1).trimmed().toStdString();
    }
    a.body = all.mid(split + 4);
    return a;
}

QByteArray hostOf(quint16 port) { return "127.0.0.1:" + QByteArray::number(port); }

} // namespace

TEST(ApiServerTest, RegisteredPortsAndUrls) {
    EXPECT_EQ(ApiServer::registeredPort(42650), ApiServer::RegisteredPort::Tolvane);
    EXPECT_EQ(ApiServer::registeredPort(42651), ApiServer::RegisteredPort::Auth);
    EXPECT_EQ(ApiServer::registeredPort(42652), std::nullopt);
    EXPECT_EQ(ApiServer::getURL(ApiServer::RegisteredPort::Auth, "/oauth-callback"), QUrl("http://127.0.0.1:42651/oauth-callback"));
    EXPECT_EQ(ApiServer::getURL(ApiServer::RegisteredPort::Auth), QUrl("http://127.0.0.1:42651"));
    EXPECT_EQ(ApiServer::getURL(ApiServer::RegisteredPort::Tolvane, "oauth"), std::nullopt);
}

TEST(ApiServerTest, RoutesTurnResultsIntoAnswers) {
    TestServer server;
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    EXPECT_TRUE(logged("test: listening on 127.0.0.1:" + std::to_string(port)));
    const auto host = std::vector<std::pair<QByteArray, QByteArray>>{{"Host", hostOf(port)}};

    quint16 clientPort = 0;
    auto echo = exchange(port, "POST", "/echo", R"({"a":1})", host, &clientPort);
    EXPECT_EQ(echo.status, 200);
    EXPECT_EQ(echo.headers["content-type"], "application/json");
    EXPECT_EQ(JSON::parse(echo.body), JSON::makeDictionary({{"remotePort", JSON(static_cast<int>(clientPort))}, {"a", JSON(1)}}));

    // A body cannot name another client's port.
    auto own = exchange(port, "POST", "/echo", R"({"remotePort":7})", host, &clientPort);
    EXPECT_EQ(JSON::parse(own.body)["remotePort"].intValue(), clientPort);
    auto array = exchange(port, "POST", "/echo", "[1,2]", host);
    EXPECT_EQ(JSON::parse(array.body), JSON::parse("[1,2]"));

    const struct {
        const char* path;
        int status;
        const char* body; // JSON, or nullptr for none
    } cases[] = {
        {"/accept", 202, nullptr},
        {"/unauth", 401, nullptr},
        {"/fail", 400, R"({"error":"CloudError: HTTP 500"})"},
        {"/code", 400, R"({"error":"bad_input","errorCode":"The input was bad"})"},
        {"/nowhere", 404, nullptr},
    };
    for (const auto& c : cases) {
        auto a = exchange(port, "POST", c.path, "{}", host);
        EXPECT_EQ(a.status, c.status) << c.path;
        if (c.body) {
            EXPECT_EQ(JSON::parse(a.body), JSON::parse(c.body)) << c.path;
        } else {
            EXPECT_TRUE(a.body.isEmpty()) << c.path;
        }
    }
    EXPECT_TRUE(logged("<cloudError> test /fail failed: CloudError: HTTP 500"));
    EXPECT_TRUE(logged("<The input was bad> test /code failed: bad_input"));

    auto moved = exchange(port, "POST", "/redirect", "{}", host);
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.headers["location"], "https://example.com/done?x=1");

    auto raw = exchange(port, "GET", "/raw?code=abc", "", host);
    EXPECT_EQ(JSON::parse(raw.body)["query"].stringValue(), "code=abc");
    // A route answers its own method only.
    EXPECT_EQ(exchange(port, "GET", "/echo", "", host).status, 404);
}

// The servers speak plain HTTP on the loopback, and often no request comes:
// Qt's TLS library (megabytes resident) stays unloaded until one is let in,
// and that first request is answered like any other.
TEST(ApiServerTest, NoTlsLibraryIsLoadedBeforeTheFirstRequestWhichIsAnsweredAsUsual) {
    const auto tlsLoaded = [] {
        void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
        if (crypto) ::dlclose(crypto);
        return crypto != nullptr;
    };
    if (tlsLoaded()) GTEST_SKIP() << "an earlier test in this process loaded the TLS library";
    TestServer server;
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    // A refused request is answered by the gate alone.
    EXPECT_EQ(exchange(port, "POST", "/echo", R"({"a":1})", {{"Host", "example.com"}}).status, 403);
    EXPECT_FALSE(tlsLoaded());
    const auto host = std::vector<std::pair<QByteArray, QByteArray>>{{"Host", hostOf(port)}};
    const Answer echoed = exchange(port, "POST", "/echo", R"({"a":1})", host);
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(JSON::parse(echoed.body)["a"].intValue(), 1);
    EXPECT_EQ(JSON::parse(exchange(port, "GET", "/raw?x=2", "", host).body)["query"].stringValue(), "x=2");
}

TEST(ApiServerTest, UnreadableBodiesNeverReachTheHandler) {
    TestServer server;
    ASSERT_TRUE(server.start());
    const auto host = std::vector<std::pair<QByteArray, QByteArray>>{{"Host", hostOf(server.port())}};
    for (const QByteArray& body : {QByteArray(), QByteArray("not json"), QByteArray("42")}) {
        auto a = exchange(server.port(), "POST", "/echo", body, host);
        EXPECT_EQ(a.status, 400) << body.toStdString();
        EXPECT_TRUE(a.body.isEmpty());
    }
    EXPECT_EQ(server.calls.load(), 0);
    EXPECT_TRUE(logged("test /echo: could not parse data for /echo"));
}

TEST(ApiServerTest, TheGateRefusesForeignHostsWebOriginsAndLargeBodies) {
    TestServer server;
    server.setMaxBodySize(1024);
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QByteArray host = hostOf(port);
    const struct {
        const char* name;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int status;
    } cases[] = {
        {"no host", {}, "{}", 403},
        {"rebound name", {{"Host", "attacker.example:" + QByteArray::number(port)}}, "{}", 403},
        {"other port", {{"Host", "127.0.0.1:1"}}, "{}", 403},
        {"web page", {{"Host", host}, {"Origin", "https://attacker.example"}}, "{}", 403},
        {"plain web page", {{"Host", host}, {"Origin", "http://127.0.0.1:8080"}}, "{}", 403},
        {"sandboxed page", {{"Host", host}, {"Origin", "null"}}, "{}", 403},
        {"too large", {{"Host", host}}, "[" + QByteArray(2000, '1') + "]", 413},
        {"repeated host", {{"Host", host}, {"Host", host}}, "{}", 400},
        {"repeated origin", {{"Host", host}, {"Origin", "chrome-extension://a"}, {"Origin", "https://attacker.example"}}, "{}", 400},
        {"extension", {{"Host", host}, {"Origin", "chrome-extension://abcdefgh"}}, "{}", 200},
        {"firefox extension", {{"Host", "localhost:" + QByteArray::number(port)}, {"Origin", "moz-extension://x"}}, "{}", 200},
        {"local client", {{"Host", host}}, "{}", 200},
    };
    for (const auto& c : cases) EXPECT_EQ(exchange(port, "POST", "/echo", c.body, c.headers).status, c.status) << c.name;
    EXPECT_EQ(server.calls.load(), 3);
}

TEST(ApiServerTest, WebSocketsConnectFromLocalClientsOnly) {
    TestServer server;
    ASSERT_TRUE(server.start());
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port()));
    {
        QWebSocket client;
        QString received;
        QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& m) { received = m; });
        client.open(url);
        ASSERT_TRUE(test::drainMainQueue([&] { return received == "hello"; }));
        EXPECT_EQ(server.connected.load(), 1);
        client.close();
        ASSERT_TRUE(test::drainMainQueue([&] { return server.disconnected.load() == 1; }));
    }
    {
        QWebSocket client(QStringLiteral("https://attacker.example"));
        bool closed = false;
        QObject::connect(&client, &QWebSocket::disconnected, [&] { closed = true; });
        client.open(url);
        ASSERT_TRUE(test::drainMainQueue([&] { return closed; }));
        EXPECT_EQ(server.connected.load(), 1);
    }
}

TEST(ApiServerTest, APortInUseFailsToStart) {
    TestServer first;
    ASSERT_TRUE(first.start());
    TestServer second(first.port());
    EXPECT_FALSE(second.start());
    bool found = false;
    for (const auto& m : test::loggedMessages()) found |= m.starts_with("test: error booting listener: ");
    EXPECT_TRUE(found);
}

namespace {

// Sends `bytes` and waits for whatever the server answers; "" when it says
// nothing within the time.
QByteArray answerTo(quint16 port, const QByteArray& bytes, std::chrono::milliseconds wait = 5000ms) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (!all.contains("\r\n\r\n") && clock.elapsed() < wait.count()) {
        if (socket.waitForReadyRead(50)) all += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState) break;
    }
    return all + socket.readAll();
}

int statusOf(const QByteArray& answer) { return answer.split(' ').value(1).toInt(); }

} // namespace

// The head is judged before the body is read: a refused request is answered
// while its client has sent only a few bytes of what it announced.
TEST(ApiServerTest, RequestsAreJudgedBeforeTheirBodiesAreRead) {
    TestServer server;
    server.setMaxBodySize(1024);
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QByteArray host = "Host: " + hostOf(port) + "\r\n";
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"announced length over the cap", "POST /echo HTTP/1.1\r\n" + host + "Content-Length: 419430400\r\n\r\n[1,", 413},
        {"foreign host, large body", "POST /echo HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 419430400\r\n\r\n[1,", 403},
        {"web origin, large body", "POST /echo HTTP/1.1\r\n" + host + "Origin: https://evil.example\r\nContent-Length: 419430400\r\n\r\n[", 403},
        {"chunked past the cap", "POST /echo HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n400\r\n" + QByteArray(1024, '1') +
                                     "\r\n10\r\n" + QByteArray(16, '1') + "\r\n", 413},
        {"not HTTP", "HELLO THERE\r\n\r\n", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(statusOf(answerTo(port, c.request)), c.status) << c.name;
    EXPECT_EQ(server.calls.load(), 0);

    // A chunked body within the cap is read whole and handed on.
    const QByteArray chunked = "POST /echo HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n";
    const QByteArray answer = answerTo(port, chunked);
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_TRUE(answer.endsWith("[1,2]")) << answer.toStdString();
    EXPECT_EQ(server.calls.load(), 1);
}

// Clients holding half-sent requests are pushed out by newer connections and
// cut off when they dawdle, while a normal client keeps being answered.
TEST(ApiServerTest, HalfSentRequestsCannotCrowdOutOtherClients) {
    TestServer server;
    server.setConnectionLimits({.headerTimeout = 30s, .idleTimeout = 30s, .maxWaitingConnections = 8});
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const auto host = std::vector<std::pair<QByteArray, QByteArray>>{{"Host", hostOf(port)}};

    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 40; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s->waitForConnected(5000));
        s->write("POST /echo HTTP/1.1\r\nHost: 127.0.0.1");
        s->flush();
        stalled.push_back(std::move(s));
        if (i % 10 == 9) {
            EXPECT_EQ(exchange(port, "POST", "/echo", "{}", host).status, 200) << i;
        }
    }
    const auto open = [&] {
        return std::count_if(stalled.begin(), stalled.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    // Only the newest few are still waiting; the rest were pushed out.
    EXPECT_TRUE(test::drainMainQueue([&] { return open() <= 8; }, 10s)) << open();
    EXPECT_EQ(server.calls.load(), 4);

    // With short time-outs, silent clients are cut off: before their headers
    // are in, and in the middle of a body.
    server.setConnectionLimits({.headerTimeout = 200ms, .idleTimeout = 200ms, .maxWaitingConnections = 8});
    stalled.clear();
    for (const QByteArray& partial : {QByteArray("POST /echo HTTP/1.1\r\nHo"), QByteArray(),
                                      "POST /echo HTTP/1.1\r\nHost: " + hostOf(port) + "\r\nContent-Length: 10\r\n\r\n[1,"}) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s->waitForConnected(5000));
        s->write(partial);
        s->flush();
        stalled.push_back(std::move(s));
    }
    EXPECT_TRUE(test::drainMainQueue([&] { return open() == 0; }, 10s)) << open();
    EXPECT_EQ(exchange(port, "POST", "/echo", "{}", host).status, 200);
    EXPECT_EQ(server.calls.load(), 5);
}

namespace {

// Sends `chunk` again and again (after `start`) until the server closes or
// ends the session, or `most` bytes went out; answers how many did.
std::size_t sendUntilClosed(test::RawWebSocket& ws, const std::string& start, const std::string& chunk, std::size_t most) {
    std::size_t sent = 0;
    if (!ws.sendBytes(start)) return sent;
    sent += start.size();
    while (sent < most && !ws.closeCode() && !ws.ended()) {
        if (!ws.sendBytes(chunk)) break;
        sent += chunk.size();
        ws.poll(5); // the answer is read as it comes, before the server ends the connection
    }
    for (int i = 0; i < 100 && !ws.closeCode() && !ws.ended(); ++i) ws.poll(50);
    return sent;
}

} // namespace

TEST(ApiServerTest, WebSocketFramesAndMessagesOverTheCapCloseTheSessionAsTooBig) {
    TestServer server;
    ASSERT_TRUE(server.start());
    using WS = test::RawWebSocket;
    const std::string fragment(32 * 1024, 'x');
    const struct {
        const char* name;
        std::string start;
        std::string chunk;
    } cases[] = {
        {"one frame announcing 1 GiB", WS::frameHead(WS::binary, 1ull << 30, true), std::string(64 * 1024, 'x')},
        {"a 1 GiB message in fragments", WS::frameHead(WS::binary, fragment.size(), false) + fragment,
         WS::frameHead(WS::continuation, fragment.size(), false) + fragment},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WS ws(server.port(), "/ws", std::nullopt);
        ASSERT_TRUE(ws.open());
        const std::size_t sent = sendUntilClosed(ws, c.start, c.chunk, 64u << 20);
        EXPECT_EQ(ws.closeCode(), 1009) << "sent " << sent; // "message too big"
        EXPECT_LT(sent, 16u << 20);
    }
    // Messages as large as the cap still pass.
    WS ws(server.port(), "/ws", std::nullopt);
    ASSERT_TRUE(ws.open());
    ASSERT_TRUE(ws.sendFrame(WS::binary, std::string(ApiServer::maxWebSocketFrame, 'y')));
    ws.poll(200);
    EXPECT_FALSE(ws.closeCode());
}

TEST(ApiServerTest, AWebSocketClientThatNeverReadsItsPongsIsCutOff) {
    TestServer server;
    ASSERT_TRUE(server.start());
    test::RawWebSocket ws(server.port(), "/ws", std::nullopt);
    ASSERT_TRUE(ws.open());
    ws.stopReading();
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += test::RawWebSocket::frameHead(test::RawWebSocket::ping, 125, true) + std::string(125, 'p');
    int bursts = 0;
    while (bursts < 3000 && ws.sendBytes(burst)) ++bursts;
    EXPECT_TRUE(ws.ended());
    EXPECT_LT(bursts, 3000);
    EXPECT_TRUE(test::drainMainQueue([&] { return server.disconnected.load() == 1; }, 10s));
}

TEST(ApiServerTest, WebSocketSessionsAreBoundedAndSilentOnesTimedOut) {
    TestServer server;
    server.setConnectionLimits({.maxWebSocketSessions = 8, .webSocketIdleTimeout = 2s});
    ASSERT_TRUE(server.start());
    const auto open = [&] { return server.connected.load() - server.disconnected.load(); };
    // Silent clients: they never answer a ping.
    std::vector<std::unique_ptr<test::RawWebSocket>> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(std::make_unique<test::RawWebSocket>(server.port(), "/ws", std::nullopt));
        ASSERT_TRUE(silent.back()->open()) << i;
    }
    ASSERT_TRUE(test::drainMainQueue([&] { return server.connected.load() == 20 && open() == 8; }, 10s)) << open();
    // A client that answers pings outlasts them all.
    QWebSocket live;
    bool closed = false;
    QObject::connect(&live, &QWebSocket::disconnected, [&] { closed = true; });
    live.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port())));
    ASSERT_TRUE(test::drainMainQueue([&] { return server.connected.load() == 21; }, 10s));
    EXPECT_LE(open(), 8);
    ASSERT_TRUE(test::drainMainQueue([&] { return open() == 1; }, 20s)) << open();
    // One more silent client, opened after the live one: timed out while the live one stays.
    test::RawWebSocket late(server.port(), "/ws", std::nullopt);
    ASSERT_TRUE(late.open());
    ASSERT_TRUE(test::drainMainQueue([&] { return server.connected.load() == 22; }, 10s));
    ASSERT_TRUE(test::drainMainQueue([&] { return server.disconnected.load() == 21; }, 20s));
    EXPECT_FALSE(closed);
    EXPECT_EQ(live.state(), QAbstractSocket::ConnectedState);
    late.poll(1000);
    EXPECT_EQ(late.closeCode(), 1001); // "going away"
}

TEST(ApiServerTest, WaitingRequestsAreBoundedInBytesAndBareConnectsArePushedOutFirst) {
    TestServer server;
    server.setConnectionLimits({.headerTimeout = 30s, .idleTimeout = 30s, .maxWaitingConnections = 8, .maxWaitingBytes = 1 << 20});
    ASSERT_TRUE(server.start());
    const quint16 port = server.port();
    const QByteArray head = "POST /echo HTTP/1.1\r\nHost: " + hostOf(port) + "\r\nContent-Type: application/json\r\n";
    const auto halfSent = [&](int bodySize, int sentSize) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(s->waitForConnected(5000));
        s->write(head + "Content-Length: " + QByteArray::number(bodySize) + "\r\n\r\n[" + QByteArray(sentSize - 1, ' '));
        s->waitForBytesWritten(5000);
        return s;
    };
    // Two requests under way hold 600 KiB each: whichever is read second passes the budget and is refused.
    std::unique_ptr<QTcpSocket> both[2] = {halfSent(700 * 1024, 600 * 1024), halfSent(700 * 1024, 600 * 1024)};
    QByteArray answers[2];
    ASSERT_TRUE(test::drainMainQueue([&] {
        for (int i = 0; i < 2; ++i) {
            both[i]->waitForReadyRead(5);
            answers[i] += both[i]->readAll(); // also what came before the end
        }
        return answers[0].contains("\r\n\r\n") || answers[1].contains("\r\n\r\n");
    }, 10s));
    const int refused = answers[0].isEmpty() ? 1 : 0;
    EXPECT_TRUE(answers[refused].startsWith("HTTP/1.1 503")) << answers[refused].toStdString();
    EXPECT_TRUE(answers[1 - refused].isEmpty());
    auto& first = both[1 - refused];

    // A flood of bare connects pushes out its own kind, not the request under way.
    std::vector<std::unique_ptr<QTcpSocket>> bare;
    for (int i = 0; i < 40; ++i) {
        bare.push_back(std::make_unique<QTcpSocket>());
        bare.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(bare.back()->waitForConnected(5000));
    }
    const auto openBare = [&] {
        return std::count_if(bare.begin(), bare.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    EXPECT_TRUE(test::drainMainQueue([&] { return openBare() <= 7; }, 10s)) << openBare();
    first->write(QByteArray(100 * 1024 - 1, ' ') + "]");
    first->waitForBytesWritten(5000);
    QByteArray done;
    ASSERT_TRUE(test::drainMainQueue([&] {
        first->waitForReadyRead(10);
        done += first->readAll();
        return done.contains("\r\n\r\n");
    }, 10s));
    EXPECT_TRUE(done.startsWith("HTTP/1.1 200")) << done.left(200).toStdString();
}
