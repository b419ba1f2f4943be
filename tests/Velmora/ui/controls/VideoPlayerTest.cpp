#include <QSlider>
#include <gtest/gtest.h>

#include "Platform/AudioPlayer.h"
#include "Platform/MediaModule.h"
#include "Platform/VideoPlayer.h"
#include "ControlsTestSupport.h"
#include "VideoFixture.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmVideoPlayer.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;

class VideoPlayerTest : public test::ControlsTest {};

TEST_F(VideoPlayerTest, WaitsForPlayThenShowsTheVideo) {
    test::TempDir dir;
    const auto file = dir / "walkthrough.mp4";
    ASSERT_TRUE(test::writeTestVideo(file));
    VmVideoPlayer view(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_EQ(view.size(), QSize(274, 160));
    ASSERT_TRUE(test::showAndWait(view));
    ASSERT_NE(view.player(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.player()->status() == platform::VideoPlayer::Status::loaded; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(view.player()->state(), platform::VideoPlayer::State::stopped); // no autoplay
    EXPECT_EQ(view.positionSlider()->maximum(), int(view.player()->duration()));
    EXPECT_EQ(view.playButton()->accessibleName(), "Play");
    test::snapshot(view, "video-player-video-before-play");

    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    EXPECT_EQ(view.player()->state(), platform::VideoPlayer::State::playing);
    EXPECT_EQ(view.playButton()->accessibleName(), "Pause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.currentFrame().isNull() && view.player()->position() > 300; }, 10000));
    EXPECT_GT(view.positionSlider()->value(), 0);
    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    EXPECT_EQ(view.player()->state(), platform::VideoPlayer::State::paused);
    test::snapshot(view, "video-player-video-paused");
}

TEST_F(VideoPlayerTest, AnAddressThatCannotLoadLeavesNoPicture) {
    test::TempDir dir;
    for (const std::optional<QUrl>& url : {std::optional<QUrl>(QUrl::fromLocalFile(QString::fromStdString((dir / "missing.mp4").string()))),
                                           std::optional<QUrl>()}) {
        VmVideoPlayer view(url);
        ASSERT_TRUE(test::showAndWait(view));
        QTest::mouseClick(view.playButton(), Qt::LeftButton);
        QTest::qWait(500);
        EXPECT_TRUE(view.currentFrame().isNull());
        EXPECT_EQ(view.size(), QSize(274, 160));
    }
}

// The players come from a module loaded with the first one: when it cannot be
// loaded, or is not ours, the view stays still and says why, and a recording
// cannot be opened either.
TEST_F(VideoPlayerTest, WithoutTheMediaModuleTheViewStaysStillAndTheLogSaysWhy) {
    test::TempDir dir;
    const auto file = dir / "walkthrough.mp4";
    ASSERT_TRUE(test::writeTestVideo(file));
    const auto url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    const struct {
        std::string module;
        std::string why;
    } cases[] = {
        {(dir / "libVelmoraMedia-missing.so").string(), "could not load the media module: "},
        {"libm.so.6", "could not find the media module's entry in libm.so.6"},
    };
    platform::AudioPlayer::install(nullptr); // the machine's player
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module);
        platform::MediaModule::setLocation(c.module);
        VmVideoPlayer view(url);
        EXPECT_EQ(view.player(), nullptr);
        EXPECT_TRUE(test::loggedContaining("<mediaUnavailable> no video player: " + c.why));
        ASSERT_TRUE(test::showAndWait(view));
        QTest::mouseClick(view.playButton(), Qt::LeftButton);
        EXPECT_EQ(view.playButton()->accessibleName(), "Play");
        EXPECT_TRUE(view.currentFrame().isNull());
        test::snapshot(view, "video-player-no-player");

        auto opened = platform::AudioPlayer::open(url);
        ASSERT_FALSE(opened);
        EXPECT_NE(opened.error().find(c.why), std::string::npos) << opened.error();
    }
    platform::MediaModule::setLocation(std::nullopt);
    EXPECT_TRUE(platform::VideoPlayer::make());
}
