#include <gtest/gtest.h>

#include <chrono>

#include "VelmoraKit/domain/MeetingsRepository.h"
#include "VelmoraKit/domain/MemoryRepository.h"
#include "support/CloudTestSupport.h"
#include "support/DomainBackend.h"

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;
using CloudError = Cloud::CloudError;

namespace {

template <class T> std::expected<T, RepositoryError> await(const Future<T, RepositoryError>& future) {
    auto result = offMain([&] { return future.wait(20s); });
    if (!result) ADD_FAILURE() << "the future did not complete";
    return result.value_or(std::unexpected(RepositoryError(VelmoraError::unexpectedNil())));
}

template <class T> const CloudError* cloudError(const std::expected<T, RepositoryError>& r) {
    return r ? nullptr : std::get_if<CloudError>(&r.error());
}

class Repositories : public ::testing::Test {
protected:
    void SetUp() override { env.auth->signIn("token-1"); }
    CloudEnvironment env;
};

} // namespace

TEST_F(Repositories, RecallSendsTheTermAsBase64AndKeepsTheReadableHits) {
    MemoryRoute route(env.backend, [](const std::string& term) {
        return recallHits("echo:" + term, {personHit("p1", "Ann"),
                                          JSON::parse(R"({"person": {"data": {"id": "p2", "name": "B"}}, "item": {"data": {}}})"),
                                          meetingHit("mt1", "summarized"),
                                          itemHit("i1", "Docs", "thread"),
                                          JSON::parse(R"({"item": {"data": {"id": "i2"}}})")});
    });
    MemoryRepository repository;
    const std::string term = "Zoë's ?> plan";
    auto result = await(repository.recall(term));
    ASSERT_TRUE(result.has_value()) << description(result.error());
    EXPECT_EQ(result->term, "echo:" + term); // the backend's term, not the argument
    ASSERT_EQ(result->items.size(), 3u);
    EXPECT_EQ(result->items[0].kind(), "person");
    ASSERT_EQ(result->items[1].kind(), "meeting");
    const auto& meeting = result->items[1].get<RecallItem::MeetingHit>()->data;
    EXPECT_EQ(meeting.startAt, "2024-03-04T15:00:00.000+0000"); // from start_at
    EXPECT_EQ(meeting.calendarEventId, "cal-1");
    EXPECT_EQ(meeting.status, std::nullopt);                    // "summarized" is not a listed status
    EXPECT_EQ(result->items[2].kind(), "thread");
    EXPECT_EQ(result->items[2].get<RecallItem::Thread>()->data.bundleIdentifier, "com.apple.Safari");

    const auto requests = env.backend.requests("/v1/brief/memory");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    const QByteArray expected = QByteArray::fromStdString(term).toBase64();
    ASSERT_TRUE(expected.contains('+') || expected.contains('/') || expected.contains('='));
    EXPECT_EQ(requests[0].query.queryItemValue("query", QUrl::FullyDecoded).toUtf8(), expected);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
}

TEST_F(Repositories, RecallOfAnEmptyTermAndAnEmptyAnswer) {
    MemoryRoute route(env.backend, [](const std::string& term) { return recallHits(term, {}); });
    MemoryRepository repository;
    auto result = await(repository.recall(""));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->term, "");
    EXPECT_TRUE(result->items.empty());
    const auto requests = env.backend.requests("/v1/brief/memory");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].query.hasQueryItem("query"));
    EXPECT_EQ(requests[0].query.queryItemValue("query"), "");
}

