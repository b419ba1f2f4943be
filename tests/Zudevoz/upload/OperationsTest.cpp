// Each upload operation against the fake backend: what it sends, the status
// and value it reports, and what a cached value or a missing file does.
#include <gtest/gtest.h>

#include <future>

#include "VelmoraKit/core/Telemetry.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/Operations.h"
#include "support/RecentLog.h"
#include "support/UploadFixtures.h"

using namespace zudevoz;
using namespace zudevoz::test;
using velmora::JSON;
using velmora::test::FakeBackend;
using velmora::test::loggedContaining;
using velmora::test::wasLogged;
using Route = velmora::test::UploadBackend::Route;
using Status = UploadStatus;
namespace fs = std::filesystem;

namespace {

template <class T> struct Outcome {
    std::optional<Status> status; // none: the completion was not called
    std::optional<T> value;
};

// Runs one operation of `Kind` to its end on a queue of its own.
template <class Kind, class Input, class Value>
Outcome<Value> run(Input input, std::optional<Value> cached) {
    return velmora::test::offMain([&] {
        velmora::OperationQueue queue;
        Outcome<Value> outcome;
        Kind::template upload<Kind>(queue, std::move(input), std::move(cached), [&](Status s, std::optional<Value> v) {
            outcome.status = s;
            outcome.value = std::move(v);
        });
        queue.waitUntilAllOperationsAreFinished();
        return outcome;
    });
}

std::optional<QUrl> fileURL(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

double counted(velmora::telemetry::Counter counter, std::optional<std::string> tag = std::nullopt) {
    double total = 0;
    for (const auto& [key, value] : velmora::telemetry::Counters::shared().snapshot())
        if (key.counter == counter && key.tag == tag) total += value;
    return total;
}

} // namespace

TEST(OperationsTest, StatusesReadFromTheirRawValues) {
    EXPECT_EQ(uploadStatusFromRaw(3), Status::unknown);
    EXPECT_EQ(uploadStatusFromRaw(4), Status::failure_unavailable);
    EXPECT_FALSE(uploadStatusFromRaw(5));
    EXPECT_EQ(caseName(Status::failure_recoverable), "failure_recoverable");
}

TEST(OperationsTest, ABlobIsSentOnceAndItsAnswerTellsWhatToDoNext) {
    UploadEnvironment u(/*run=*/false);
    const auto file = u.blobs() / "shot.jpg";
    writeAll(file, "jpeg");
    struct Case {
        const char* name;
        std::optional<QUrl> url;
        std::optional<std::string> cached;
        int refusal; // 0: the backend takes it
        Status status;
        std::optional<std::string> value;
        std::size_t sent;
    };
    const Case cases[] = {
        {"taken", fileURL(file), std::nullopt, 0, Status::succeeded, "b1", 1},
        {"known already", fileURL(file), "b-old", 0, Status::unknown, "b-old", 0},
        {"no file", fileURL(u.blobs() / "gone.jpg"), std::nullopt, 0, Status::unknown, std::nullopt, 0},
        {"no address", std::nullopt, std::nullopt, 0, Status::unknown, std::nullopt, 0},
        {"refused", fileURL(file), std::nullopt, 422, Status::failure_giveup, std::nullopt, 1},
        {"server error", fileURL(file), std::nullopt, 500, Status::failure_recoverable, std::nullopt, 1},
        {"answer without an id", fileURL(file), std::nullopt, 200, Status::failure_recoverable, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal) u.uploads.refuseNext(Route::blob, c.refusal);
        const auto before = u.uploads.count(Route::blob);
        auto outcome = run<BlobUpload>(c.url, c.cached);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.value, c.value);
        EXPECT_EQ(u.uploads.count(Route::blob) - before, c.sent);
    }
    EXPECT_TRUE(wasLogged("noFileFound", "upload failed for blob " + (u.blobs() / "gone.jpg").string() + ": file does not exist"));
    EXPECT_TRUE(wasLogged("emptyBlob", "unable to initiate blob upload: target is empty"));
    EXPECT_TRUE(loggedContaining("failure:BlobUpload:CloudError: HTTP 422CloudError: HTTP 422:failure_giveup"));
    EXPECT_EQ(u.uploads.received(Route::blob)[0].body, QByteArray("jpeg"));
}

