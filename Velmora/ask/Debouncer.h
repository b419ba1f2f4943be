#pragma once
// Hands on the newest value once `seconds` of the platform clock pass without
// a newer one, on the main queue (main thread only).
//
//   Debouncer<std::string> d(0.3, [](const std::string& text) { search(text); });
//   d.send(text);
//
// `prime()` marks a value as sent now whose output is to be dropped; it costs
// no timer, so an idle observer waits on nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "VelmoraKit/core/ClockTimer.h"

namespace velmora::app {

template <class T> class Debouncer {
public:
    Debouncer(double seconds, std::function<void(const T&)> output)
        : state_(std::make_shared<State>(State{seconds, std::move(output)})) {}

    void prime() {
        state_->lastMs = clockNow().toMSecsSinceEpoch();
        state_->dropNext = true;
    }

    void send(const T& value) {
        State& s = *state_;
        const std::int64_t now = clockNow().toMSecsSinceEpoch();
        // A primed value whose quiet time has passed came out (and was dropped) by now.
        if (s.dropNext && !s.armed && now - s.lastMs >= static_cast<std::int64_t>(s.seconds * 1000)) s.dropNext = false;
        s.latest = value;
        s.lastMs = now;
        s.armed = true;
        const std::uint64_t generation = ++s.generation;
        std::weak_ptr<State> weak = state_;
        ClockTimer::after(s.seconds, DispatchQueue::main(), [weak, generation] {
            auto state = weak.lock();
            if (!state || state->generation != generation) return;
            state->armed = false;
            if (state->dropNext) {
                state->dropNext = false;
                return;
            }
            auto output = state->output; // the output may replace the debouncer
            output(state->latest);
        });
    }

    // Forgets a value still waiting.
    void cancel() {
        ++state_->generation;
        state_->armed = false;
    }

private:
    struct State {
        double seconds;
        std::function<void(const T&)> output;
        T latest{};
        std::int64_t lastMs = 0;
        std::uint64_t generation = 0;
        bool armed = false;
        bool dropNext = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace velmora::app
