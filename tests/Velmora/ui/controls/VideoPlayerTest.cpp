#include <QMediaPlayer>
#include <QSlider>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "VideoFixture.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmVideoPlayer.h"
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.player()->mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::StoppedState); // no autoplay
    EXPECT_EQ(view.positionSlider()->maximum(), int(view.player()->duration()));
    EXPECT_EQ(view.playButton()->accessibleName(), "Play");
    test::snapshot(view, "video-player-video-before-play");

    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PlayingState);
    EXPECT_EQ(view.playButton()->accessibleName(), "Pause");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.currentFrame().isNull() && view.player()->position() > 300; }, 10000));
    EXPECT_GT(view.positionSlider()->value(), 0);
    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    EXPECT_EQ(view.player()->playbackState(), QMediaPlayer::PausedState);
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
