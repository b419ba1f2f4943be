#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "VelmoraKit/cloud/Network.h"
#include "support/FakeBackend.h"
#include "support/TempDir.h"

using namespace velmora::cloud;
using velmora::test::FakeBackend;

namespace {

// Counts finished transfers; the test thread waits for them.
struct Finished {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<TransferResult> results;

    std::function<void(TransferResult)> callback() {
        return [this](TransferResult r) {
            std::lock_guard guard(lock);
            results.push_back(std::move(r));
            changed.notify_all();
        };
    }
    bool waitFor(std::size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return results.size() >= count; });
    }
};

Transfer transferTo(const QString& url, SessionKind session, Finished& finished) {
    Transfer t;
    t.request.url = QUrl(url);
    t.session = session;
    if (session == SessionKind::upload) {
        t.request.method = "POST";
        t.request.body = QByteArray("payload");
    }
    t.onFinished = finished.callback();
    return t;
}

// A bare HTTP/1.1 server on 127.0.0.1 that answers each request with the
// bytes `answer` gives, all in one write, and ends the connection `closeAfter`
// later: the order in which the client sees body and end is the test's.
class RawServer {
public:
    RawServer(std::function<std::string(const std::string& head)> answer, std::chrono::milliseconds closeAfter)
        : answer_(std::move(answer)), closeAfter_(closeAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

private:
    void serve() {
        for (;;) {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            const std::string head = readRequest(c);
            const std::string reply = answer_(head);
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(closeAfter_);
            ::close(c);
        }
    }
    // The request's head; its body is read and dropped.
    static std::string readRequest(int c) {
        std::string data;
        char buffer[4096];
        std::size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            const auto n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) return data;
            data.append(buffer, std::size_t(n));
        }
        const auto field = data.find("Content-Length: ");
        const std::size_t body = field == std::string::npos || field > end ? 0 : std::stoul(data.substr(field + 16));
        while (data.size() < end + 4 + body) {
            const auto n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, std::size_t(n));
        }
        return data.substr(0, end);
    }

    std::function<std::string(const std::string&)> answer_;
    std::chrono::milliseconds closeAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

std::string answerOf(const std::string& body, std::size_t announced, const std::string& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(announced) + "\r\n" + extra +
           "\r\n" + body;
}

} // namespace

