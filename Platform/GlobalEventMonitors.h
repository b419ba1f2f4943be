#pragma once
// Watching the mouse clicks and key presses the user makes in other
// applications. Handlers only see events; they can neither change nor stop them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {

// Masks by event type (bit = 1 << type): left mouse button down (1), key down (10).
inline constexpr std::uint64_t kGlobalEventMaskLeftMouseDown = std::uint64_t{1} << 1;
inline constexpr std::uint64_t kGlobalEventMaskKeyDown = std::uint64_t{1} << 10;

struct GlobalEvent {
    std::uint32_t type = 0; // 1 left mouse down, 10 key down
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
};

class GlobalEventMonitors {
public:
    using Handler = std::function<void(const GlobalEvent&)>;
    using Token = std::uint64_t;

    virtual ~GlobalEventMonitors() = default;

    // Delivers the masked events of other applications on the main thread; none when refused.
    virtual std::optional<Token> addGlobalMonitor(std::uint64_t mask, Handler handler) = 0;
    virtual void removeMonitor(Token token) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<GlobalEventMonitors> shared();
    static void install(std::shared_ptr<GlobalEventMonitors> monitors);
};

} // namespace velmora::platform
