#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <QDir>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/URLHelpers.h"
#include "VelmoraKit/system/System.h"
#include "support/CloudTestSupport.h"

namespace file_transfer_test {

using namespace velmora;
using namespace velmora::test;
using CloudError = Cloud::CloudError;

namespace {

std::map<std::string, std::optional<std::string>> queryOf(const FakeBackend::Request& r) {
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& [name, value] : r.queryItems()) {
        out[name.toStdString()] = value ? std::optional<std::string>(value->toStdString()) : std::nullopt;
    }
    return out;
}

QUrl fileUrl(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// The cache is emptied on a queue of the client's: waits for `done`, checking often.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(UploadTest, SendsTheFileAsRawBodyWithItsNameAndType) {
    CloudEnvironment env;
    env.auth->signIn("tok");
    env.backend.on("POST", "/v1/blob", FakeBackend::Reply::json(200, R"({"id":"b1"})"));
    const std::string content(100000, 'x');
    const auto file = env.appRoot.write("clip.png", content);
    auto result = offMain([&] { return Cloud::uploadBLOB("clip.png", fileUrl(file)); });
    ASSERT_TRUE(result) << result.error().description();
    EXPECT_EQ((*result)["id"].stringValue(), "b1");
    const auto sent = env.backend.requests("/v1/blob").at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body.size(), 100000);
    EXPECT_EQ(sent.header("Content-Length"), "100000");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok");
    const auto query = queryOf(sent);
    EXPECT_EQ(query.at("file[filename]"), "clip.png");
    EXPECT_EQ(query.at("file[name]"), "clip.png");
    EXPECT_EQ(query.at("file[type]"), mimeType(fileUrl(file)));
    EXPECT_NE(query.at("file[type]"), "application/octet-stream");
}

TEST(UploadTest, FileItemsCannotBeOverriddenAndUnknownTypesAreOctetStream) {
    CloudEnvironment env;
    Cloud::UploadRequest request(Cloud::Endpoints::blob, "name.zzz", QUrl::fromLocalFile("/tmp/name.zzz"), std::nullopt,
                                 Cloud::QueryItems{{"name", "Weekly"}, {"file[name]", "evil"}});
    const auto& params = *request.params();
    EXPECT_EQ(params.at("file[name]"), "name.zzz");
    EXPECT_EQ(params.at("file[filename]"), "name.zzz");
    EXPECT_EQ(params.at("file[type]"), "application/octet-stream");
    EXPECT_EQ(params.at("name"), "Weekly");
    EXPECT_EQ(request.method(), Cloud::Method::POST);
    EXPECT_EQ(request.service(), Cloud::Service::storage);
}

TEST(UploadTest, TranscriptionQuery) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("POST", "/v1/transcription", FakeBackend::Reply::json(200, "{}"));
    const auto file = env.appRoot.write("m.m4a", "audio");
    auto result = offMain([&] {
        return Cloud::uploadTranscription("m.m4a", fileUrl(file), "2024-05-01 10:00", "2024-05-01 11:00", "zoom", 3600, false,
                                          {JSON::parse(R"({"email":"a@b.c"})"), JSON::parse(R"({"email":"d@e.f"})")},
                                          "Weekly & more", std::nullopt);
    });
    ASSERT_TRUE(result) << result.error().description();
    const auto query = queryOf(env.backend.requests("/v1/transcription").at(0));
    EXPECT_EQ(query.at("start"), QByteArray("2024-05-01 10:00").toBase64().toStdString());
    EXPECT_EQ(query.at("end"), QByteArray("2024-05-01 11:00").toBase64().toStdString());
    EXPECT_EQ(query.at("platform"), "zoom");
    EXPECT_EQ(query.at("name"), "Weekly & more");
    EXPECT_EQ(query.at("duration"), "3600");
    EXPECT_EQ(query.at("manual"), "false");
    EXPECT_EQ(query.at("calendar_event_id"), std::nullopt);
    EXPECT_EQ(query.at("file[name]"), "m.m4a");
    const std::string attendees = *query.at("attendees");
    ASSERT_TRUE(attendees.starts_with("[") && attendees.ends_with("]"));
    EXPECT_NE(attendees.find("}, {"), std::string::npos);
    EXPECT_NE(attendees.find("d@e.f"), std::string::npos);
}

