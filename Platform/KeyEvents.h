#pragma once
// Keyboard events: synthetic ones posted into the system's input stream, and
// taps that watch the events the user types.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {

// Where an event enters or is watched: the hardware level or a session.
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };
enum class EventTapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
// A listen-only tap sees events and can neither change nor swallow them.
enum class EventTapOptions : std::uint32_t { defaultTap = 0, listenOnly = 1 };
// Whose key state an event source reports.
enum class EventSourceState : std::int32_t { privateState = -1, combinedSession = 0, hidSystem = 1 };

// Event types by their raw values.
enum : std::uint32_t { kEventKeyDown = 10, kEventKeyUp = 11, kEventFlagsChanged = 12 };
inline constexpr std::uint64_t kEventFlagCommand = 0x100000;

struct KeyEvent {
    std::uint32_t type = kEventKeyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    EventSourceState sourceState = EventSourceState::hidSystem;
};

// An installed tap; disabled and detached until told otherwise.
class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Delivery to the handler only happens while attached and enabled.
    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool isAttached() const = 0;
};

class KeyEvents {
public:
    // The event to pass on, or nothing to swallow it (active taps only).
    using TapHandler = std::function<std::optional<KeyEvent>(std::uint32_t type, const KeyEvent& event)>;

    virtual ~KeyEvents() = default;

    // A keyboard event from a source with `state`; nothing when it cannot be made.
    virtual std::optional<KeyEvent> createKeyboardEvent(EventSourceState state, std::uint16_t keyCode, bool keyDown) = 0;
    virtual void post(EventTapLocation location, const KeyEvent& event) = 0;

    // Null when the platform refuses (without the accessibility permission).
    virtual std::shared_ptr<EventTap> createTap(EventTapLocation location, EventTapPlacement placement,
                                                EventTapOptions options, std::uint64_t eventMask,
                                                TapHandler handler) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<KeyEvents> shared();
    static void install(std::shared_ptr<KeyEvents> events);
};

} // namespace velmora::platform
