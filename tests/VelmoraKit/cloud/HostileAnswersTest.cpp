// Answers that are too large, too deep, endless or dripping, from a real
// server on 127.0.0.1: each ends in a clear failure, within bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/system/System.h"
#include "support/CloudTestSupport.h"
#include "support/RecentLog.h"

namespace hostile_answers_test {

using namespace velmora;
using namespace velmora::test;
using CloudError = Cloud::CloudError;
using cloud::AnswerKind;
using cloud::TransferLimits;

namespace {

constexpr qint64 KiB = 1024;

// Limits of a few kilobytes, so a refusal shows without gigabytes.
TransferLimits smallLimits() {
    TransferLimits l;
    l.json = 64 * KiB;
    l.threadList = 256 * KiB;
    l.threadDetails = 128 * KiB;
    l.memoryPage = 128 * KiB;
    l.meeting = 32 * KiB;
    l.blob = 1024 * KiB;
    l.screenshot = 256 * KiB;
    l.transcript = 128 * KiB;
    l.summary = 64 * KiB;
    l.notes = 64 * KiB;
    l.meetingAudio = 2048 * KiB;
    l.file = 1024 * KiB;
    return l;
}

// A JSON object of exactly `size` bytes.
QByteArray objectOfSize(qsizetype size) {
    const QByteArray head = R"({"threads":[],"pad":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

bool refusedAsTooLarge(const CloudError& error, qint64 limit) {
    const auto* wrapped = error.get<CloudError::Wrapped>();
    return wrapped && wrapped->error.find("is larger than the " + std::to_string(limit) + " bytes allowed") != std::string::npos;
}

bool endedByDeadline(const CloudError& error) {
    const auto* wrapped = error.get<CloudError::Wrapped>();
    return wrapped && wrapped->error.find("had no complete answer within") != std::string::npos;
}

// Files of the temp folder made for blob `id`: its own name or "<id>-XXXXXX".
std::vector<std::string> filesFor(const std::string& id) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(*System::tmpDirectory())) {
        const std::string name = entry.path().filename().string();
        if (name == id || name.starts_with(id + "-")) out.push_back(name);
    }
    return out;
}

// Results of asynchronous calls, waited for by the test thread.
struct Results {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Cloud::Result> results;

    Cloud::Request::Completion completion() {
        return [this](Cloud::Result r) {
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

Cloud::DownloadRequest::Result download(Cloud::DownloadRequest request) {
    std::promise<Cloud::DownloadRequest::Result> done;
    request.callAsync([&](auto r) { done.set_value(std::move(r)); });
    return done.get_future().get();
}

} // namespace

TEST(AnswerSizeTest, AnswersPastTheLimitOfTheirKindAreRefusedWithAClearError) {
    CloudEnvironment env;
    env.auth->signIn();
    const TransferLimits limits = smallLimits();
    ScopedTransferLimits scoped(limits);
    const struct {
        const char* name;
        FakeBackend::Reply reply;
        bool threadList; // else one meeting's record
        bool refused;
    } cases[] = {
        {"a list just at its limit", FakeBackend::Reply::json(200, objectOfSize(limits.threadList)), true, false},
        {"a list one byte over", FakeBackend::Reply::json(200, objectOfSize(limits.threadList + 1)), true, true},
        {"a list that announces a gigabyte", FakeBackend::Reply::endlessBody(R"({"threads":[)", "{}, ").announcing(1LL << 30), true, true},
        {"a list without end or length", FakeBackend::Reply::endlessBody(R"({"threads":[)", QByteArray(4096, ' ')), true, true},
        // The same answer fits a list but not a meeting's record.
        {"a record past its own smaller limit", FakeBackend::Reply::json(200, objectOfSize(limits.meeting + 1)), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.backend.on("GET", "/v1/thread", c.reply);
        env.backend.on("GET", "/v1/meeting/m1", c.reply);
        auto answer = offMain([&] { return c.threadList ? Cloud::getThreads().callSync() : Cloud::getMeeting("m1").callSync(); });
        if (!c.refused) {
            EXPECT_TRUE(answer) << answer.error().description();
            continue;
        }
        ASSERT_FALSE(answer);
        EXPECT_TRUE(refusedAsTooLarge(answer.error(), c.threadList ? limits.threadList : limits.meeting)) << answer.error().description();
        EXPECT_TRUE(loggedContaining("<answerTooLarge> the answer to GET /v1/"));
        // The client hung up rather than read on.
        EXPECT_TRUE(env.backend.waitForStreamsClosed());

    }
    // A refusal is the answer's fault, not the backend's being gone.
    EXPECT_TRUE(Cloud::isServiceAvailable());
}

TEST(AnswerSizeTest, AnswersNestedTooDeepFailToParse) {
    CloudEnvironment env;
    env.auth->signIn();
    for (const int depth : {2000, 100000}) {
        SCOPED_TRACE(depth);
        env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, QByteArray(depth, '[') + QByteArray(depth, ']')));
        auto answer = offMain([] { return Cloud::getThreads().callSync(); });
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), CloudError::jsonParseFailed());
    }
}

