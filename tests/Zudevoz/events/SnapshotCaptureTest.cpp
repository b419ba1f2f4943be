#include <gtest/gtest.h>

#include <future>

#include <QBuffer>
#include <QFile>
#include <QImage>

#include "Platform/sim/SimulatedMetadataIndex.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/Persister.h"
#include "Zudevoz/capture/DOR.h"
#include "Zudevoz/events/Snapshot.h"
#include "support/CaptureEnvironment.h"
#include "support/RecentLog.h"

using namespace zudevoz;
using velmora::JSON;
using velmora::platform::WindowInfo;
using zudevoz::test::CaptureEnvironment;

namespace {
QByteArray encoded(const char* format, int w = 40, int h = 20) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray fileBytes(const QUrl& url) {
    QFile f(url.toLocalFile());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

bool isJPEG(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8\xFF"); }

double counter(velmora::Telemetry::Counter c) {
    auto table = velmora::telemetry::Counters::shared().snapshot();
    auto it = table.find({velmora::telemetry::CounterType::sum, c, std::nullopt});
    return it == table.end() ? 0 : it->second;
}

std::size_t blobCount(const CaptureEnvironment& env) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(env.blobs.path()), {}));
}

void waitForRemovals() { velmora::Persister::persisterQueue()->syncBarrier([] {}); }

// A desktop with one application (with an icon) and its window 10 on screen.
struct Desktop {
    Desktop() {
        workspace->installApplication({"com.apple.TextEdit", "/Applications/TextEdit.app", {}, encoded("PNG", 64, 64)});
        workspace->installApplication({"com.apple.Safari", "/Applications/Safari.app", {}, encoded("PNG", 64, 64)});
        windows->addWindow(WindowInfo{10, 77, 0, QRectF(5, 6, 700, 500), true, "Doc"});
        windows->setWindowImage(10, encoded("PNG"));
    }
    std::shared_ptr<velmora::platform::sim::SimulatedWorkspace> workspace = velmora::platform::sim::SimulatedWorkspace::install();
    std::shared_ptr<velmora::platform::sim::SimulatedWindowServer> windows = velmora::platform::sim::SimulatedWindowServer::install();
};

std::shared_ptr<DOR> record(DOR::DORType type, const QUrl& link, JSON data, const char* app = "com.apple.TextEdit",
                            std::uint32_t wid = 10) {
    auto now = QDateTime::currentDateTimeUtc();
    return DOR::make("Doc", type, app, wid, data, link, Sensor::generic, std::nullopt, std::nullopt, now, now);
}

std::string browserImage(const QByteArray& bytes) { return "data:image/jpeg;base64," + bytes.toBase64().toStdString(); }
} // namespace

TEST(SnapshotCaptureTest, FileRecordGetsScreenshotSourceIconAndPosition) {
    CaptureEnvironment env;
    Desktop desktop;
    auto doc = env.blobs.write("../report.txt", "my document");
    auto dor = record(DOR::DORType::file, QUrl::fromLocalFile(QString::fromStdString(doc.string())),
                      JSON::makeDictionary({{"extracted", "text"}, {"x", 1}, {"kept", "yes"}}));
    auto s = Snapshot::capture(*dor);
    ASSERT_TRUE(s);
    EXPECT_TRUE(isJPEG(fileBytes(*s->screenshot.load())));
    EXPECT_TRUE(s->screenshot.load()->toLocalFile().endsWith(".jpg"));
    EXPECT_EQ(s->source, dor->deepLink());
    EXPECT_EQ(fileBytes(*s->extracted.load()), "text");
    ASSERT_TRUE(s->icon);
    EXPECT_TRUE(s->icon->toLocalFile().endsWith(".jpg"));
    EXPECT_TRUE(isJPEG(fileBytes(*s->icon))) << "a .jpg icon holds JPEG data";
    EXPECT_EQ(s->position, (SnapshotPosition{5, 6, 700, 500}));
    EXPECT_EQ(s->dorId, dor->id);
    JSON meta = s->metadata.load();
    EXPECT_FALSE(meta["extracted"].exists());
    EXPECT_FALSE(meta["x"].exists());
    EXPECT_EQ(meta["kept"].stringValue(), "yes");
    EXPECT_EQ(counter(velmora::Telemetry::Counter::snapshot_created), 1);

    // A second snapshot writes the cached icon bytes again without asking the workspace.
    auto again = Snapshot::capture(*dor);
    ASSERT_TRUE(again);
    EXPECT_EQ(fileBytes(*again->icon), fileBytes(*s->icon));
    EXPECT_EQ(desktop.workspace->iconRequests(), 1);

    s->wipe();
    waitForRemovals();
    EXPECT_FALSE(QFile::exists(s->screenshot.load()->toLocalFile()));
    EXPECT_FALSE(QFile::exists(s->icon->toLocalFile()));
    EXPECT_TRUE(std::filesystem::exists(doc)) << "the user's document is never removed";
}

