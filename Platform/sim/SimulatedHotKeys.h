#pragma once
// Hot keys on the simulated desktop. Tests and the control channel press and
// release key combinations; a combination registered by the application runs
// its handler, and while none is, the application's own key handler (a menu
// being tracked) may take it. Combinations "held by another application" are
// refused.
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "Platform/HotKeys.h"

namespace velmora::platform::sim {

class SimulatedHotKeys final : public HotKeys {
public:
    // Creates one, installs it as `HotKeys::shared()` and registers it with the simulated desktop.
    static std::shared_ptr<SimulatedHotKeys> install();
    // The simulated facility in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedHotKeys> current();

    std::optional<Token> registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, Handler handler) override;
    void unregisterHotKey(Token token) override;
    void setApplicationKeyHandler(KeyHandler handler) override;

    // Another application holds the combination: registering it is refused.
    void setHeldElsewhere(std::uint16_t keyCode, std::uint32_t modifiers, bool held);
    // The user presses (true) or releases (false) the combination; on this
    // thread. True when the application received it (a hot key or its own key
    // handler), false when it went to the frontmost application.
    bool press(std::uint16_t keyCode, std::uint32_t modifiers, bool pressed = true);
    // Combinations registered now, with how many registrations each has.
    std::map<std::pair<std::uint16_t, std::uint32_t>, int> registered() const;

    void reset();

private:
    struct Registration {
        std::uint16_t keyCode;
        std::uint32_t modifiers;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex lock_;
    std::map<Token, Registration> registrations_;
    std::set<std::pair<std::uint16_t, std::uint32_t>> heldElsewhere_;
    std::shared_ptr<KeyHandler> keyHandler_;
    Token next_ = 1;
};

} // namespace velmora::platform::sim
