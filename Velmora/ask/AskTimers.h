#pragma once
// The time the Ask views and models wait by: debounces and short delays on
// the main queue. Tests install a clock they advance themselves.
//
//   askTimers::after(0.2, [weak] { ... });          // main queue, 0.2 s from now
//   Debouncer<std::string> d(0.3, [](const std::string& text) { search(text); });
//   d.send(text);                                    // the newest text, once 0.3 s pass without another
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace velmora::app {

namespace askTimers {

// What tests put in place of the main queue's timers. `after` runs the block
// on the main thread once `seconds` have passed on this clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    virtual void after(double seconds, std::function<void()> block) = 0;
};

std::int64_t nowMs();
void after(double seconds, std::function<void()> block);
// Null brings back the main queue's timers.
void install(std::shared_ptr<Clock> clock);

} // namespace askTimers

// Hands on the newest value once `seconds` pass without a newer one (main
// thread). A value given to `prime` is treated as sent at that moment but its
// output is dropped, and it costs no timer: an idle observer waits on nothing.
template <class T> class Debouncer {
public:
    Debouncer(double seconds, std::function<void(const T&)> output)
        : state_(std::make_shared<State>(State{seconds, std::move(output)})) {}

    void prime() {
        state_->lastMs = askTimers::nowMs();
        state_->dropNext = true;
    }

    void send(const T& value) {
        State& s = *state_;
        const std::int64_t now = askTimers::nowMs();
        // A primed value whose quiet time has passed came out (and was dropped) by now.
        if (s.dropNext && !s.armed && now - s.lastMs >= static_cast<std::int64_t>(s.seconds * 1000)) s.dropNext = false;
        s.latest = value;
        s.lastMs = now;
        s.armed = true;
        const std::uint64_t generation = ++s.generation;
        std::weak_ptr<State> weak = state_;
        askTimers::after(s.seconds, [weak, generation] {
            auto state = weak.lock();
            if (!state || state->generation != generation) return;
            state->armed = false;
            if (state->dropNext) {
                state->dropNext = false;
                return;
            }
            auto output = state->output; // may replace the debouncer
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
