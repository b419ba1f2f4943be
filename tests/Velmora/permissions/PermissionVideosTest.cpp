// The onboarding videos: fetched once into the permissions directory, only
// from a successful answer, found by exact name, and shown with a spinner
// while the download runs.
#include <fstream>


#include "Platform/VideoPlayer.h"
#include "Velmora/permissions/PermissionsVideoPlayer.h"
#include "Velmora/permissions/PermissionsVideoPlayerViewModel.h"
#include "Velmora/ui/controls/VmVideoPlayer.h"
#include "VelmoraKit/system/System.h"
#include "WalkthroughFixture.h"
#include "support/RecentLog.h"

using namespace velmora;
using namespace velmora::test;
using app::Permission;
using app::PermissionsVideoPlayer;
using app::PermissionsVideoPlayerViewModel;

namespace {

class PermissionVideos : public WalkthroughFixture {
protected:
    std::size_t videoRequests() const { return learn.count(TutorialBackend::Route::video); }
    bool downloadEnds(PermissionsVideoPlayerViewModel& model) {
        return eventually([&] { return !model.isVideoDownloading.value(); });
    }
};

TEST_F(PermissionVideos, AVideoIsFetchedOnceIntoThePermissionsDirectoryUnderItsRawValue) {
    const auto bytes = serveVideo("screen_recording");
    auto model = PermissionsVideoPlayerViewModel::make();
    model->permission = Permission::screenRecording;
    EXPECT_FALSE(model->isVideoDownloaded());

    model->downloadVideo();
    model->downloadVideo(); // one transfer per view model
    EXPECT_TRUE(model->isVideoDownloading.value());
    ASSERT_TRUE(downloadEnds(*model));
    EXPECT_EQ(videoRequests(), 1u);
    ASSERT_TRUE(model->downloadedVideoURL());
    EXPECT_EQ(model->downloadedVideoURL()->filename(), "screenRecording.mp4");
    EXPECT_EQ(TempDir::read(*model->downloadedVideoURL()), bytes.toStdString());
    EXPECT_FALSE(model->hasDownloadTask());
    EXPECT_TRUE(wasLogged(std::nullopt, "video for screenRecording downloaded"));
    // Nothing but the video lies in the directory: no temporary file is left.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(*System::permissionsDirectory())) {
        if (!e.path().filename().string().starts_with(".")) entries.push_back(e.path().filename());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"screenRecording.mp4"});
}

TEST_F(PermissionVideos, AnErrorPageOrAnUnreachableHostIsNeverKeptAsTheVideo) {
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        const char* logged;
    };
    const Case cases[] = {
        {"not found", FakeBackend::Reply::text(404, "<html>Not Found</html>", "text/html"), "video download error: HTTP 404"},
        {"forbidden", FakeBackend::Reply::text(403, "<html>Forbidden</html>", "text/html"), "video download error: HTTP 403"},
        {"connection dropped", FakeBackend::Reply::dropped(), "video download error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        learn.replyToVideo("microphone", c.reply);
        const auto before = videoRequests();
        auto model = PermissionsVideoPlayerViewModel::make();
        model->permission = Permission::microphone;
        model->downloadVideo();
        ASSERT_TRUE(downloadEnds(*model));
        EXPECT_FALSE(model->isVideoDownloaded());
        EXPECT_TRUE(loggedContaining(c.logged));
        // No attempt of ours after the end (the transport itself may retry
        // a dropped connection once before reporting it).
        const auto atEnd = videoRequests();
        EXPECT_GT(atEnd, before);
        drainMainQueue({}, std::chrono::milliseconds(300));
        EXPECT_EQ(videoRequests(), atEnd);
    }
}

TEST_F(PermissionVideos, TheCachedVideoIsAVisibleEntryWhosePathHoldsTheRawValue) {
    TempDir directory;
    struct Case {
        std::vector<std::string> files;
        const char* found; // "" when none
    };
    const Case cases[] = {
        {{"microphone.mp4"}, "microphone.mp4"},
        {{"microphone.mov"}, "microphone.mov"},
        {{"old-microphone-test.mov"}, "old-microphone-test.mov"},
        {{"screenRecording.mp4", "plugin.mp4", "my microphone"}, "my microphone"},
        {{".microphone.mp4"}, ""},                    // hidden
        {{"Microphone.mp4", "mic.mp4"}, ""},          // letter case counts
        {{"screenRecording.mp4", "plugin.mp4"}, ""},
    };
    for (const auto& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(directory.path())) std::filesystem::remove_all(entry);
        for (const auto& f : c.files) directory.write(f, "video");
        const auto found = PermissionsVideoPlayerViewModel::findVideo("microphone", directory.path());
        EXPECT_EQ(found ? found->filename().string() : "", c.found) << c.files.front();
    }
}