TEST_F(Repositories, RecallErrors) {
    struct Case {
        const char* what;
        FakeBackend::Reply reply;
        std::function<bool(const RepositoryError&)> expected;
    };
    auto isCloud = [](CloudError e) {
        return [e](const RepositoryError& r) { return std::holds_alternative<CloudError>(r) && std::get<CloudError>(r) == e; };
    };
    auto isInvalidData = [](const RepositoryError& r) {
        return std::holds_alternative<VelmoraError>(r) && std::get<VelmoraError>(r) == VelmoraError::invalidData();
    };
    const Case cases[] = {
        {"server error", FakeBackend::Reply::json(500, "{}"), isCloud(CloudError::httpError(500))},
        {"not JSON", FakeBackend::Reply::text(200, "<html>"), isCloud(CloudError::jsonParseFailed())},
        {"no hits", FakeBackend::Reply::json(200, R"({"term": "x", "items": []})"), isInvalidData},
        {"hits without items", FakeBackend::Reply::json(200, R"({"hits": {"term": "x"}})"), isInvalidData},
        {"items not a list", FakeBackend::Reply::json(200, R"({"hits": {"term": "x", "items": {}}})"), isInvalidData},
    };
    MemoryRepository repository;
    for (const auto& c : cases) {
        env.backend.on("GET", "/v1/brief/memory", c.reply);
        auto result = await(repository.recall("x"));
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_TRUE(c.expected(result.error())) << c.what << ": " << description(result.error());
    }
    // A value with no JSON text of its own (the client refuses bare values before this).
    auto bare = MemoryRepository::decodeResponse(JSON(42));
    ASSERT_FALSE(bare.has_value());
    EXPECT_TRUE(isCloud(CloudError::dataNil())(bare.error()));
}

TEST_F(Repositories, ANewRecallCancelsTheOneInFlight) {
    MemoryRoute route(env.backend, [](const std::string& term) { return recallHits(term, {personHit("p1", term)}); }, 500);
    MemoryRepository repository;
    auto first = repository.recall("first");
    auto second = repository.recall("second");
    // Superseded at once, not left pending for ever.
    ASSERT_TRUE(first.isCompleted());
    ASSERT_FALSE(first.result()->has_value());
    EXPECT_TRUE(isCancelled(first.result()->error()));

    auto result = await(second);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->term, "second");
    // Even once the first request's answer would have arrived, it stays cancelled.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(isCancelled(first.result()->error()));
}

TEST_F(Repositories, EndingARepositoryCancelsItsRequest) {
    MemoryRoute route(env.backend, [](const std::string& term) { return recallHits(term, {}); }, 500);
    std::optional<Future<RecallResult, RepositoryError>> pending;
    {
        MemoryRepository repository;
        pending = repository.recall("x");
    }
    ASSERT_TRUE(pending->isCompleted());
    EXPECT_TRUE(isCancelled(pending->result()->error()));

    MeetingsRoute meetings(env.backend, {meetingJSON("m1")}, 500);
    std::optional<Future<MeetingsRepository::Meetings, RepositoryError>> page;
    {
        MeetingsRepository repository;
        page = repository.getPastTranscriptions(10, MeetingsRepository::Sort::startAt, "desc", 0);
    }
    ASSERT_TRUE(page->isCompleted());
    EXPECT_TRUE(isCancelled(page->result()->error()));
}

TEST_F(Repositories, PastMeetingsArePagedWithTheBackendsSortName) {
    std::vector<JSON> all;
    for (int i = 0; i < 5; ++i) all.push_back(meetingJSON("m" + std::to_string(i)));
    MeetingsRoute route(env.backend, all);
    MeetingsRepository repository;
    auto page = await(repository.getPastTranscriptions(2, MeetingsRepository::Sort::startAt, "desc", 3));
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[0]->id(), "m3");
    EXPECT_EQ((*page)[1]->id(), "m4");
    ASSERT_TRUE((*page)[0]->metadata.has_value());
    EXPECT_EQ((*page)[0]->metadata->platform(), Meeting::Platform(Meeting::Platform::zoom));

    const auto requests = env.backend.requests("/v1/meeting");
    ASSERT_EQ(requests.size(), 1u);
    const QUrlQuery& q = requests[0].query;
    EXPECT_EQ(q.queryItemValue("sort"), "c_at");
    EXPECT_EQ(q.queryItemValue("direction"), "desc");
    EXPECT_EQ(q.queryItemValue("limit"), "2");
    EXPECT_EQ(q.queryItemValue("offset"), "3");
    EXPECT_EQ(rawValue(MeetingsRepository::Sort::startAt), "c_at");
    EXPECT_EQ(fromRaw<MeetingsRepository::Sort>("startAt"), std::nullopt);
}

