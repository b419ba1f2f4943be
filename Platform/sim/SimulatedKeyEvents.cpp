#include "Platform/sim/SimulatedKeyEvents.h"

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedKeyResponder.h"

namespace velmora::platform::sim {

class SimulatedKeyEvents::Tap final : public EventTap {
public:
    Tap(TapRecord record, TapHandler handler) : record(record), handler(std::move(handler)) {}

    void setEnabled(bool enabled) override {
        std::lock_guard guard(lock);
        enabled_ = enabled;
    }
    bool isEnabled() const override {
        std::lock_guard guard(lock);
        return enabled_;
    }
    void attach() override {
        std::lock_guard guard(lock);
        attached_ = true;
    }
    void detach() override {
        std::lock_guard guard(lock);
        attached_ = false;
    }
    bool isAttached() const override {
        std::lock_guard guard(lock);
        return attached_;
    }
    bool receives(std::uint32_t type) const {
        std::lock_guard guard(lock);
        return enabled_ && attached_ && type < 64 && (record.mask & (std::uint64_t{1} << type));
    }

    const TapRecord record;
    const TapHandler handler;

private:
    mutable std::mutex lock;
    bool enabled_ = false;
    bool attached_ = false;
};

std::shared_ptr<SimulatedKeyEvents> SimulatedKeyEvents::install() {
    auto events = std::make_shared<SimulatedKeyEvents>();
    KeyEvents::install(events);
    std::weak_ptr<SimulatedKeyEvents> weak = events;
    SimulatedDesktop::shared().registerFacility("KeyEvents", [weak] {
        if (auto e = weak.lock()) e->reset();
    });
    return events;
}

std::optional<KeyEvent> SimulatedKeyEvents::createKeyboardEvent(EventSourceState state, std::uint16_t keyCode,
                                                                bool keyDown) {
    std::lock_guard guard(lock_);
    if (keyDown ? failDown_ : failUp_) return std::nullopt;
    return KeyEvent{keyDown ? kEventKeyDown : kEventKeyUp, keyCode, 0, state};
}

void SimulatedKeyEvents::post(EventTapLocation location, const KeyEvent& event) {
    {
        std::lock_guard guard(lock_);
        posted_.push_back({location, event, std::chrono::steady_clock::now()});
    }
    // The frontmost application answers as a real one would.
    keyResponder::respond(event);
}

std::shared_ptr<EventTap> SimulatedKeyEvents::createTap(EventTapLocation location, EventTapPlacement placement,
                                                        EventTapOptions options, std::uint64_t eventMask,
                                                        TapHandler handler) {
    std::lock_guard guard(lock_);
    if (!permitted_) return nullptr;
    auto tap = std::make_shared<Tap>(TapRecord{location, placement, options, eventMask}, std::move(handler));
    taps_.push_back(tap);
    return tap;
}

std::vector<SimulatedKeyEvents::Posted> SimulatedKeyEvents::posted() const {
    std::lock_guard guard(lock_);
    return posted_;
}

void SimulatedKeyEvents::setAccessibilityPermitted(bool permitted) {
    std::lock_guard guard(lock_);
    permitted_ = permitted;
}

void SimulatedKeyEvents::setCreationFailure(bool keyDown, bool fails) {
    std::lock_guard guard(lock_);
    (keyDown ? failDown_ : failUp_) = fails;
}

std::optional<KeyEvent> SimulatedKeyEvents::type(const KeyEvent& event) {
    std::vector<std::shared_ptr<Tap>> live;
    {
        std::lock_guard guard(lock_);
        for (const auto& weak : taps_) {
            if (auto t = weak.lock()) live.push_back(t);
        }
    }
    std::optional<KeyEvent> current = event;
    for (const auto& tap : live) {
        if (!current || !tap->receives(current->type) || !tap->handler) continue;
        auto result = tap->handler(current->type, *current);
        if (tap->record.options == EventTapOptions::defaultTap) current = result;
    }
    return current;
}

std::vector<SimulatedKeyEvents::TapRecord> SimulatedKeyEvents::taps() const {
    std::lock_guard guard(lock_);
    std::vector<TapRecord> out;
    for (const auto& weak : taps_) {
        if (auto t = weak.lock()) out.push_back(t->record);
    }
    return out;
}

void SimulatedKeyEvents::reset() {
    std::lock_guard guard(lock_);
    posted_.clear();
    taps_.clear();
    permitted_ = true;
    failDown_ = failUp_ = false;
}

} // namespace velmora::platform::sim
