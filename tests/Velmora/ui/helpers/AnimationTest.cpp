// The vector animations, their presets, and the rotating views.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QWindow>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"
#include "support/WindowExposure.h"
#include "Platform/Bundle.h"
#include "Platform/Lottie.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Rotating.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::setAnimationsEnabled(true);
    }
    void TearDown() override { style::setAnimationsEnabled(false); }
};

int opaquePixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
    return n;
}

TEST_F(AnimationTest, FileNamesAreExactAndEveryFileLoadsAndDraws) {
    for (auto name : {AnimationFileName::ask_loading, AnimationFileName::shimmer, AnimationFileName::rotating_dots,
                      AnimationFileName::wave}) {
        EXPECT_EQ(animationFileNameFromRaw(rawValue(name)), name);
        auto animation = AnimationPlayerView::load(rawValue(name));
        ASSERT_NE(animation, nullptr) << rawValue(name);
        EXPECT_EQ(AnimationPlayerView::load(rawValue(name)), animation);  // shared cache
    }
    for (const char* other : {"Ask_Loading", "wave.json", "", "spinner"}) {
        EXPECT_EQ(animationFileNameFromRaw(other), std::nullopt) << other;
    }

    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    for (auto name : {AnimationFileName::ask_loading, AnimationFileName::rotating_dots, AnimationFileName::wave}) {
        auto* view = new AnimationView({name, AnimationLoopMode::loop, AnimationContentMode::aspectFit, 1, {64, 64},
                                        std::nullopt, false});
        row->addWidget(view);
    }
    row->addWidget(new AnimationView({AnimationFileName::shimmer, AnimationLoopMode::loop,
                                      AnimationContentMode::aspectFill, 1, {120, 40}, style::hex("#CCCCD0"), false}));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    for (int i = 0; i < 3; ++i) {
        auto* view = static_cast<AnimationView*>(row->itemAt(i)->widget());
        EXPECT_EQ(view->size(), QSize(64, 64));
        EXPECT_GT(opaquePixels(view->player()->renderedFrame()), 50);
    }
    test::snapshot(sheet, "animations-first-frames");
}

TEST_F(AnimationTest, PlayAndStopFollowUpdatesAndStopGoesBackToTheFirstFrame) {
    AnimationView view({AnimationFileName::ask_loading, AnimationLoopMode::loop, AnimationContentMode::aspectFit, 1,
                        {50, 50}, std::nullopt, true});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    AnimationPlayerView* player = view.player();
    EXPECT_TRUE(player->isPlaying());
    QTRY_VERIFY(player->currentFrame() > 2);

    view.updateAnimation(false, 1, AnimationLoopMode::loop);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentFrame(), 0);

    view.updateAnimation(true, 2, AnimationLoopMode::playOnce);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->speed(), 2);
    EXPECT_EQ(player->loopMode(), AnimationLoopMode::playOnce);
    // Played once, it stops on its last frame.
    QTRY_VERIFY_WITH_TIMEOUT(!player->isPlaying(), 3000);
    EXPECT_EQ(player->currentFrame(), static_cast<double>(player->totalFrames() - 1));
}

// A looping animation nobody can see keeps playing, but its frame timer
// stops: the Learn page's hidden loading views woke the main thread at 30 Hz.
TEST_F(AnimationTest, FramesAdvanceOnlyWhileTheViewIsOnScreen) {
    QWidget window;
    auto* stack = new QStackedLayout(&window);
    auto* page = new QWidget;
    auto* loading = new LoadingIndicator({40, 40}, page);
    auto* content = new QLabel("content");
    stack->addWidget(page);
    stack->addWidget(content);
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AnimationPlayerView* player = loading->player();
    ASSERT_TRUE(player->isTicking());

    struct Case {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"stacked away", [&] { stack->setCurrentWidget(content); }, [&] { stack->setCurrentWidget(page); }},
        {"view hidden", [&] { loading->hide(); }, [&] { loading->show(); }},
        {"window minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
        {"window covered", [&] { test::reportExposed(*window.windowHandle(), false); },
         [&] { test::reportExposed(*window.windowHandle(), true); }},
        {"window hidden", [&] { window.hide(); }, [&] { window.show(); }},
    };
    for (const Case& c : cases) {
        // The window system's own reports (a state change, an expose) arrive too.
        c.hide();
        QCoreApplication::processEvents();
        EXPECT_FALSE(player->isTicking()) << c.name;
        EXPECT_TRUE(player->isPlaying()) << c.name;
        const double frame = player->currentFrame();
        c.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->isTicking(); })) << c.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return player->currentFrame() != frame; })) << c.name;
    }

    // Stopped, it stays still when it comes back on screen.
    loading->updateAnimation(false, 1, AnimationLoopMode::loop);
    stack->setCurrentWidget(content);
    stack->setCurrentWidget(page);
    EXPECT_FALSE(player->isTicking());
    // Asked to play while out of sight, it starts only once seen.
    stack->setCurrentWidget(content);
    loading->updateAnimation(true, 1, AnimationLoopMode::loop);
    EXPECT_FALSE(player->isTicking());
    stack->setCurrentWidget(page);
    EXPECT_TRUE(player->isTicking());
}

