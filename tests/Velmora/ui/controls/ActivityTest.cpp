#include "Velmora/ui/controls/Activity.h"

#include <QVariantAnimation>
#include <gtest/gtest.h>

#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/core/Telemetry.h"
#include "support/MainQueue.h"
#include "support/RecordingFakes.h"
#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::system_clock;

struct RecordingScope {
    explicit RecordingScope(bool on) {
        AudioRecorderManager::shared().recordingSession.send(on ? test::makeFakeSession(folder.path()) : nullptr);
    }
    test::TempDir folder;
    ~RecordingScope() { AudioRecorderManager::shared().recordingSession.send(nullptr); }
};

} // namespace

TEST(ActivityTest, RecentUsageOrARecordingCountsAsActive) {
    const auto now = Clock::now();
    const struct {
        const char* name;
        std::optional<Clock::duration> lastCommandAgo; // none: nothing recorded yet
        bool recording;
        bool active;
    } cases[] = {
        {"nothing recorded", std::nullopt, false, false},
        {"nothing recorded, recording", std::nullopt, true, true},
        {"exactly 300 s ago", 300s, false, false},
        {"a moment under 300 s ago", 300s - 1ms, false, true},
        {"an hour ago", 1h, false, false},
        {"an hour ago, recording", 1h, true, true},
    };
    for (const auto& c : cases) {
        RecordingScope recording(c.recording);
        Telemetry::shared().lastCommandAt.store(c.lastCommandAgo ? now - *c.lastCommandAgo : Clock::time_point::min());
        EXPECT_EQ(Activity::isActive(300, now), c.active) << c.name;
    }
    Telemetry::shared().lastCommandAt.store(Clock::time_point::min());
}

TEST(ActivityTest, AnimateOnMainDefersToALaterTurnInsideTheSpring) {
    EXPECT_FALSE(Activity::isAnimating());
    bool ran = false;
    bool animatingInside = false;
    Activity::animateOnMain([&] {
        ran = true;
        animatingInside = Activity::isAnimating();
    });
    EXPECT_FALSE(ran); // never within the call, also on the main thread
    ASSERT_TRUE(test::drainMainQueue([&] { return ran; }));
    EXPECT_TRUE(animatingInside);
    EXPECT_FALSE(Activity::isAnimating());

    bool inside = false;
    Activity::animate([&] { inside = Activity::isAnimating(); });
    EXPECT_TRUE(inside);
}

TEST(ActivityTest, SpringCurveEndsAtOneAfterASmallOvershoot) {
    const QEasingCurve curve = Activity::springCurve();
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0.0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1.0);
    double most = 0;
    for (int i = 0; i <= 1000; ++i) most = std::max(most, curve.valueForProgress(i / 1000.0));
    EXPECT_GT(most, 1.02);
    EXPECT_LT(most, 1.03);
    EXPECT_DOUBLE_EQ(Activity::spring().stiffness, 270.0);

    QVariantAnimation animation;
    Activity::configure(animation);
    EXPECT_EQ(animation.duration(), Activity::springDurationMs);
    double last = -1;
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [&](const QVariant& v) { last = v.toDouble(); });
    Activity::setAnimationsEnabled(false);
    Activity::run(animation, 0.0, 10.0);
    Activity::setAnimationsEnabled(true);
    EXPECT_EQ(last, 10.0);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
}