TEST(SnapshotCaptureTest, RefusedRecordsMakeNoFiles) {
    CaptureEnvironment env;
    Desktop desktop;
    desktop.workspace->installApplication({"com.apple.Terminal", "/Applications/Terminal.app", {}, std::nullopt});
    Blocklist::add(QUrl("https://secret.com"));

    EXPECT_FALSE(Snapshot::capture(*record(DOR::DORType::abstract, QUrl("app://t"), JSON(), "com.apple.Terminal")));
    EXPECT_EQ(counter(velmora::Telemetry::Counter::snapshot_blocked), 0) << "the built-in list is not counted";
    EXPECT_FALSE(Snapshot::capture(*record(DOR::DORType::web, QUrl("https://secret.com/a"), JSON::makeDictionary({}), "com.apple.Safari")));
    EXPECT_EQ(counter(velmora::Telemetry::Counter::snapshot_blocked), 1);

    // A dirty record whose window is off screen has no screenshot, so no snapshot.
    desktop.windows->addWindow(WindowInfo{11, 77, 0, QRectF(0, 0, 10, 10), false, "Hidden"});
    EXPECT_FALSE(Snapshot::capture(*record(DOR::DORType::abstract, QUrl("app://t"), JSON(), "com.apple.TextEdit", 11)));
    EXPECT_TRUE(velmora::test::loggedContaining("is missing a screenshot"));

    env.signOut();
    EXPECT_FALSE(Snapshot::capture(*record(DOR::DORType::abstract, QUrl("app://t"), JSON())));
    EXPECT_EQ(counter(velmora::Telemetry::Counter::snapshot_blocked), 2);
    EXPECT_EQ(blobCount(env), 0u);
}

TEST(SnapshotCaptureTest, CleanRecordReusesItsUploads) {
    CaptureEnvironment env;
    Desktop desktop;
    auto dor = record(DOR::DORType::abstract, QUrl("app://t"), JSON::makeDictionary({{"extracted", "t"}}), "com.apple.TextEdit", 99);
    dor->isDirty = false;
    dor->mostRecentScreenshotBlobId = "shot";
    dor->mostRecentExtractedBlobId = "ext";
    dor->mostRecentIconBlobId = "icon";
    dor->mostRecentSnapshotId = "snap";
    auto s = Snapshot::capture(*dor);
    ASSERT_TRUE(s) << "the window is gone, but the uploaded screenshot stands in";
    EXPECT_EQ(s->screenshotBlobId.load(), "shot");
    EXPECT_EQ(s->snapshotId.load(), "snap");
    EXPECT_FALSE(s->screenshot.load());
    EXPECT_FALSE(s->extracted.load());
    EXPECT_FALSE(s->icon);
    EXPECT_EQ(blobCount(env), 0u);

    dor->isDirty = true; // the same ids mean nothing for a changed record
    EXPECT_FALSE(Snapshot::capture(*dor));
}