TEST(OperationsTest, ASnapshotIsNeverGivenUpAndDuplicatesAreCounted) {
    UploadEnvironment u(/*run=*/false);
    auto snapshot = snapshotWithFile(u.blobs(), "d1");
    u.uploads.refuseNext(Route::snapshot, 422);
    auto refused = run<SnapshotUpload>(snapshot, std::optional<std::string>());
    EXPECT_EQ(refused.status, Status::failure_recoverable);
    EXPECT_FALSE(refused.value);

    auto taken = run<SnapshotUpload>(snapshot, std::optional<std::string>());
    EXPECT_EQ(taken.status, Status::succeeded);
    EXPECT_EQ(taken.value, "s1");
    EXPECT_EQ(u.uploads.received(Route::snapshot).back().json["snapshot"]["title"].stringValue(), "T d1");

    u.env.cloud.backend.on("POST", "/v1/snapshot",
                           FakeBackend::Reply::json(200, R"({"result":{"snapshot_id":"s-dup","is_duplicate":true}})"));
    const double before = counted(velmora::telemetry::Counter::snapshot_uploaded, "deduped");
    auto duplicate = run<SnapshotUpload>(snapshot, std::optional<std::string>());
    EXPECT_EQ(duplicate.value, "s-dup");
    EXPECT_EQ(counted(velmora::telemetry::Counter::snapshot_uploaded, "deduped"), before + 1);
}

TEST(OperationsTest, EventsAlreadyKnownAreNotSentAgain) {
    UploadEnvironment u(/*run=*/false);
    std::vector<std::shared_ptr<Event>> events{markedEvent("one"), markedEvent("two"), markedEvent("three")};
    EventUpload::Value cached{{events[0]->id, std::nullopt}, {events[1]->id, "e-known"}, {events[2]->id, std::nullopt}};
    auto outcome = run<EventUpload>(events, std::optional(cached));
    EXPECT_EQ(outcome.status, Status::succeeded);
    EXPECT_EQ(u.uploads.acceptedEventMarkers(), (std::vector<std::string>{"one", "three"}));
    const EventUpload::Value expected{{events[0]->id, "e1"}, {events[1]->id, "e-known"}, {events[2]->id, "e2"}};
    EXPECT_EQ(outcome.value, expected);

    // Nothing left to send: the cached map comes back and nothing is sent.
    auto known = run<EventUpload>(events, std::optional(expected));
    EXPECT_EQ(known.status, Status::unknown);
    EXPECT_EQ(known.value, expected);
    EXPECT_EQ(u.uploads.count(Route::event), 1u);
}

TEST(OperationsTest, AnEventAnswerThatNamesTooFewOrNoIdsIsNotASuccessForTheRest) {
    UploadEnvironment u(/*run=*/false);
    std::vector<std::shared_ptr<Event>> events{markedEvent("one"), markedEvent("two")};
    EventUpload::Value none{{events[0]->id, std::nullopt}, {events[1]->id, std::nullopt}};
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        Status status;
        std::optional<EventUpload::Value> value;
    };
    const Case cases[] = {
        {"one id for two events", FakeBackend::Reply::json(200, R"({"result":["A"]})"), Status::succeeded,
         EventUpload::Value{{events[0]->id, "A"}, {events[1]->id, std::nullopt}}},
        {"more ids than events", FakeBackend::Reply::json(200, R"({"result":["A","B","C"]})"), Status::succeeded,
         EventUpload::Value{{events[0]->id, "A"}, {events[1]->id, "B"}}},
        {"an empty list", FakeBackend::Reply::json(200, R"({"result":[]})"), Status::failure_recoverable, std::nullopt},
        {"refused", FakeBackend::Reply::json(422, "{}"), Status::failure_giveup, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        u.env.cloud.backend.on("POST", "/v1/event", c.reply);
        auto outcome = run<EventUpload>(events, std::optional(none));
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.value, c.value);
    }
    EXPECT_TRUE(wasLogged("serverUnexpectedResults", "unexpected empty result from server"));
}

