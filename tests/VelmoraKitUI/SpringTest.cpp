#include "VelmoraKit/ui/Spring.h"

#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Largest value over the first `seconds`, sampled every millisecond.
double peak(const SpringParameters& s, double seconds) {
    double most = 0;
    for (int ms = 0; ms <= seconds * 1000; ++ms) most = std::max(most, springValue(s, ms / 1000.0));
    return most;
}

} // namespace

TEST(SpringTest, StepResponsesOfTheThreeDampingKinds) {
    const SpringParameters under{1, 270, 25};                       // damping ratio about 0.76
    const SpringParameters critical = SpringParameters::fromResponse(0.5, 1.0);
    const SpringParameters over{1, 100, 40};
    for (const auto& s : {under, critical, over}) {
        EXPECT_DOUBLE_EQ(springValue(s, 0), 0.0);
        // Starts at rest: the first millisecond barely moves.
        EXPECT_LT(springValue(s, 0.001), 0.001);
    }
    EXPECT_NEAR(peak(under, 1.0) - 1, 0.025, 0.002); // overshoots about 2.5 %
    EXPECT_NEAR(springValue(under, 0.6), 1, 0.01);   // settled within the animation's 600 ms
    EXPECT_LE(peak(critical, 2.0), 1.0);
    EXPECT_LE(peak(over, 2.0), 1.0);
    EXPECT_NEAR(springValue(critical, 2.0), 1, 1e-4);
    EXPECT_NEAR(critical.stiffness, 157.91, 0.01);
}

TEST(SpringTest, DisabledAnimationsJumpToTheEnd) {
    QVariantAnimation animation;
    animation.setDuration(600);
    std::vector<double> seen;
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [&](const QVariant& v) { seen.push_back(v.toDouble()); });
    setAnimationsEnabled(false);
    startAnimation(animation, 0.0, 1.0);
    setAnimationsEnabled(true);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Stopped);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_EQ(animation.duration(), 600);

    seen.clear();
    startAnimation(animation, 1.0, 0.0);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
    animation.stop();
}