TEST_F(Repositories, MeetingsWithoutATextIdAreSkippedAndUnknownStatesStillDecode) {
    JSON unknownState = meetingJSON("m3");
    unknownState.set({"state"}, JSON("archived"));
    JSON numericId = meetingJSON("x");
    numericId.set({"id"}, JSON(7));
    MeetingsRoute route(env.backend, {meetingJSON("m1"), numericId, JSON::parse(R"({"title": "no id"})"), unknownState});
    MeetingsRepository repository;
    auto page = await(repository.getPastTranscriptions(10, MeetingsRepository::Sort::startAt, "asc", 0));
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[0]->id(), "m1");
    EXPECT_EQ((*page)[1]->id(), "m3");
    EXPECT_FALSE((*page)[1]->metadata.has_value());
}

TEST_F(Repositories, PastMeetingsAnswersAndErrors) {
    MeetingsRepository repository;
    for (const char* body : {R"({"transcripts": []})", "{}", R"({"transcripts": {"id": "m1"}})"}) {
        env.backend.on("GET", "/v1/meeting", FakeBackend::Reply::json(200, body));
        auto page = await(repository.getPastTranscriptions(10, MeetingsRepository::Sort::startAt, "desc", 0));
        ASSERT_TRUE(page.has_value()) << body;
        EXPECT_TRUE(page->empty()) << body;
    }

    // The fake refuses a negative offset; the minus sign travels as given.
    MeetingsRoute route(env.backend, {meetingJSON("m1")});
    auto refused = await(repository.getPastTranscriptions(10, MeetingsRepository::Sort::startAt, "desc", -1));
    ASSERT_NE(cloudError(refused), nullptr);
    EXPECT_EQ(*cloudError(refused), CloudError::httpError(400));
    EXPECT_EQ(env.backend.requests("/v1/meeting").back().query.queryItemValue("offset"), "-1");

    env.backend.on("GET", "/v1/meeting", FakeBackend::Reply::json(401, "{}"));
    auto unauthorized = await(repository.getPastTranscriptions(10, MeetingsRepository::Sort::startAt, "desc", 0));
    ASSERT_NE(cloudError(unauthorized), nullptr);

    // An answer that is no JSON object or array fails as for any JSON call.
    for (const auto& reply : {FakeBackend::Reply::text(200, "<html>"), FakeBackend::Reply::json(200, "42"),
                              FakeBackend::Reply::json(200, R"({"transcripts": [)")}) {
        env.backend.on("GET", "/v1/meeting", reply);
        auto unreadable = await(repository.getPastTranscriptions(10, MeetingsRepository::Sort::startAt, "desc", 0));
        ASSERT_NE(cloudError(unreadable), nullptr);
        EXPECT_EQ(*cloudError(unreadable), CloudError::jsonParseFailed());
    }
}

TEST_F(Repositories, ANewPageCancelsTheOneInFlight) {
    MeetingsRoute route(env.backend, {meetingJSON("m1"), meetingJSON("m2")}, 400);
    MeetingsRepository repository;
    auto first = repository.getPastTranscriptions(1, MeetingsRepository::Sort::startAt, "desc", 0);
    auto second = repository.getPastTranscriptions(1, MeetingsRepository::Sort::startAt, "desc", 1);
    ASSERT_TRUE(first.isCompleted());
    EXPECT_TRUE(isCancelled(first.result()->error()));
    auto page = await(second);
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ(page->front()->id(), "m2");
}

TEST(DispatchTime, SecondsSinceAnEarlierInstant) {
    const auto earlier = std::chrono::steady_clock::now() - 2s;
    const double elapsed = DispatchTime::getTimeSince(earlier);
    EXPECT_GE(elapsed, 2.0);
    EXPECT_LT(elapsed, 600.0);
    EXPECT_EQ(DispatchTime::getTimeSince(std::chrono::steady_clock::now() + 60s), 0.0);
}
