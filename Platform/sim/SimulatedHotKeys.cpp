#include "Platform/sim/SimulatedHotKeys.h"

#include <vector>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedHotKeys> SimulatedHotKeys::install() {
    auto keys = std::make_shared<SimulatedHotKeys>();
    HotKeys::install(keys);
    std::weak_ptr<SimulatedHotKeys> weak = keys;
    SimulatedDesktop::shared().registerFacility("HotKeys", [weak] {
        if (auto k = weak.lock()) k->reset();
    });
    return keys;
}

std::shared_ptr<SimulatedHotKeys> SimulatedHotKeys::current() {
    if (auto keys = std::dynamic_pointer_cast<SimulatedHotKeys>(HotKeys::shared())) return keys;
    return install();
}

std::optional<HotKeys::Token> SimulatedHotKeys::registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, Handler handler) {
    std::lock_guard guard(lock_);
    if (heldElsewhere_.contains({keyCode, modifiers})) return std::nullopt;
    const Token token = next_++;
    registrations_[token] = {keyCode, modifiers, std::make_shared<Handler>(std::move(handler))};
    return token;
}

void SimulatedHotKeys::unregisterHotKey(Token token) {
    std::lock_guard guard(lock_);
    registrations_.erase(token);
}

void SimulatedHotKeys::setApplicationKeyHandler(KeyHandler handler) {
    std::lock_guard guard(lock_);
    keyHandler_ = handler ? std::make_shared<KeyHandler>(std::move(handler)) : nullptr;
}

void SimulatedHotKeys::setHeldElsewhere(std::uint16_t keyCode, std::uint32_t modifiers, bool held) {
    std::lock_guard guard(lock_);
    if (held) heldElsewhere_.insert({keyCode, modifiers});
    else heldElsewhere_.erase({keyCode, modifiers});
}

bool SimulatedHotKeys::press(std::uint16_t keyCode, std::uint32_t modifiers, bool pressed) {
    std::vector<std::shared_ptr<Handler>> handlers;
    std::shared_ptr<KeyHandler> keyHandler;
    {
        std::lock_guard guard(lock_);
        for (const auto& [token, r] : registrations_) {
            if (r.keyCode == keyCode && r.modifiers == modifiers) handlers.push_back(r.handler);
        }
        keyHandler = keyHandler_;
    }
    // Handlers run outside the lock: they may register and unregister.
    for (const auto& h : handlers) (*h)(pressed);
    if (!handlers.empty()) return true;
    return keyHandler && (*keyHandler)(keyCode, modifiers, pressed);
}

std::map<std::pair<std::uint16_t, std::uint32_t>, int> SimulatedHotKeys::registered() const {
    std::lock_guard guard(lock_);
    std::map<std::pair<std::uint16_t, std::uint32_t>, int> out;
    for (const auto& [token, r] : registrations_) ++out[{r.keyCode, r.modifiers}];
    return out;
}

void SimulatedHotKeys::reset() {
    std::lock_guard guard(lock_);
    // Registrations belong to live objects of the process: they stay.
    heldElsewhere_.clear();
}

} // namespace velmora::platform::sim
