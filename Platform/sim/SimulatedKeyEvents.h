#pragma once
// Key events on the simulated desktop: posted events are recorded with the
// time they were posted (so tests can check what a user would have typed);
// typed events are injected by tests and reach the enabled taps.
#include <mutex>
#include <vector>

#include "Platform/KeyEvents.h"

namespace velmora::platform::sim {

class SimulatedKeyEvents final : public KeyEvents {
public:
    struct Posted {
        EventTapLocation location;
        KeyEvent event;
        std::chrono::steady_clock::time_point time;
    };

    // Creates one, installs it as `KeyEvents::shared()` and registers it with
    // the simulated desktop.
    static std::shared_ptr<SimulatedKeyEvents> install();

    std::optional<KeyEvent> createKeyboardEvent(EventSourceState state, std::uint16_t keyCode, bool keyDown) override;
    void post(EventTapLocation location, const KeyEvent& event) override;
    std::shared_ptr<EventTap> createTap(EventTapLocation location, EventTapPlacement placement,
                                        EventTapOptions options, std::uint64_t eventMask, TapHandler handler) override;

    std::vector<Posted> posted() const;
    // Without the permission taps are refused.
    void setAccessibilityPermitted(bool permitted);
    // Makes creating key-down (or key-up) events fail.
    void setCreationFailure(bool keyDown, bool fails);

    // The user types `event`: every attached, enabled tap whose mask holds its
    // type sees it, in creation order. The event that reaches applications:
    // active taps may change or swallow it, listen-only taps cannot.
    std::optional<KeyEvent> type(const KeyEvent& event);

    struct TapRecord {
        EventTapLocation location;
        EventTapPlacement placement;
        EventTapOptions options;
        std::uint64_t mask;
    };
    std::vector<TapRecord> taps() const;

    void reset();

private:
    class Tap;
    mutable std::mutex lock_;
    std::vector<Posted> posted_;
    std::vector<std::weak_ptr<Tap>> taps_;
    bool permitted_ = true;
    bool failDown_ = false;
    bool failUp_ = false;
};

} // namespace velmora::platform::sim