TEST(UploadTest, Failures) {
    CloudEnvironment env;
    env.auth->signIn();
    const auto file = env.appRoot.write("a.png", "png");
    const struct {
        FakeBackend::Reply reply;
        CloudError error;
    } cases[] = {
        {FakeBackend::Reply::json(500, "{}"), CloudError::httpError(500)},
        {FakeBackend::Reply::text(200, "not json"), CloudError::jsonParseFailed()},
        {FakeBackend::Reply::dropped(), CloudError::serviceGone()},
    };
    for (const auto& c : cases) {
        env.backend.on("POST", "/v1/blob", c.reply);
        auto result = offMain([&] { return Cloud::uploadBLOB("a.png", fileUrl(file)); });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error) << result.error().description();
    }
    // An upload without any HTTP answer marks the backend gone.
    EXPECT_FALSE(Cloud::isServiceAvailable());

    const auto before = env.backend.requestCount();
    auto missing = offMain([&] { return Cloud::uploadBLOB("gone.png", fileUrl(env.appRoot / "gone.png")); });
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<CloudError::Wrapped>());
    EXPECT_EQ(env.backend.requestCount(), before);
}

TEST(DownloadTest, WritesTheBlobIntoTempAndAnswersRepeatsFromTheCache) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/blob/b1", FakeBackend::Reply::text(200, "blob-bytes", "image/png"));
    auto first = offMain([] { return Cloud::downloadBLOB("b1").call(); });
    ASSERT_TRUE(first) << first.error().description();
    const auto tmp = System::tmpDirectory();
    ASSERT_TRUE(tmp);
    EXPECT_EQ(first->toLocalFile().toStdString(), (*tmp / "b1").string());
    EXPECT_EQ(TempDir::read(*tmp / "b1"), "blob-bytes");

    std::filesystem::remove(*tmp / "b1");
    std::promise<Cloud::DownloadRequest::Result> second;
    Cloud::downloadBLOB("b1").callAsync([&](auto r) { second.set_value(std::move(r)); });
    auto again = second.get_future().get();
    ASSERT_TRUE(again);
    EXPECT_EQ(TempDir::read(*tmp / "b1"), "blob-bytes");
    EXPECT_EQ(env.backend.requests("/v1/blob/b1").size(), 1u);
}

TEST(DownloadTest, RepeatsComeFromMemoryThenFromDiskOnceEvicted) {
    CloudEnvironment env;
    env.auth->signIn();
    // Two of these exceed the memory capacity together; one alone fits.
    const QByteArray big(1200000, 'x');
    env.backend.on("GET", "/v1/blob/m1", FakeBackend::Reply::text(200, big, "image/png"));
    env.backend.on("GET", "/v1/blob/m2", FakeBackend::Reply::text(200, big, "image/png"));
    const auto download = [](const char* id) { return offMain([id] { return Cloud::downloadBLOB(id).call(); }); };

    ASSERT_TRUE(download("m1"));
    ASSERT_TRUE(download("m2")); // pushes m1 out of memory
    auto fromDisk = download("m1");
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(TempDir::read(fromDisk->toLocalFile().toStdString()), big.toStdString());
    EXPECT_EQ(env.backend.requests("/v1/blob/m1").size(), 1u);

    // With the folder gone only memory can answer: m1 is back there, m2 was pushed out.
    std::filesystem::remove_all(env.appRoot.path() / "cache");
    ASSERT_TRUE(download("m1"));
    EXPECT_EQ(env.backend.requests("/v1/blob/m1").size(), 1u);
    ASSERT_TRUE(download("m2"));
    EXPECT_EQ(env.backend.requests("/v1/blob/m2").size(), 2u);
}

