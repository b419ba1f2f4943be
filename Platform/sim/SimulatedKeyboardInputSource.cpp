#include "Platform/sim/SimulatedKeyboardInputSource.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedKeyboardInputSource> SimulatedKeyboardInputSource::install() {
    auto source = std::make_shared<SimulatedKeyboardInputSource>();
    KeyboardInputSource::install(source);
    std::weak_ptr<SimulatedKeyboardInputSource> weak = source;
    SimulatedDesktop::shared().registerFacility("KeyboardInputSource", [weak] {
        if (auto s = weak.lock()) s->reset();
    });
    return source;
}

std::optional<InputSource> SimulatedKeyboardInputSource::current() const {
    std::lock_guard guard(lock_);
    return current_;
}

void SimulatedKeyboardInputSource::setCurrent(std::optional<InputSource> source) {
    std::lock_guard guard(lock_);
    current_ = std::move(source);
}

void SimulatedKeyboardInputSource::reset() { setCurrent(usLayout()); }

} // namespace velmora::platform::sim
