#pragma once
// Whether the user was active lately (a recording counts), and the one spring
// that views animate their state changes with.
//
//   Activity::animate([&] { model.expanded = true; });   // views see isAnimating()
//   Activity::run(*animation_, from, to);                   // in the view: paint on the spring
#include <chrono>
#include <functional>

#include <QEasingCurve>
#include <QVariant>

#include "VelmoraKit/ui/Spring.h"

class QVariantAnimation;

namespace velmora::app {

class Activity {
public:
    Activity() = delete;

    // True while a recording session exists, or when the last usage event was
    // recorded less than `seconds` ago (exactly `seconds` ago is not recent).
    static bool isActive(double seconds);
    static bool isActive(double seconds, std::chrono::system_clock::time_point now);
    // Asks whether a recording session exists: set by the recorder as it is
    // made (before that, none can exist). Any thread.
    static void setRecordingProbe(bool (*isRecording)());

    // Runs `change` at once on the calling thread (the main thread) inside the
    // shared spring: views that render during it animate what changed.
    static void animate(const std::function<void()>& change);
    // From any thread: `change` runs inside animate() on a later turn of the main queue.
    static void animateOnMain(std::function<void()> change);
    // True on this thread while an animate() closure runs.
    static bool isAnimating();

    // Mass 1, stiffness 270, damping 25, released at rest.
    static SpringParameters spring();
    static constexpr int springDurationMs = 600;
    // The spring over springDurationMs, scaled to end exactly at 1.
    static QEasingCurve springCurve();
    // Sets the animation's duration and curve to the spring's.
    static void configure(QVariantAnimation& animation);
    // Runs a configured animation from `from` to `to`; a jump when animations are off.
    static void run(QVariantAnimation& animation, const QVariant& from, const QVariant& to);

    // One switch for the whole process: off, every animation jumps to its end.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();
};

} // namespace velmora::app