TEST_F(AnimationTest, WithAnimationsOffAPlayOnceJumpsToItsEndAndALoopStandsStill) {
    style::setAnimationsEnabled(false);
    AnimationView once({AnimationFileName::wave, AnimationLoopMode::playOnce, AnimationContentMode::aspectFit, 1,
                        {40, 40}, std::nullopt, true});
    AnimationView loop({AnimationFileName::wave, AnimationLoopMode::loop, AnimationContentMode::aspectFit, 1,
                        {40, 40}, std::nullopt, true});
    EXPECT_FALSE(once.player()->isPlaying());
    EXPECT_EQ(once.player()->currentFrame(), static_cast<double>(once.player()->totalFrames() - 1));
    EXPECT_FALSE(loop.player()->isPlaying());
    EXPECT_EQ(loop.player()->currentFrame(), 0);
}

TEST_F(AnimationTest, AspectFillCoversTheFrameAndCropsWhileAspectFitShowsAll) {
    auto frame = [](AnimationContentMode mode) {
        AnimationView view({AnimationFileName::ask_loading, AnimationLoopMode::loop, mode, 1, {200, 100}, std::nullopt,
                            false});
        return view.player()->renderedFrame();
    };
    const QImage fit = frame(AnimationContentMode::aspectFit);
    const QImage fill = frame(AnimationContentMode::aspectFill);
    ASSERT_EQ(fit.size(), QSize(200, 100));
    ASSERT_EQ(fill.size(), QSize(200, 100));
    // The first dot sits at x 70 when fitted, at x 40 (twice as big) when filling.
    EXPECT_EQ(qAlpha(fit.pixel(40, 50)), 0);
    EXPECT_GT(qAlpha(fill.pixel(40, 50)), 0);
    EXPECT_GT(qAlpha(fit.pixel(70, 50)), 0);
}

// The threads of this process that carry the main thread's name: a library's
// threads started from the main thread without naming themselves.
int threadsNamedLikeMain() {
    const auto nameOf = [](const std::filesystem::path& comm) {
        std::ifstream in(comm);
        std::string name;
        std::getline(in, name);
        return name;
    };
    const std::string mainName = nameOf("/proc/self/comm");
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) count += nameOf(task.path() / "comm") == mainName;
    return count;
}

TEST_F(AnimationTest, DrawingFramesStartsNoThreads) {
    // Nothing may have drawn an animation in this process before.
    if (!qEnvironmentVariableIsSet("VELMORA_ANIMATION_THREADS_CHILD")) {
        test::expectPassesInOwnProcess({{"VELMORA_ANIMATION_THREADS_CHILD", "1"}});
        return;
    }
    const int before = threadsNamedLikeMain();
    for (auto name : {AnimationFileName::ask_loading, AnimationFileName::shimmer, AnimationFileName::rotating_dots,
                      AnimationFileName::wave}) {
        auto animation = AnimationPlayerView::load(rawValue(name));
        ASSERT_NE(animation, nullptr);
        EXPECT_GT(opaquePixels(renderAnimationFrame(*animation, 3, {64, 64}, AnimationContentMode::aspectFit)), 50);
    }
    EXPECT_EQ(threadsNamedLikeMain(), before);
}

// Every frame of every file, at a square and an odd size, against rlottie's
// own rasterizer: only antialiased edges may differ.
TEST_F(AnimationTest, FramesMatchRlottiesRasterizer) {
    const platform::Lottie* lottie = platform::Lottie::get();
    ASSERT_NE(lottie, nullptr);
    for (auto name : {AnimationFileName::ask_loading, AnimationFileName::shimmer, AnimationFileName::rotating_dots,
                      AnimationFileName::wave}) {
        const std::string path = VELMORA_SOURCE_DIR "/resources/animations/" + std::string(rawValue(name)) + ".json";
        auto ours = VectorAnimation::fromFile(path);
        ASSERT_NE(ours, nullptr);
        std::unique_ptr<Lottie_Animation, void (*)(Lottie_Animation*)> reference(lottie->lottie_animation_from_file(path.c_str()),
                                                                                 lottie->lottie_animation_destroy);
        for (const QSize size : {QSize(64, 64), QSize(97, 41)}) {
            for (std::size_t frame = 0; frame < ours->totalFrame(); ++frame) {
                QImage drawn(size, QImage::Format_ARGB32_Premultiplied), expected(size, QImage::Format_ARGB32_Premultiplied);
                drawn.fill(Qt::transparent);
                expected.fill(Qt::transparent);
                ours->render(frame, reinterpret_cast<std::uint32_t*>(drawn.bits()), size.width(), size.height(), drawn.bytesPerLine());
                lottie->lottie_animation_render(reference.get(), frame, reinterpret_cast<std::uint32_t*>(expected.bits()),
                                                size.width(), size.height(), expected.bytesPerLine());
                int painted = 0, apart = 0, worst = 0;
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                        painted += qAlpha(b) > 0;
                        apart += d > 48;
                        worst = std::max(worst, d);
                    }
                }
                ASSERT_GT(painted, 0) << rawValue(name) << " frame " << frame;
                EXPECT_LE(apart, painted / 20) << rawValue(name) << " frame " << frame << " at " << size.width() << "x"
                                               << size.height() << ", worst difference " << worst;
            }
        }
    }
}

