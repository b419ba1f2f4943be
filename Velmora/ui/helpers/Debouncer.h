#pragma once
// Hands on the newest value once `seconds` of the platform clock pass without
// a newer one, on the main queue (main thread only).
//
//   Debouncer<std::string> d(0.3, [](const std::string& text) { search(text); });
//   d.send(text);
//
// An idle debouncer waits on no timer.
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

    void send(const T& value) {
        State& s = *state_;
        s.latest = value;
        const std::uint64_t generation = ++s.generation;
        std::weak_ptr<State> weak = state_;
        ClockTimer::after(s.seconds, DispatchQueue::main(), [weak, generation] {
            auto state = weak.lock();
            if (!state || state->generation != generation) return;
            auto output = state->output; // the output may replace the debouncer
            output(state->latest);
        });
    }

    // Forgets a value still waiting.
    void cancel() {
        ++state_->generation;
    }

private:
    struct State {
        double seconds;
        std::function<void(const T&)> output;
        T latest{};
        std::uint64_t generation = 0;
    };
    std::shared_ptr<State> state_;
};

} // namespace velmora::app