TEST(SnapshotCaptureTest, BrowserScreenshotsAreCheckedBeforeTheyAreWritten) {
    CaptureEnvironment env;
    Desktop desktop;
    const QByteArray jpeg = encoded("JPEG");
    struct Case {
        const char* name;
        JSON screenshot;
        bool written;
    } cases[] = {
        {"jpeg data URL", JSON(browserImage(jpeg)), true},
        {"other prefix", JSON("data:image/png;base64," + jpeg.toBase64().toStdString()), false},
        {"png behind the jpeg prefix", JSON(browserImage(encoded("PNG"))), false},
        {"not base64", JSON("data:image/jpeg;base64,!!!!"), false},
        {"too short", JSON("data:image"), false},
        {"not text", JSON(5), false},
    };
    for (const auto& c : cases) {
        JSON data = JSON::makeDictionary({{"screenshot", c.screenshot}, {"source", "<html/>"}, {"tabId", "1"}});
        auto s = Snapshot::capture(*record(DOR::DORType::web, QUrl("https://site.com/a"), data, "com.apple.Safari", 50));
        EXPECT_EQ(bool(s), c.written) << c.name;
        if (s) {
            EXPECT_EQ(fileBytes(*s->screenshot.load()), jpeg) << "written unchanged";
            EXPECT_EQ(fileBytes(*s->source), "<html/>");
        }
    }
    EXPECT_TRUE(velmora::test::wasLogged(std::nullopt, "failed to convert browser screenshot to image"));
}

TEST(SnapshotCaptureTest, WebDataDecidesSourceExtractedAndPosition) {
    CaptureEnvironment env;
    Desktop desktop;
    const std::string shot = browserImage(encoded("JPEG"));
    struct Case {
        const char* name;
        JSON data;
        bool source, extracted;
        std::optional<SnapshotPosition> position;
    } cases[] = {
        {"numbers", JSON::makeDictionary({{"x", 1}, {"y", 2}, {"screenshotWidth", 30}, {"screenshotHeight", 40}, {"source", "s"}, {"extracted", "e"}}),
         true, true, SnapshotPosition{1, 2, 30, 40}},
        {"texts", JSON::makeDictionary({{"x", "1"}, {"y", "2"}, {"screenshotWidth", "30"}, {"screenshotHeight", "40"}, {"source", 3}}),
         false, false, SnapshotPosition{1, 2, 30, 40}},
        {"fraction", JSON::makeDictionary({{"x", 1.5}, {"y", 2}, {"screenshotWidth", 30}, {"screenshotHeight", 40}, {"extracted", ""}}),
         false, false, std::nullopt},
    };
    for (auto& c : cases) {
        c.data.set({"screenshot"}, shot);
        auto s = Snapshot::capture(*record(DOR::DORType::web, QUrl("https://site.com/a"), c.data, "com.apple.Safari"));
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(bool(s->source), c.source) << c.name;
        EXPECT_EQ(bool(s->extracted.load()), c.extracted) << c.name;
        EXPECT_EQ(s->position, c.position) << c.name;
        EXPECT_FALSE(s->metadata.load()["screenshot"].exists());
    }
    EXPECT_TRUE(velmora::test::loggedContaining("has nil source"));
    EXPECT_TRUE(velmora::test::loggedContaining("refusing to write empty extracted for"));
}

