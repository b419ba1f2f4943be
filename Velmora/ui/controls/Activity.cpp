#include "Velmora/ui/controls/Activity.h"

#include <atomic>

#include <QVariantAnimation>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace {

constexpr SpringParameters kSpring{1.0, 270.0, 25.0};

thread_local int animationDepth = 0;

std::atomic<bool (*)()> recordingProbe{nullptr};

qreal curve(qreal progress) {
    static const double end = springValue(kSpring, Activity::springDurationMs / 1000.0);
    return springValue(kSpring, progress * Activity::springDurationMs / 1000.0) / end;
}

} // namespace

void Activity::setRecordingProbe(bool (*isRecording)()) { recordingProbe.store(isRecording); }

bool Activity::isActive(double seconds) { return isActive(seconds, std::chrono::system_clock::now()); }

bool Activity::isActive(double seconds, std::chrono::system_clock::time_point now) {
    const auto isRecording = recordingProbe.load();
    if (isRecording && isRecording()) return true;
    const auto last = Telemetry::shared().lastCommandAt.load();
    // Nothing recorded yet: the distant past, never recent.
    if (last == std::chrono::system_clock::time_point::min()) return false;
    const double elapsed = std::chrono::duration<double>(now - last).count();
    return seconds > elapsed;
}

void Activity::animate(const std::function<void()>& change) {
    ++animationDepth;
    struct Leave {
        ~Leave() { --animationDepth; }
    } leave;
    if (change) change();
}

void Activity::animateOnMain(std::function<void()> change) {
    DispatchQueue::main().async([change = std::move(change)] { animate(change); });
}

bool Activity::isAnimating() { return animationDepth > 0; }

SpringParameters Activity::spring() { return kSpring; }

QEasingCurve Activity::springCurve() {
    QEasingCurve easing;
    easing.setCustomType(curve);
    return easing;
}

void Activity::configure(QVariantAnimation& animation) {
    animation.setDuration(springDurationMs);
    animation.setEasingCurve(springCurve());
}

void Activity::run(QVariantAnimation& animation, const QVariant& from, const QVariant& to) {
    startAnimation(animation, from, to);
}

void Activity::setAnimationsEnabled(bool enabled) { velmora::setAnimationsEnabled(enabled); }
bool Activity::animationsEnabled() { return velmora::animationsEnabled(); }

} // namespace velmora::app