TEST(DownloadTest, MemoryDropsTheLeastRecentlyUsedFirst) {
    CloudEnvironment env;
    env.auth->signIn();
    const QByteArray part(900000, 'y'); // two fit in memory, three do not
    for (const char* id : {"a", "b", "c"}) env.backend.on("GET", QStringLiteral("/v1/blob/") + id, FakeBackend::Reply::text(200, part));
    const auto download = [](const char* id) { return offMain([id] { return Cloud::downloadBLOB(id).call(); }); };
    ASSERT_TRUE(download("a"));
    ASSERT_TRUE(download("b"));
    ASSERT_TRUE(download("a")); // from memory; b is now the oldest use
    ASSERT_TRUE(download("c"));
    EXPECT_EQ(env.backend.requests("/v1/blob/a").size(), 1u);

    std::filesystem::remove_all(env.appRoot.path() / "cache");
    ASSERT_TRUE(download("a"));
    ASSERT_TRUE(download("c"));
    EXPECT_EQ(env.backend.requests("/v1/blob/a").size(), 1u);
    EXPECT_EQ(env.backend.requests("/v1/blob/c").size(), 1u);
    ASSERT_TRUE(download("b"));
    EXPECT_EQ(env.backend.requests("/v1/blob/b").size(), 2u);
}