TEST(OperationsTest, AMomentWithoutAnIdInItsAnswerIsAFailure) {
    UploadEnvironment u(/*run=*/false);
    auto m = moment({snapshotWithFile(u.blobs(), "d1")});
    auto taken = run<MomentUpload>(m, std::optional<std::string>());
    EXPECT_EQ(taken.status, Status::succeeded);
    EXPECT_EQ(taken.value, "m1");
    EXPECT_EQ(u.uploads.received(Route::moment)[0].json["moment"]["snapshots"].count(), 1u);

    auto known = run<MomentUpload>(m, std::optional<std::string>("m1"));
    EXPECT_EQ(known.status, Status::unknown);
    EXPECT_EQ(known.value, "m1");
    EXPECT_EQ(u.uploads.count(Route::moment), 1u) << "a moment accepted before a restart is not sent again";

    u.uploads.refuseNext(Route::moment, 200);
    auto without = run<MomentUpload>(m, std::optional<std::string>());
    EXPECT_EQ(without.status, Status::failure_recoverable);
    EXPECT_FALSE(without.value);
    EXPECT_TRUE(wasLogged("uploadIdMissing", "upload succeeded but moment ID missing...."));

    u.uploads.refuseNext(Route::moment, 422);
    EXPECT_EQ(run<MomentUpload>(m, std::optional<std::string>()).status, Status::failure_giveup);
}

TEST(OperationsTest, ARecordingNeedsAFileWithSomethingInIt) {
    UploadEnvironment u(/*run=*/false);
    auto make = [&](const std::string& name, const std::string& content) {
        const auto file = u.blobs() / name;
        if (!content.empty()) writeAll(file, content);
        else if (name != "missing.m4a") writeAll(file, "");
        return std::make_shared<AudioRecording>(*fileURL(file), std::vector<JSON>{}, "s", "e", velmora::MeetingPlatform::slack,
                                                60, true, std::nullopt, std::nullopt, std::nullopt);
    };
    auto empty = run<AudioRecordingUpload>(make("empty.m4a", ""), std::optional<std::string>());
    EXPECT_EQ(empty.status, Status::unknown);
    EXPECT_TRUE(wasLogged("audioFileSize0", "upload failed for audio recording " + (u.blobs() / "empty.m4a").string() + ": file size 0"));
    auto missing = run<AudioRecordingUpload>(make("missing.m4a", ""), std::optional<std::string>());
    EXPECT_EQ(missing.status, Status::unknown);
    EXPECT_TRUE(wasLogged("audioFileNotFound", "upload failed for audio recording " + (u.blobs() / "missing.m4a").string() + ": file DNE"));
    EXPECT_EQ(u.uploads.count(Route::transcription), 0u);

    const double failedBefore = counted(velmora::telemetry::Counter::recording_upload_failed);
    u.uploads.refuseNext(Route::transcription, 422);
    auto refused = run<AudioRecordingUpload>(make("talk.m4a", "audio"), std::optional<std::string>());
    EXPECT_EQ(refused.status, Status::failure_giveup);
    EXPECT_TRUE(wasLogged("failedRecordingUpload", "failed to upload recording: failure_giveup"));
    EXPECT_EQ(counted(velmora::telemetry::Counter::recording_upload_failed), failedBefore + 1);

    auto taken = run<AudioRecordingUpload>(make("talk.m4a", "audio"), std::optional<std::string>());
    EXPECT_EQ(taken.status, Status::succeeded);
    EXPECT_EQ(taken.value, "t1");
    const auto sent = u.uploads.received(Route::transcription).back();
    EXPECT_EQ(sent.query.queryItemValue("manual"), "true");
    EXPECT_EQ(sent.query.queryItemValue("platform"), "slack");
    EXPECT_TRUE(sent.query.queryItemValue("name").isEmpty()) << "a recording without a name sends none";
}

TEST(OperationsTest, AnOperationCancelledBeforeItStartsNeverCallsItsCompletion) {
    UploadEnvironment u(/*run=*/false);
    u.uploads.delay(Route::moment, 300);
    auto m = moment({});
    bool firstCalled = false, secondCalled = false;
    velmora::test::offMain([&] {
        velmora::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        MomentUpload::upload<MomentUpload>(queue, m, std::nullopt, [&](Status, std::optional<std::string>) { firstCalled = true; });
        auto second = std::make_shared<MomentUpload>(m, std::nullopt, [&](Status, std::optional<std::string>) { secondCalled = true; });
        queue.addOperation(second);
        second->cancel();
        queue.waitUntilAllOperationsAreFinished();
        return 0;
    });
    EXPECT_TRUE(firstCalled);
    EXPECT_FALSE(secondCalled);
    EXPECT_EQ(u.uploads.count(Route::moment), 1u);
}
