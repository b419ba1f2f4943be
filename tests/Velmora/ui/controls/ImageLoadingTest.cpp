#include <filesystem>

#include <QHBoxLayout>
#include <QStackedLayout>
#include <gtest/gtest.h>

#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/AsyncImage.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VelmoraAsyncImage.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "support/CloudTestSupport.h"
#include "ControlsTestSupport.h"
#include "support/FakeBackend.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::app;
using test::FakeBackend;

namespace {

QUrl urlOf(const FakeBackend& backend, const QString& path) { return QUrl(backend.baseUrl() + path); }

// Waits for the loader to publish something after `before` values.
bool waitForPublications(ImageLoader& loader, int count, std::vector<std::optional<QImage>>& seen, Cancellable& sub) {
    sub = loader.image.sink([&](const std::optional<QImage>& image) { seen.push_back(image); });
    return test::drainMainQueue([&] { return int(seen.size()) >= count + 1 && !loader.isLoading(); });
}

} // namespace

TEST(ImageLoaderTest, OneFetchPerLoaderAndRepeatsComeFromItsCache) {
    FakeBackend backend;
    backend.on("GET", "/a.png", FakeBackend::Reply::text(200, test::pngOf(test::solidImage(4, 3, Qt::red)), "image/png").after(200));
    ImageLoader loader;
    std::vector<std::optional<QImage>> seen;
    Cancellable sub;
    loader.load(urlOf(backend, "/a.png"));
    loader.load(urlOf(backend, "/a.png")); // still loading: refused
    EXPECT_TRUE(loader.isLoading());
    ASSERT_TRUE(waitForPublications(loader, 1, seen, sub));
    ASSERT_TRUE(seen.back().has_value());
    EXPECT_EQ(seen.back()->size(), QSize(4, 3));
    EXPECT_EQ(backend.requests("/a.png").size(), 1u);

    loader.load(urlOf(backend, "/a.png"));
    EXPECT_EQ(seen.size(), 2u); // never delivered within the call
    ASSERT_TRUE(test::drainMainQueue([&] { return seen.size() == 3 && !loader.isLoading(); }));
    EXPECT_TRUE(seen.back().has_value());
    EXPECT_EQ(backend.requests("/a.png").size(), 1u); // from the cache

    ImageLoader other; // the cache is the loader's own
    std::vector<std::optional<QImage>> otherSeen;
    Cancellable otherSub;
    other.load(urlOf(backend, "/a.png"));
    ASSERT_TRUE(waitForPublications(other, 1, otherSeen, otherSub));
    EXPECT_EQ(backend.requests("/a.png").size(), 2u);
}

TEST(ImageLoaderTest, AnythingButAPictureLeavesNoImage) {
    FakeBackend backend;
    backend.on("GET", "/error", FakeBackend::Reply::text(404, "<html>Not found</html>", "text/html"));
    backend.on("GET", "/gone", FakeBackend::Reply::dropped());
    backend.on("GET", "/pic", FakeBackend::Reply::text(200, test::pngOf(test::solidImage(2, 2, Qt::blue)), "image/png"));
    const struct {
        QString url;
        bool fetched;
    } cases[] = {
        {backend.baseUrl() + "/error", true},
        {backend.baseUrl() + "/gone", true},
        {"file:///etc/hostname", false}, // only web addresses are fetched
        {"not a url", false},
    };
    for (const auto& c : cases) {
        ImageLoader loader;
        std::vector<std::optional<QImage>> seen;
        Cancellable sub;
        // A picture first, so that the failure is seen to clear it.
        loader.load(urlOf(backend, "/pic"));
        ASSERT_TRUE(waitForPublications(loader, 1, seen, sub));
        ASSERT_TRUE(seen.back().has_value());
        const auto requestsBefore = backend.requestCount();
        loader.load(QUrl(c.url));
        ASSERT_TRUE(test::drainMainQueue([&] { return seen.size() == 3 && !loader.isLoading(); })) << c.url.toStdString();
        EXPECT_FALSE(seen.back().has_value()) << c.url.toStdString();
        EXPECT_EQ(backend.requestCount() > requestsBefore, c.fetched) << c.url.toStdString();
    }
}