TEST(DownloadTest, AUniqueFileIsNeverSharedByTwoDownloadsOfOneBlob) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/blob/r1", FakeBackend::Reply::text(200, "audio", "audio/aac"));
    const auto download = [] {
        std::promise<Cloud::DownloadRequest::Result> done;
        Cloud::downloadBLOB("r1").intoUniqueFile().callAsync([&](auto r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    };
    auto first = download();
    auto second = download();
    ASSERT_TRUE(first && second);
    const auto tmp = System::tmpDirectory();
    const std::filesystem::path a = first->toLocalFile().toStdString(), b = second->toLocalFile().toStdString();
    EXPECT_NE(a, b);
    for (const auto& file : {a, b}) {
        EXPECT_EQ(file.parent_path(), *tmp);
        EXPECT_TRUE(file.filename().string().starts_with("r1-")) << file;
        EXPECT_EQ(TempDir::read(file), "audio");
    }
    EXPECT_FALSE(std::filesystem::exists(*tmp / "r1"));
    std::filesystem::remove(a);
    EXPECT_EQ(TempDir::read(b), "audio");
}

TEST(DownloadTest, AUniqueFileIsStreamedWholeAndLeavesNothingBehindWhenTheDownloadFails) {
    CloudEnvironment env;
    env.auth->signIn();
    QByteArray big(6 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    env.backend.on("GET", "/v1/blob/big", FakeBackend::Reply::text(200, big, "audio/aac"));
    env.backend.on("GET", "/v1/blob/moved", FakeBackend::Reply::redirect(302, "/v1/blob/big"));
    env.backend.on("GET", "/v1/blob/gone", FakeBackend::Reply::text(404, "no such blob"));
    env.backend.on("GET", "/v1/blob/cut", FakeBackend::Reply::dropped());
    const auto download = [](const std::string& id) {
        std::promise<Cloud::DownloadRequest::Result> done;
        Cloud::downloadBLOB(id).intoUniqueFile().callAsync([&](auto r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    };
    for (const std::string id : {"big", "moved"}) {
        auto file = download(id);
        ASSERT_TRUE(file) << id;
        EXPECT_TRUE(TempDir::read(file->toLocalFile().toStdString()) == big.toStdString()) << id;
        std::filesystem::remove(file->toLocalFile().toStdString());
    }
    // Never answered from the cache: each page gets the bytes the server has now.
    EXPECT_EQ(env.backend.requests("/v1/blob/big").size(), 2u);
    for (const std::string id : {"gone", "cut"}) {
        EXPECT_FALSE(download(id)) << id;
        const auto tmp = System::tmpDirectory();
        for (const auto& entry : std::filesystem::directory_iterator(*tmp)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(id + "-")) << entry.path();
        }
    }
}

TEST(DownloadTest, SigningOutForgetsEveryKeptDownload) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/blob/k1", std::vector{FakeBackend::Reply::text(200, "first account"), FakeBackend::Reply::text(200, "second account")});
    auto first = offMain([] { return Cloud::downloadBLOB("k1").call(); });
    ASSERT_TRUE(first);
    ASSERT_FALSE(QDir(QString::fromStdString((env.appRoot.path() / "cache").string())).isEmpty());

    env.auth->signOutNow();
    ASSERT_TRUE(waitUntil([&] { return QDir(QString::fromStdString((env.appRoot.path() / "cache").string())).isEmpty(QDir::Files | QDir::Hidden); }));
    env.auth->signIn("token-2");
    auto second = offMain([] { return Cloud::downloadBLOB("k1").call(); });
    ASSERT_TRUE(second);
    EXPECT_EQ(TempDir::read(second->toLocalFile().toStdString()), "second account");
    EXPECT_EQ(env.backend.requests("/v1/blob/k1").size(), 2u);
}

TEST(DownloadTest, ErrorAnswersWriteNothingAndAreNotCached) {
    CloudEnvironment env;
    env.auth->signIn();
    env.backend.on("GET", "/v1/blob/b2",
                   std::vector{FakeBackend::Reply::json(404, R"({"error":"no"})"), FakeBackend::Reply::text(200, "late")});
    auto missing = offMain([] { return Cloud::downloadBLOB("b2").call(); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), CloudError::httpError(404));
    const auto tmp = System::tmpDirectory();
    EXPECT_FALSE(std::filesystem::exists(*tmp / "b2"));
    auto found = offMain([] { return Cloud::downloadBLOB("b2").call(); });
    ASSERT_TRUE(found);
    EXPECT_EQ(TempDir::read(*tmp / "b2"), "late");
    EXPECT_EQ(env.backend.requests("/v1/blob/b2").size(), 2u);
}

TEST(DownloadTest, UnusableNamesAreRefusedBeforeSending) {
    CloudEnvironment env;
    env.auth->signIn();
    for (const char* id : {"", ".", ".."}) {
        auto result = offMain([&] { return Cloud::downloadBLOB(id).call(); });
        ASSERT_FALSE(result) << id;
    }
    // A name that would reach into another folder is refused before anything is fetched.
    env.backend.on("GET", "/v1/blob/a/b", FakeBackend::Reply::text(200, "x"));
    for (const bool unique : {false, true}) {
        SCOPED_TRACE(unique);
        auto slash = offMain([unique] {
            auto request = Cloud::downloadBLOB("a/b");
            if (unique) request.intoUniqueFile();
            return request.call();
        });
        ASSERT_FALSE(slash);
        EXPECT_EQ(slash.error().description(), "CloudError: Unexpected error: Failed to copy a/b");
    }
    EXPECT_TRUE(env.backend.requests("/v1/blob/a/b").empty());
}

TEST(DownloadFileTest, OnlyASuccessfulAnswerReplacesTheDestination) {
    CloudEnvironment env;
    env.backend.on("GET", "/video.mp4", FakeBackend::Reply::text(200, "video", "video/mp4"));
    env.backend.on("GET", "/missing.mp4", FakeBackend::Reply::text(404, "<html>not found</html>", "text/html"));
    env.backend.on("GET", "/drop.mp4", FakeBackend::Reply::dropped());
    auto fetch = [&](const char* path, const std::filesystem::path& to) {
        std::promise<std::expected<void, std::string>> done;
        auto handle = Cloud::DownloadRequest::downloadFile(QUrl(env.backend.baseUrl() + path), fileUrl(to),
                                                           [&](auto r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    };
    const auto target = env.appRoot.write("video.mp4", "old");
    EXPECT_TRUE(fetch("/video.mp4", target));
    EXPECT_EQ(TempDir::read(target), "video");
    auto notFound = fetch("/missing.mp4", target);
    ASSERT_FALSE(notFound);
    EXPECT_EQ(notFound.error(), "HTTP 404");
    EXPECT_FALSE(fetch("/drop.mp4", target));
    EXPECT_EQ(TempDir::read(target), "video");
    // The plain fetch carries none of the backend's headers.
    EXPECT_FALSE(env.backend.requests("/video.mp4").at(0).hasHeader("Authorization"));
}

}  // namespace file_transfer_test