TEST(SnapshotCaptureTest, FilesAboveTheUploadLimitAreDropped) {
    CaptureEnvironment env;
    env.cloud.resources.write("config.yaml", env.cloud.configText + "maximum_upload_size: 0.001\n");
    velmora::Config::resetForTesting();
    Desktop desktop;
    ASSERT_DOUBLE_EQ(Snapshot::maximumUploadSize(), 0.001);
    const std::string big(4096, 'x');

    auto doc = env.blobs.write("../big.txt", big);
    auto file = Snapshot::capture(*record(DOR::DORType::file, QUrl::fromLocalFile(QString::fromStdString(doc.string())),
                                          JSON::makeDictionary({{"extracted", big}})));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->source);
    EXPECT_TRUE(file->sourceTooLarge);
    EXPECT_TRUE(file->extractedTooLarge);
    EXPECT_TRUE(std::filesystem::exists(doc)) << "the document itself is left alone";
    EXPECT_TRUE(velmora::test::loggedContaining("and is too large"));

    JSON data = JSON::makeDictionary({{"screenshot", browserImage(encoded("JPEG", 4, 4))}, {"source", big}});
    auto web = Snapshot::capture(*record(DOR::DORType::web, QUrl("https://site.com"), data, "com.apple.Safari"));
    ASSERT_TRUE(web);
    EXPECT_TRUE(web->sourceTooLarge);
    EXPECT_TRUE(Snapshot::isTooLarge(std::nullopt));
    EXPECT_FALSE(Snapshot::isTooLarge(QUrl::fromLocalFile("/nonexistent/file")));
}

TEST(SnapshotCaptureTest, UploadLimitFallsBackForNonNumbers) {
    CaptureEnvironment env;
    env.cloud.resources.write("config.yaml", env.cloud.configText + "maximum_upload_size: \"5\"\n");
    velmora::Config::resetForTesting();
    EXPECT_DOUBLE_EQ(Snapshot::maximumUploadSize(), 20.0);
}

TEST(SnapshotCaptureTest, ValidityNeedsAScreenshotWithContent) {
    CaptureEnvironment env;
    Snapshot s;
    s.type = DOR::DORType::abstract;
    s.application = "com.x";
    s.deepLink.store(QUrl("app://x"));
    EXPECT_FALSE(s.isTrulyValid());
    s.screenshot.store(QUrl::fromLocalFile(QString::fromStdString(env.blobs.write("empty.jpg", "").string())));
    EXPECT_FALSE(s.isTrulyValid());
    s.screenshot.store(QUrl::fromLocalFile(QString::fromStdString(env.blobs.write("full.jpg", "x").string())));
    EXPECT_TRUE(s.isTrulyValid());
    Blocklist::add(QUrl("com.x"));
    EXPECT_FALSE(s.isTrulyValid());
}

TEST(SnapshotCaptureTest, FileMetadataFillsTextUnlessAbandoned) {
    CaptureEnvironment env;
    Desktop desktop;
    auto index = velmora::platform::sim::SimulatedMetadataIndex::install();
    auto doc = env.blobs.write("../notes.pdf", "n");
    const std::string path = doc.string();
    index->setAttributes(path, std::map<std::string, velmora::platform::MetadataIndex::Value>{
                                   {"kMDItemAuthors", std::vector<std::string>{"Ann", "Bob"}}, {"kMDItemKind", std::string("Text")}});
    index->setText(path, std::string("indexed text"));
    auto dor = record(DOR::DORType::file, QUrl::fromLocalFile(QString::fromStdString(path)), JSON::makeDictionary({}));

    auto s = Snapshot::capture(*dor);
    ASSERT_TRUE(s);
    std::promise<void> done;
    s->fillFileMetadata([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(s->metadata.load()["Kind"].stringValue(), "Text");
    EXPECT_EQ(s->metadata.load()["Authors"].stringValue(), "Ann, Bob");
    EXPECT_EQ(fileBytes(*s->extracted.load()), "indexed text");

    // Text that arrives after the moment was handed on changes nothing.
    index->setTextDelay(1.0);
    auto late = Snapshot::capture(*dor);
    std::promise<void> lateDone;
    late->fillFileMetadata([&] { lateDone.set_value(); });
    late->abandonFileMetadata();
    lateDone.get_future().wait();
    EXPECT_FALSE(late->extracted.load());
    index->finishPending(); // the installed index outlives the test: its importer runs end here
}