TEST(AsyncImageTest, PlaceholderUntilThePictureArrivesAndLoadsOnAppearance) {
    test::NoAnimations noAnimations;
    FakeBackend backend;
    backend.on("GET", "/avatar.png", FakeBackend::Reply::text(200, test::pngOf(test::solidImage(8, 8, Qt::green)), "image/png"));
    QWidget window;
    window.resize(40, 40);
    auto* placeholder = new QWidget;
    placeholder->setObjectName("placeholder");
    auto* image = new AsyncImage(urlOf(backend, "/avatar.png"), [placeholder] { return placeholder; }, {}, &window);
    image->setGeometry(0, 0, 40, 40);
    EXPECT_EQ(image->currentView(), placeholder);
    EXPECT_EQ(backend.requestCount(), 0u); // nothing until it appears
    ASSERT_TRUE(test::showAndWait(window));
    ASSERT_TRUE(test::drainMainQueue([&] { return image->showsImage(); }));
    auto* shown = dynamic_cast<ImageView*>(image->currentView());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->contentMode(), ImageView::ContentMode::fill);
    EXPECT_EQ(test::pixelAt(window, {20, 20}), QColor(Qt::green));
}

TEST(AsyncImageTest, DestroyingTheViewDuringAFetchPublishesNothing) {
    FakeBackend backend;
    backend.on("GET", "/slow.png", FakeBackend::Reply::text(200, test::pngOf(test::solidImage(8, 8, Qt::green)), "image/png").after(300));
    auto* image = new AsyncImage(urlOf(backend, "/slow.png"), [] { return new QWidget; });
    image->show();
    ASSERT_TRUE(backend.waitForRequests(1));
    delete image;
    // The answer arrives after the view is gone; nothing may touch it.
    QTest::qWait(500);
    EXPECT_TRUE(test::drainMainQueue());
}

// ---- backend blobs ----------------------------------------------------------

namespace {

struct BlobEnvironment {
    test::CloudEnvironment env;
    BlobEnvironment() {
        env.auth->signIn();
        ImageDownloadManager::shared().clear();
    }
    void serve(const std::string& id, FakeBackend::Reply reply) {
        env.backend.on("GET", QString::fromStdString("/v1/blob/" + id), std::move(reply));
    }
    static FakeBackend::Reply png(QColor color, int side = 6) {
        return FakeBackend::Reply::text(200, test::pngOf(test::solidImage(side, side, color)), "image/png");
    }
    std::size_t requests(const std::string& id) const {
        return env.backend.requests(QString::fromStdString("/v1/blob/" + id)).size();
    }
};

bool waitForImage(const VelmoraAsyncImageViewModel& model) {
    return test::drainMainQueue([&] { return model.nsImage.value().has_value(); });
}

} // namespace

TEST(BlobImageTest, DownloadsOnceCachesAndLeavesNoFileBehind) {
    BlobEnvironment blobs;
    const auto id = test::uniqueName("icon");
    blobs.serve(id, BlobEnvironment::png(Qt::red));
    auto first = std::make_shared<VelmoraAsyncImageViewModel>(id, false);
    EXPECT_FALSE(first->nsImage.value().has_value());
    ASSERT_TRUE(waitForImage(*first));
    EXPECT_EQ(first->nsImage.value()->pixelColor(1, 1), QColor(Qt::red));
    const auto tmp = System::tmpDirectory();
    ASSERT_TRUE(tmp);
    EXPECT_FALSE(std::filesystem::exists(*tmp / id));

    // A later model finds it at once, without a download.
    VelmoraAsyncImageViewModel second(id, true);
    EXPECT_TRUE(second.nsImage.value().has_value());
    EXPECT_EQ(blobs.requests(id), 1u);

    // The view shows it on its first rendering.
    VelmoraAsyncImage view(std::make_shared<VelmoraAsyncImageViewModel>(id, false), [] { return new QWidget; });
    EXPECT_TRUE(view.showsImage());
}

