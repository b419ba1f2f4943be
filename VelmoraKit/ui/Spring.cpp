#include "VelmoraKit/ui/Spring.h"

#include <atomic>
#include <cmath>
#include <numbers>

#include <QVariantAnimation>

namespace velmora {
namespace {

std::atomic<bool> enabled{true};

} // namespace

SpringParameters SpringParameters::fromResponse(double response, double dampingFraction) {
    const double omega = 2 * std::numbers::pi / response;
    return {1.0, omega * omega, 2 * dampingFraction * omega};
}

double springValue(const SpringParameters& s, double t) {
    const double omega = std::sqrt(s.stiffness / s.mass);
    const double zeta = s.damping / (2 * std::sqrt(s.stiffness * s.mass));
    if (std::abs(zeta - 1) < 1e-9) return 1 - (1 + omega * t) * std::exp(-omega * t);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
    }
    const double root = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

bool animationsEnabled() { return enabled.load(std::memory_order_relaxed); }
void setAnimationsEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

void startAnimation(QVariantAnimation& animation, const QVariant& from, const QVariant& to) {
    animation.stop();
    animation.setStartValue(from);
    animation.setEndValue(to);
    if (!animationsEnabled()) {
        // Running to the end delivers the end value through the usual signal and stops.
        animation.start();
        animation.setCurrentTime(animation.duration());
        return;
    }
    animation.start();
}

} // namespace velmora