TEST_F(PermissionVideos, ACancelledDownloadClearsTheFlagAtOnceAndLeavesTheNextOneAlone) {
    serveVideo("microphone");
    serveVideo("accessibility");
    learn.delay(TutorialBackend::Route::video, 800);
    auto model = PermissionsVideoPlayerViewModel::make();
    model->permission = Permission::accessibility;
    model->downloadVideo();
    ASSERT_TRUE(learn.waitFor(TutorialBackend::Route::video, 1));
    model->cancelDownload();
    EXPECT_FALSE(model->isVideoDownloading.value());

    model->permission = Permission::microphone;
    model->downloadVideo();
    EXPECT_TRUE(model->isVideoDownloading.value());
    ASSERT_TRUE(downloadEnds(*model));
    EXPECT_TRUE(model->isVideoDownloaded());
    model->permission = Permission::accessibility;
    EXPECT_FALSE(model->isVideoDownloaded());
}

TEST_F(PermissionVideos, TheViewPlaysTheCachedFileOrStreamsWithASpinnerUntilTheDownloadEnds) {
    serveVideo("microphone");
    auto model = PermissionsVideoPlayerViewModel::make();
    model->permission = Permission::microphone;
    learn.delay(TutorialBackend::Route::video, 600);
    model->downloadVideo();

    // During the download: the remote file under the spinner.
    PermissionsVideoPlayer during(model, Permission::microphone, {274, 160});
    ASSERT_TRUE(showAndWait(during));
    ASSERT_NE(during.vmPlayer(), nullptr);
    EXPECT_EQ(during.vmPlayer()->url()->scheme(), "http");
    EXPECT_TRUE(during.shouldShowLoading());
    EXPECT_TRUE(during.loadingOverlay()->isVisible());
    EXPECT_EQ(during.loadingOverlay()->size(), QSize(274, 160));
    snapshot(during, "permission-videos-downloading");

    // Done: the spinner goes and the cached copy plays.
    ASSERT_TRUE(eventually([&] { return !during.shouldShowLoading(); }));
    EXPECT_FALSE(during.loadingOverlay()->isVisible());
    EXPECT_TRUE(during.vmPlayer()->player()->source().isLocalFile());
    EXPECT_EQ(during.vmPlayer()->player()->state(), platform::VideoPlayer::State::playing);

    // Made with the file cached: the file, no request, nothing plays by itself.
    const auto requests = videoRequests();
    PermissionsVideoPlayer cached(model, Permission::microphone, {274, 160});
    ASSERT_TRUE(showAndWait(cached));
    EXPECT_TRUE(cached.vmPlayer()->url()->isLocalFile());
    EXPECT_FALSE(cached.loadingOverlay()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cached.vmPlayer()->player()->status() == platform::VideoPlayer::Status::loaded; }, 10000));
    EXPECT_EQ(cached.vmPlayer()->player()->state(), platform::VideoPlayer::State::stopped);
    EXPECT_EQ(videoRequests(), requests);
    snapshot(cached, "permission-videos-cached");
}

TEST_F(PermissionVideos, AFailedDownloadHidesTheSpinnerAndStaysOnTheStream) {
    learn.replyToVideo("microphone", FakeBackend::Reply::text(500, "oops").after(300));
    auto model = PermissionsVideoPlayerViewModel::make();
    model->permission = Permission::microphone;
    model->downloadVideo();
    PermissionsVideoPlayer view(model, Permission::microphone, {274, 160});
    ASSERT_TRUE(showAndWait(view));
    EXPECT_TRUE(view.shouldShowLoading());
    ASSERT_TRUE(eventually([&] { return !view.shouldShowLoading(); }));
    EXPECT_EQ(view.vmPlayer()->player()->source().scheme(), "http");
    EXPECT_NE(view.vmPlayer()->player()->state(), platform::VideoPlayer::State::playing);
}

} // namespace
