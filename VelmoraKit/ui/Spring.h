#pragma once
// Damped springs for view animations, and the one switch that turns every
// animation into a jump (tests switch it off unless they test motion).
#include <QVariant>

class QVariantAnimation;

namespace velmora {

struct SpringParameters {
    double mass = 1;
    double stiffness = 0;
    double damping = 0;

    // The spring that settles with the given response (seconds per cycle of
    // the undamped spring) and damping fraction, for a unit mass.
    static SpringParameters fromResponse(double response, double dampingFraction);
};

// Position after `seconds` of a spring released at rest from 0 towards 1.
double springValue(const SpringParameters& spring, double seconds);

bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// Runs `animation` from `from` to `to`, or, with animations off, jumps: the
// end value is delivered at once and the animation ends.
void startAnimation(QVariantAnimation& animation, const QVariant& from, const QVariant& to);

} // namespace velmora