TEST_F(AnimationTest, AMissingFileLeavesAnEmptyFrameAndOneLineOnStandardOutput) {
    test::TempDir empty;
    platform::Bundle::setResourcesDirectory(empty.path());
    testing::internal::CaptureStdout();
    AnimationView view({AnimationFileName::wave, AnimationLoopMode::loop, AnimationContentMode::aspectFit, 1, {30, 20},
                        QColor(Qt::red), true});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Could not load the JSON animation file wave\n");
    EXPECT_EQ(view.size(), QSize(30, 20));
    EXPECT_FALSE(view.player()->hasAnimation());
    view.updateAnimation(true, 3, AnimationLoopMode::playOnce);  // still reaches the empty player
    EXPECT_EQ(view.player()->speed(), 3);
    EXPECT_FALSE(view.player()->isPlaying());
    EXPECT_EQ(view.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    platform::Bundle::setResourcesDirectory(std::nullopt);
}

TEST_F(AnimationTest, PresetsPlayTheirAnimationAndTheWaveFollowsItsStoppedState) {
    LoadingIndicator loading({40, 40});
    RotatingLoadingView rotating({50, 50});
    EXPECT_TRUE(loading.player()->isPlaying());
    EXPECT_EQ(loading.player()->loopMode(), AnimationLoopMode::loop);
    EXPECT_EQ(loading.player()->contentMode(), AnimationContentMode::aspectFit);
    EXPECT_TRUE(rotating.player()->isPlaying());
    EXPECT_EQ(rotating.size(), QSize(50, 50));

    TranscriptWaveView wave(std::nullopt, {40, 20});
    AnimationPlayerView* player = wave.animation()->player();
    EXPECT_EQ(wave.size(), QSize(36, 20));
    EXPECT_EQ(wave.animation()->geometry(), QRect(-4, 0, 40, 20));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->loopMode(), AnimationLoopMode::loop);
    struct Case {
        std::optional<bool> stopped;
        bool playing;
        AnimationLoopMode loop;
    };
    for (const auto& c : {Case{false, false, AnimationLoopMode::loop}, Case{true, false, AnimationLoopMode::playOnce},
                          Case{std::nullopt, true, AnimationLoopMode::loop}}) {
        wave.setStopped(c.stopped);
        EXPECT_EQ(player->isPlaying(), c.playing);
        EXPECT_EQ(player->loopMode(), c.loop);
        if (!c.playing) {
            EXPECT_EQ(player->currentFrame(), 0);
        }
    }
}

TEST_F(AnimationTest, RotatingViewsTurnEndlesslyAtTheirPace) {
    auto* picture = new QLabel;
    picture->setPixmap(style::icon("velmora", {32, 32}));
    RotatingNSView spinning(picture, 40, 40, 2);
    EXPECT_EQ(spinning.size(), QSize(40, 40));
    EXPECT_EQ(spinning.rotation()->objectName(), "rotationAnimation");
    EXPECT_EQ(spinning.rotation()->duration(), 2000);
    EXPECT_EQ(spinning.rotation()->loopCount(), -1);
    EXPECT_NE(spinning.rotation()->state(), QAbstractAnimation::Running);  // not on screen yet
    spinning.show();
    QTRY_VERIFY(spinning.angle() > 0);
    spinning.hide();
    EXPECT_NE(spinning.rotation()->state(), QAbstractAnimation::Running);
    spinning.show();
    EXPECT_EQ(spinning.rotation()->state(), QAbstractAnimation::Running);

    RotatingRing ring(6, style::color("plum"));
    EXPECT_EQ(ring.size(), QSize(16, 16));  // whatever the line width
    EXPECT_EQ(ring.isRotating(), 0);
    ring.show();
    QTRY_VERIFY(ring.isRotating() > 0);
    ring.hide();
    const double stoppedAt = ring.isRotating();
    QTest::qWait(50);
    EXPECT_EQ(ring.isRotating(), stoppedAt);
}

TEST(RotatingGallery, RingAtRest) {
    test::useSourceResources();
    style::setAnimationsEnabled(false);
    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    row->addWidget(new RotatingRing(2, style::color("plum")));
    row->addWidget(new RotatingRing(3, style::color("dark-headings")));
    auto* picture = new QLabel;
    picture->setPixmap(style::icon("velmora", {24, 24}));
    row->addWidget(new RotatingNSView(picture, 32, 32, 1));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    test::snapshot(sheet, "rotating-ring-at-rest");
}

} // namespace
} // namespace velmora::app