TEST(AnswerSizeTest, OnlyTheItemsAPageAskedForAreRead) {
    CloudEnvironment env;
    env.auth->signIn();
    auto page = [](int items) {
        QByteArray text = R"({"took": 7, "hits": {"items": [)";
        for (int i = 0; i < items; ++i) text += (i ? "," : "") + QByteArray(R"({"item": {"data": {"id": "i)") + QByteArray::number(i) + R"("}}})";
        return text + R"(], "search_until": [1.5, 2.5]}})";
    };
    const struct {
        int held;
        int kept;
    } cases[] = {{300, 50}, {50, 50}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        env.backend.on("GET", "/v1/brief/memory", FakeBackend::Reply::json(200, page(c.held)));
        auto answer = offMain([] {
            return Cloud::memory("q", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 50).callSync();
        });
        ASSERT_TRUE(answer) << answer.error().description();
        const JSON items = (*answer)["hits"]["items"];
        ASSERT_EQ(items.elementCount(), static_cast<std::size_t>(c.kept));
        EXPECT_EQ(items[c.kept - 1]["item"]["data"]["id"].stringValue(), "i" + std::to_string(c.kept - 1));
        EXPECT_EQ((*answer)["hits"]["search_until"][1].doubleValue(), 2.5);
        EXPECT_EQ((*answer)["took"].intValue(), 7);
    }
    EXPECT_TRUE(loggedContaining("<pageLargerThanAsked> the answer to /v1/brief/memory held 300 items; 50 were asked for and read"));
}

TEST(DeadlineTest, ADrippingAnswerEndsAtItsDeadlineAndFreesItsConnection) {
    CloudEnvironment env;
    env.auth->signIn();
    TransferLimits limits = smallLimits();
    // About a second for any call: the drips never leave a connection idle.
    limits.deadlineBase = 1.0;
    limits.jsonBytesPerSecond = 1e12;
    ScopedTransferLimits scoped(limits);
    env.backend.on("GET", "/v1/meeting/drip", FakeBackend::Reply::dripping(50));
    env.backend.on("GET", "/v1/meeting/m1", FakeBackend::Reply::json(200, R"({"meeting": {}})"));
    Results drips;
    std::vector<Cancellable> calls;
    for (int i = 0; i < 6; ++i) calls.push_back(Cloud::getMeeting("drip").callAsync(drips.completion()));
    ASSERT_TRUE(env.backend.waitForRequests(6));
    // Queued behind the six, it gets its turn once their deadline ends them.
    auto after = offMain([] { return Cloud::getMeeting("m1").callSync(); });
    ASSERT_TRUE(after) << after.error().description();
    ASSERT_TRUE(drips.waitFor(6));
    for (const auto& r : drips.results) {
        ASSERT_FALSE(r);
        EXPECT_TRUE(endedByDeadline(r.error())) << r.error().description();
    }
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
}

TEST(DeadlineTest, CallsSomeoneWaitsOnNeverQueueBehindBackgroundOnes) {
    CloudEnvironment env;
    env.auth->signIn();
    TransferLimits limits = smallLimits();
    limits.deadlineBase = 600; // the drips outlast the test
    ScopedTransferLimits scoped(limits);
    env.backend.on("GET", "/v1/feature_access", FakeBackend::Reply::dripping(50));
    env.backend.on("GET", "/v1/meeting/m1", FakeBackend::Reply::json(200, R"({"meeting": {}})"));
    env.backend.on("GET", "/v1/thread", FakeBackend::Reply::json(200, R"({"threads": []})"));
    Results drips;
    std::vector<Cancellable> calls;
    for (int i = 0; i < 8; ++i) calls.push_back(Cloud::getFeatureAccess().callAsync(drips.completion()));
    ASSERT_TRUE(env.backend.waitForRequests(4));
    auto meeting = offMain([] { return Cloud::getMeeting("m1").callSync(); });
    auto threads = offMain([] { return Cloud::getThreads().callSync(); });
    EXPECT_TRUE(meeting) << meeting.error().description();
    EXPECT_TRUE(threads) << threads.error().description();
    EXPECT_EQ(env.backend.openStreams(), 4);
    calls.clear();
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
}

TEST(DownloadBoundsTest, BlobsPastTheLimitOfTheirKindAreRefusedAndLeaveNoFile) {
    CloudEnvironment env;
    env.auth->signIn();
    const TransferLimits limits = smallLimits();
    ScopedTransferLimits scoped(limits);
    const QByteArray filler(64 * KiB, 'z');
    const struct {
        const char* id;
        AnswerKind kind;
        bool unique;
        FakeBackend::Reply reply;
        qint64 limit;
    } cases[] = {
        {"shot", AnswerKind::screenshot, false, FakeBackend::Reply::endlessBody({}, filler, "image/jpeg"), limits.screenshot},
        {"script", AnswerKind::transcript, true, FakeBackend::Reply::endlessBody({}, filler).announcing(1LL << 30), limits.transcript},
        {"audio", AnswerKind::meetingAudio, true, FakeBackend::Reply::endlessBody({}, filler, "audio/aac"), limits.meetingAudio},
        {"doc", AnswerKind::blob, false, FakeBackend::Reply::text(200, QByteArray(limits.blob + 1, 'd')), limits.blob},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        env.backend.on("GET", QStringLiteral("/v1/blob/") + c.id, c.reply);
        Cloud::DownloadRequest request = Cloud::downloadBLOB(c.id).expecting(c.kind);
        if (c.unique) request.intoUniqueFile();
        auto result = download(request);
        ASSERT_FALSE(result);
        EXPECT_TRUE(refusedAsTooLarge(result.error(), c.limit)) << result.error().description();
        EXPECT_TRUE(filesFor(c.id).empty());
        EXPECT_TRUE(env.backend.waitForStreamsClosed());
    }
    EXPECT_TRUE(loggedContaining("<answerTooLarge> the answer to GET /v1/blob/shot is larger than"));
    // Nothing refused was kept for later.
    EXPECT_TRUE(!std::filesystem::exists(env.appRoot / "cache") || std::filesystem::is_empty(env.appRoot / "cache"));
}

TEST(DownloadBoundsTest, ADownloadNeedsFreeDiskSpaceBeforeAndWhileItWrites) {
    CloudEnvironment env;
    env.auth->signIn();
    TransferLimits limits = smallLimits();
    limits.meetingAudio = 64 * 1024 * KiB;
    limits.diskReserve = 100 * 1024 * KiB;
    // The disk the test pretends: plenty at first, then full once `fillAfter` readings have been made.
    auto readings = std::make_shared<std::atomic<int>>(0);
    auto fillAfter = std::make_shared<std::atomic<int>>(0);
    limits.freeSpace = [readings, fillAfter](const QString&) -> std::optional<qint64> {
        return ++*readings > *fillAfter ? 0 : (1LL << 40);
    };
    ScopedTransferLimits scoped(limits);
    env.backend.on("GET", "/v1/blob/audio", FakeBackend::Reply::endlessBody({}, QByteArray(64 * KiB, 'a'), "audio/aac"));

    // Too little room to begin: nothing is asked of the backend.
    auto before = download(Cloud::downloadBLOB("audio").intoUniqueFile().expecting(AnswerKind::meetingAudio));
    ASSERT_FALSE(before);
    EXPECT_NE(before.error().description().find("not enough free disk space"), std::string::npos) << before.error().description();
    EXPECT_TRUE(env.backend.requests("/v1/blob/audio").empty());

    // The disk fills while the answer is written: the download stops there.
    *readings = 0;
    *fillAfter = 1;
    auto during = download(Cloud::downloadBLOB("audio").intoUniqueFile().expecting(AnswerKind::meetingAudio));
    ASSERT_FALSE(during);
    EXPECT_NE(during.error().description().find("not enough free disk space"), std::string::npos) << during.error().description();
    EXPECT_EQ(env.backend.requests("/v1/blob/audio").size(), 1u);
    EXPECT_TRUE(filesFor("audio").empty());
    EXPECT_TRUE(env.backend.waitForStreamsClosed());
    EXPECT_TRUE(loggedContaining("<downloadStopped>"));
}

// The room a download needs grows with it: a small file goes ahead where a
// large one would not, and a file that outgrows the room stops there.
TEST(DownloadBoundsTest, TheRoomADownloadNeedsGrowsWithTheFile) {
    CloudEnvironment env;
    env.auth->signIn();
    const qint64 MiB = 1024 * KiB;
    const struct {
        const char* id;
        qint64 size;
        qint64 free;
        bool asked;   // the backend is asked at all
        bool written; // the whole file arrives
    } cases[] = {
        {"small", 2 * KiB, 200 * MiB, true, true},
        {"fits", 12 * MiB, 30 * MiB, true, true},
        {"nothingfits", 2 * KiB, 4 * MiB, false, false},
        {"outgrows", 32 * MiB, 20 * MiB, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TransferLimits limits; // the margins as they are
        const qint64 free = c.free;
        limits.freeSpace = [free](const QString&) -> std::optional<qint64> { return free; };
        ScopedTransferLimits scoped(limits);
        env.backend.on("GET", QStringLiteral("/v1/blob/") + c.id, FakeBackend::Reply::text(200, QByteArray(c.size, 'b')));
        auto result = download(Cloud::downloadBLOB(c.id).intoUniqueFile().expecting(AnswerKind::blob));
        EXPECT_EQ(env.backend.requests(QStringLiteral("/v1/blob/") + c.id).size(), c.asked ? 1u : 0u);
        if (c.written) {
            ASSERT_TRUE(result) << result.error().description();
            EXPECT_EQ(std::filesystem::file_size(result->toLocalFile().toStdString()), std::uintmax_t(c.size));
            std::filesystem::remove(result->toLocalFile().toStdString());
        } else {
            ASSERT_FALSE(result);
            EXPECT_NE(result.error().description().find("not enough free disk space"), std::string::npos) << result.error().description();
            EXPECT_TRUE(filesFor(c.id).empty());
        }
    }
}

TEST(DownloadBoundsTest, AFileFetchedFromAPlainAddressIsBoundedToo) {
    CloudEnvironment env;
    ScopedTransferLimits scoped(smallLimits());
    env.backend.on("GET", "/video.mp4", FakeBackend::Reply::endlessBody({}, QByteArray(64 * KiB, 'v'), "video/mp4"));
    const auto target = env.appRoot.write("video.mp4", "old");
    std::promise<std::expected<void, std::string>> done;
    auto handle = Cloud::DownloadRequest::downloadFile(QUrl(env.backend.baseUrl() + "/video.mp4"),
                                                       QUrl::fromLocalFile(QString::fromStdString(target.string())),
                                                       [&](auto r) { done.set_value(std::move(r)); });
    auto result = done.get_future().get();
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("is larger than"), std::string::npos) << result.error();
    EXPECT_EQ(TempDir::read(target), "old");
    // Only the destination is left in its folder: no partial file stays behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& n) { return n.find("video.mp4") != std::string::npos; }), 1);
}

} // namespace hostile_answers_test