TEST(BlobImageTest, SingleRequestGuardRefusesTheDuplicateOnly) {
    BlobEnvironment blobs;
    for (const bool single : {true, false}) {
        const auto id = test::uniqueName("blob");
        blobs.serve(id, BlobEnvironment::png(Qt::blue).after(200));
        auto first = std::make_shared<VelmoraAsyncImageViewModel>(id, single);
        auto second = std::make_shared<VelmoraAsyncImageViewModel>(id, single);
        EXPECT_EQ(ImageDownloadManager::shared().isDownloading(id), single);
        ASSERT_TRUE(waitForImage(*first));
        if (single) {
            EXPECT_TRUE(test::wasLogged(std::nullopt, "imageBeganToDownload"));
            EXPECT_TRUE(test::drainMainQueue());
            EXPECT_FALSE(second->nsImage.value().has_value()); // keeps its placeholder
            EXPECT_EQ(blobs.requests(id), 1u);
        } else {
            ASSERT_TRUE(waitForImage(*second));
            EXPECT_EQ(blobs.requests(id), 2u);
        }
        EXPECT_FALSE(ImageDownloadManager::shared().isDownloading(id));
        EXPECT_TRUE(ImageDownloadManager::shared().cachedImage(id).has_value());
    }
    EXPECT_EQ(ImageDownloadManager::shared().cachedCount(), 2u);
}

TEST(BlobImageTest, FailuresAreLoggedNotCachedAndTriedAgainLater) {
    BlobEnvironment blobs;
    const auto pdf = test::uniqueName("doc");
    blobs.serve(pdf, FakeBackend::Reply::text(200, "%PDF-1.4 not a picture", "application/pdf"));
    const auto missing = test::uniqueName("missing");
    blobs.serve(missing, FakeBackend::Reply::json(404, "{}"));
    {
        VelmoraAsyncImageViewModel model(pdf, false);
        ASSERT_TRUE(test::drainMainQueue([&] { return test::wasLogged("blobWasNotImage", "blob " + pdf + " was not an image"); }));
        VelmoraAsyncImageViewModel again(missing, false);
        // Exactly the model's line: the sign-in's hello may fail with a 404 of its own.
        ASSERT_TRUE(test::drainMainQueue([&] { return test::wasLogged(std::nullopt, "CloudError: HTTP 404"); }));
        EXPECT_FALSE(model.nsImage.value().has_value());
    }
    EXPECT_FALSE(ImageDownloadManager::shared().cachedImage(pdf).has_value());
    const auto tmp = System::tmpDirectory();
    EXPECT_FALSE(std::filesystem::exists(*tmp / pdf));

    blobs.serve(missing, BlobEnvironment::png(Qt::green));
    VelmoraAsyncImageViewModel retry(missing, false);
    ASSERT_TRUE(waitForImage(retry));
    EXPECT_EQ(blobs.requests(missing), 2u);
}

TEST(BlobImageTest, AModelDroppedMidDownloadStillFillsTheCache) {
    BlobEnvironment blobs;
    const auto id = test::uniqueName("late");
    blobs.serve(id, BlobEnvironment::png(Qt::yellow).after(200));
    auto model = std::make_shared<VelmoraAsyncImageViewModel>(id, true);
    ASSERT_TRUE(blobs.env.backend.waitForRequests(1));
    model.reset();
    ASSERT_TRUE(test::drainMainQueue([&] { return ImageDownloadManager::shared().cachedImage(id).has_value(); }));
}