TEST(NetworkTest, EachPurposeKeepsItsLimitOfTransfersPerHost) {
    const struct {
        SessionKind session;
        QByteArray method;
        int limit;
    } cases[] = {
        {SessionKind::json, "GET", 6},
        {SessionKind::background, "GET", 4},
        {SessionKind::upload, "POST", 4},
        {SessionKind::download, "GET", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        FakeBackend backend;
        backend.on(c.method, "/slow", FakeBackend::Reply::text(200, "ok").after(200));
        Finished finished;
        const std::size_t count = static_cast<std::size_t>(c.limit) * 2 + 2;
        std::vector<std::shared_ptr<TransferHandle>> handles;
        for (std::size_t i = 0; i < count; ++i) {
            handles.push_back(Network::shared().start(transferTo(backend.baseUrl() + "/slow", c.session, finished)));
        }
        ASSERT_TRUE(finished.waitFor(count));
        for (const auto& r : finished.results) EXPECT_EQ(r.status, 200);
        EXPECT_LE(backend.mostAnswersPending(), c.limit);
        EXPECT_GE(backend.mostAnswersPending(), 1);
        EXPECT_EQ(backend.requestCount(), count);
    }
}

TEST(NetworkTest, FailuresAndTimeOutsFreeTheirPlace) {
    const struct {
        const char* name;
        FakeBackend::Reply reply;
        int timeoutMs;
    } cases[] = {
        {"dropped", FakeBackend::Reply::dropped().after(100), 60000},
        {"server error", FakeBackend::Reply::json(500, "{}").after(100), 60000},
        // The server still owes the timed-out answers, so only completion is told here.
        {"timed out", FakeBackend::Reply::text(200, "late").after(30000), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        backend.on("POST", "/up", c.reply);
        Finished finished;
        for (int i = 0; i < 10; ++i) {
            Transfer t = transferTo(backend.baseUrl() + "/up", SessionKind::upload, finished);
            t.request.timeoutMs = c.timeoutMs;
            Network::shared().start(std::move(t));
        }
        ASSERT_TRUE(finished.waitFor(10));
        EXPECT_GE(backend.requestCount(), 10u); // Qt may resend once on a dropped kept-alive connection
        if (c.timeoutMs > 1000) {
            EXPECT_LE(backend.mostAnswersPending(), 4);
        }
    }
}

TEST(NetworkTest, WaitingTransfersStartInOrderAndOtherHostsAreNotHeldUp) {
    FakeBackend busy;
    FakeBackend other;
    // Answers that never come within the test: the slots stay taken until cancelled.
    busy.on("POST", "/up", FakeBackend::Reply::json(200, "{}").after(60000));
    other.on("POST", "/up", FakeBackend::Reply::json(200, "{}"));
    Finished finished;
    std::vector<std::shared_ptr<TransferHandle>> inFlight;
    for (int i = 0; i < 4; ++i) {
        inFlight.push_back(Network::shared().start(transferTo(busy.baseUrl() + "/up?n=" + QString::number(i), SessionKind::upload, finished)));
    }
    ASSERT_TRUE(busy.waitForRequests(4));
    auto fifth = Network::shared().start(transferTo(busy.baseUrl() + "/up?n=4", SessionKind::upload, finished));
    auto sixth = Network::shared().start(transferTo(busy.baseUrl() + "/up?n=5", SessionKind::upload, finished));
    auto seventh = Network::shared().start(transferTo(busy.baseUrl() + "/up?n=6", SessionKind::upload, finished));

    // Another origin has slots of its own, and JSON calls to the busy one are not counted with uploads.
    Network::shared().start(transferTo(other.baseUrl() + "/up", SessionKind::upload, finished));
    Network::shared().start(transferTo(busy.baseUrl() + "/ping", SessionKind::json, finished));
    ASSERT_TRUE(finished.waitFor(2));
    for (const auto& r : finished.results) EXPECT_EQ(r.status, 200);
    EXPECT_EQ(busy.requests("/up").size(), 4u);

    // A cancelled waiting transfer never starts; a freed slot goes to the oldest waiting.
    sixth->cancel();
    inFlight[0]->cancel();
    ASSERT_TRUE(busy.waitForRequests(6));
    EXPECT_EQ(busy.requests("/up").at(4).query.queryItemValue("n"), "4");
    inFlight[1]->cancel();
    ASSERT_TRUE(busy.waitForRequests(7));
    EXPECT_EQ(busy.requests("/up").at(5).query.queryItemValue("n"), "6");

    for (auto& h : inFlight) h->cancel();
    fifth->cancel();
    seventh->cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(busy.requests("/up").size(), 6u);
}

TEST(NetworkTest, EachKindsFirstTransferGetsThroughEvenWhenStartedOnTheNetworkThread) {
    // Managers are made by the first transfer of their kind; here the
    // download and upload are started from completions, on the network thread.
    FakeBackend backend;
    backend.on("GET", "/json", FakeBackend::Reply::text(200, "a"));
    backend.on("GET", "/file", FakeBackend::Reply::text(200, "b"));
    backend.on("POST", "/up", FakeBackend::Reply::text(201, "c"));
    Finished finished;
    const QString base = backend.baseUrl();
    auto first = transferTo(base + "/json", SessionKind::json, finished);
    first.onFinished = [&, done = finished.callback()](TransferResult r) {
        EXPECT_TRUE(Network::isNetworkThread());
        auto second = transferTo(base + "/file", SessionKind::download, finished);
        second.onFinished = [&, done](TransferResult r) {
            Network::shared().start(transferTo(base + "/up", SessionKind::upload, finished));
            done(std::move(r));
        };
        Network::shared().start(std::move(second));
        done(std::move(r));
    };
    Network::shared().start(std::move(first));
    ASSERT_TRUE(finished.waitFor(3));
    std::lock_guard guard(finished.lock);
    ASSERT_EQ(finished.results.size(), 3u);
    EXPECT_EQ(finished.results[0].data, "a");
    EXPECT_EQ(finished.results[1].data, "b");
    EXPECT_EQ(finished.results[2].status, 201);
}

// An answer whose connection ends before the length it announced is a broken
// transfer, whichever way the connection ends: never a whole answer that
// merely fails to parse.
TEST(NetworkTest, AnAnswerEndingBeforeItsAnnouncedLengthIsATransportFailure) {
    const struct {
        const char* name;
        SessionKind session;
        std::function<void(FakeBackend&)> serve;
    } cases[] = {
        {"closed in good order halfway", SessionKind::upload,
         [](FakeBackend& b) {
             b.on("POST", "/up", FakeBackend::Reply::events({R"({"ids": ["a", )"}).header("Content-Type", "application/json").announcing(400));
         }},
        {"closed in good order halfway, read in pieces", SessionKind::json,
         [](FakeBackend& b) {
             b.on("GET", "/up", FakeBackend::Reply::events({R"({"ids": )", R"(["a", )"}, 20).header("Content-Type", "application/json").announcing(400));
         }},
        {"closed in good order a while after the last piece", SessionKind::upload,
         [](FakeBackend& b) {
             b.on("POST", "/up", FakeBackend::Reply::events({R"({"ids": ["a", )", ""}, 300).header("Content-Type", "application/json").announcing(400));
         }},
        {"broken off halfway", SessionKind::upload, [](FakeBackend& b) { b.setFault(FakeBackend::Fault::cutMidBody); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        c.serve(backend);
        Finished finished;
        Network::shared().start(transferTo(backend.baseUrl() + "/up", c.session, finished));
        ASSERT_TRUE(finished.waitFor(1));
        std::lock_guard guard(finished.lock);
        ASSERT_TRUE(finished.results[0].error.has_value()) << "taken as a whole answer: " << finished.results[0].data.toStdString();
        EXPECT_NE(finished.results[0].error->find("Could not connect"), std::string::npos) << *finished.results[0].error;
    }
    {
        // The whole cut answer waits unread while the network thread is busy,
        // so the body and the end of the connection are read together.
        FakeBackend backend;
        backend.on("GET", "/quick", FakeBackend::Reply::text(200, "q"));
        backend.on("POST", "/up", FakeBackend::Reply::events({R"({"ids": ["a", )"}).header("Content-Type", "application/json").announcing(400).after(150));
        Finished finished;
        Network::shared().start(transferTo(backend.baseUrl() + "/up", SessionKind::upload, finished));
        auto busy = transferTo(backend.baseUrl() + "/quick", SessionKind::json, finished);
        busy.onFinished = [](TransferResult) { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
        Network::shared().start(std::move(busy));
        ASSERT_TRUE(finished.waitFor(1));
        std::lock_guard guard(finished.lock);
        ASSERT_TRUE(finished.results[0].error.has_value()) << "read together: taken as a whole answer: " << finished.results[0].data.toStdString();
    }
    // A whole answer, and one without a length that ends with its connection, are not failures.
    FakeBackend backend;
    backend.on("POST", "/whole", FakeBackend::Reply::json(200, R"({"ids": ["a"]})"));
    backend.on("POST", "/unannounced", FakeBackend::Reply::events({R"({"ids": ["a"]})"}).header("Content-Type", "application/json"));
    Finished finished;
    Network::shared().start(transferTo(backend.baseUrl() + "/whole", SessionKind::upload, finished));
    Network::shared().start(transferTo(backend.baseUrl() + "/unannounced", SessionKind::upload, finished));
    ASSERT_TRUE(finished.waitFor(2));
    std::lock_guard guard(finished.lock);
    for (const auto& r : finished.results) {
        EXPECT_FALSE(r.error.has_value()) << *r.error;
        EXPECT_EQ(r.data, R"({"ids": ["a"]})");
    }
}


// The body and the end of the connection a moment apart, on a connection the
// answer did not say it would close: Qt then finishes some of these replies as
// whole (about one in five here), so every one is checked over many.
TEST(NetworkTest, AnAnswerBrokenOffAMomentAfterItsHalfBodyIsATransportFailureEveryTime) {
    const std::string half = R"({"ids": ["0b6a3f2e-5d1c-4e8a-9f7b-2c4d6e8a0b1c", )";
    RawServer server([&](const std::string&) { return answerOf(half, half.size() * 2); }, std::chrono::milliseconds(5));
    std::vector<std::string> wholes;
    for (int i = 0; i < 40; ++i) {
        Finished finished;
        Network::shared().start(transferTo(server.baseUrl() + "/up", SessionKind::upload, finished));
        ASSERT_TRUE(finished.waitFor(1));
        std::lock_guard guard(finished.lock);
        const auto& r = finished.results[0];
        if (!r.error) {
            wholes.push_back(r.data.toStdString());
            continue;
        }
        // Told as the broken connection it is, so callers retry it.
        EXPECT_NE(r.error->find("Could not connect to the server: Connection closed"), std::string::npos) << *r.error;
    }
    EXPECT_TRUE(wholes.empty()) << wholes.size() << " of 40 taken as whole answers, e.g. " << wholes.front();
}

// Answers whose body rightly differs from what a length seems to promise.
TEST(NetworkTest, WholeAnswersEndedByTheirConnectionAreNotTakenForBrokenOnes) {
    const QByteArray deflated = qCompress(QByteArray("{}")).mid(4); // zlib stream, longer than the 2 bytes it decodes to
    const struct {
        const char* name;
        std::string answer;
        QByteArray data;
    } cases[] = {
        {"whole body", answerOf(R"({"ids": ["a"]})", 14), R"({"ids": ["a"]})"},
        {"decoded by Qt, the length counting the encoded bytes",
         answerOf(deflated.toStdString(), std::size_t(deflated.size()), "Content-Encoding: deflate\r\n"), "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; ++i) {
            // A server each time: a request sent on the connection as it ends is another matter.
            RawServer server([&](const std::string&) { return c.answer; }, std::chrono::milliseconds(5));
            Finished finished;
            Transfer t = transferTo(server.baseUrl() + "/x", SessionKind::json, finished);
            Network::shared().start(std::move(t));
            ASSERT_TRUE(finished.waitFor(1));
            std::lock_guard guard(finished.lock);
            const auto& r = finished.results[0];
            EXPECT_FALSE(r.error.has_value()) << *r.error;
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.data, c.data);
        }
    }
}

// A file sent with a request lives as long as Qt may read it for the request's
// reply: Qt may still ask for it after the reply has finished (an answer
// broken off, one refused, one whole), until the reply is destroyed. Reading a
// freed file shows only now and then, so many uploads go.
TEST(NetworkTest, AFileSentIsReadSafelyUntilItsReplyIsGoneHoweverTheAnswerEnds) {
    using Fault = FakeBackend::Fault;
    velmora::test::TempDir folder;
    const auto file = folder.write("shot.jpg", "jpeg");
    FakeBackend backend;
    backend.on("POST", "/blob", FakeBackend::Reply::json(200, R"({"id": "b1"})"));
    const Fault faults[] = {Fault::cutMidBody, Fault::unavailable, Fault::none};
    for (int i = 0; i < 300; ++i) {
        const Fault fault = faults[i % 3];
        backend.setFault(fault);
        Finished finished;
        Transfer t;
        t.request.url = QUrl(backend.baseUrl() + "/blob");
        t.request.method = "POST";
        t.request.setHeader("Content-Length", "4");
        t.session = SessionKind::upload;
        t.uploadFile = QString::fromStdString(file.string());
        t.onFinished = finished.callback();
        Network::shared().start(std::move(t));
        ASSERT_TRUE(finished.waitFor(1)) << "upload " << i;
        std::lock_guard guard(finished.lock);
        const auto& r = finished.results[0];
        if (fault == Fault::cutMidBody) {
            EXPECT_TRUE(r.error) << "upload " << i;
        } else {
            EXPECT_FALSE(r.error) << "upload " << i << ": " << *r.error;
            EXPECT_EQ(r.status, fault == Fault::none ? 200 : 503) << "upload " << i;
        }
    }
}