TEST(BlobImageTest, TheCacheIsBoundedAndEmptiedAtSignOut) {
    BlobEnvironment blobs;
    auto& manager = ImageDownloadManager::shared();
    // Each picture is 16 MiB decoded: the fifth pushes out the least recently used.
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(test::uniqueName("big"));
        blobs.serve(ids.back(), BlobEnvironment::png(Qt::gray, 2048));
    }
    for (int i = 0; i < 4; ++i) {
        VelmoraAsyncImageViewModel model(ids[i], false);
        ASSERT_TRUE(waitForImage(model));
    }
    EXPECT_TRUE(manager.cachedImage(ids[0]).has_value()); // now the most recent
    VelmoraAsyncImageViewModel fifth(ids[4], false);
    ASSERT_TRUE(waitForImage(fifth));
    EXPECT_LE(manager.cachedBytes(), ImageDownloadManager::cacheCapacityBytes);
    EXPECT_TRUE(manager.cachedImage(ids[0]).has_value());
    EXPECT_FALSE(manager.cachedImage(ids[1]).has_value());
    EXPECT_TRUE(manager.cachedImage(ids[4]).has_value());

    // A download under way at sign-out does not refill the cache afterwards.
    const auto late = test::uniqueName("late");
    blobs.serve(late, BlobEnvironment::png(Qt::gray).after(300));
    VelmoraAsyncImageViewModel pending(late, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blobs.requests(late) == 1u; }));
    blobs.env.auth->signOutNow();
    EXPECT_EQ(manager.cachedCount(), 0u);
    EXPECT_EQ(manager.cachedBytes(), 0);
    ASSERT_TRUE(waitForImage(pending)); // the model that asked still gets it
    EXPECT_EQ(manager.cachedCount(), 0u);
}

TEST(AppIconTest, LocalIconBlobPictureOrTheGenericIcon) {
    test::NoAnimations noAnimations;
    test::useSourceResources(); // the generic icon ships with them
    auto workspace = platform::sim::SimulatedWorkspace::install();
    const auto bundleId = test::uniqueName("com.example.app");
    workspace->installApplication({bundleId, "/Applications/Example.app", {}, test::pngOf(test::solidImage(16, 16, Qt::red))});

    AppIcon local(bundleId, std::nullopt, 24, false);
    EXPECT_EQ(local.size(), QSize(24, 24));
    auto* localView = dynamic_cast<ImageView*>(local.currentView());
    ASSERT_NE(localView, nullptr);
    EXPECT_EQ(localView->image().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(localView->contentMode(), ImageView::ContentMode::fit);

    const QImage generic = AppIcon::localIcon("com.example.not-installed");
    EXPECT_EQ(generic, NSImage::defaultAppIcon().bitmap());

    BlobEnvironment blobs;
    const auto id = test::uniqueName("appicon");
    blobs.serve(id, BlobEnvironment::png(Qt::blue).after(100));
    AppIcon remote(bundleId, id, 15, false);
    EXPECT_FALSE(remote.showsBlobImage());
    auto* placeholder = dynamic_cast<ImageView*>(remote.currentView());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->image().pixelColor(1, 1), QColor(Qt::red));
    ASSERT_TRUE(test::drainMainQueue([&] { return remote.showsBlobImage(); }));
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new AppIcon(bundleId, std::nullopt, 32, false));
        layout->addWidget(new AppIcon("com.example.not-installed", std::nullopt, 32, false));
        layout->addWidget(new AppIcon(bundleId, id, 32, false)); // the blob is held by now
        test::snapshot(row, "image-loading-app-icons-local-generic-blob");
    }
    auto* picture = dynamic_cast<ImageView*>(remote.currentView());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->contentMode(), ImageView::ContentMode::fill);

    const auto never = test::uniqueName("never");
    blobs.serve(never, FakeBackend::Reply::json(500, "{}"));
    AppIcon failing(bundleId, never, 15, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blobs.requests(never) == 1u; }));
    QTest::qWait(100);
    EXPECT_TRUE(test::drainMainQueue());
    EXPECT_FALSE(failing.showsBlobImage()); // the local icon stays
}
