#pragma once
// Keys the system presses or recognises, synthetic key presses, keyboard
// taps, and clipboard writes.
//
// A tap made by create() only listens: it cannot change or swallow what the
// user types. One made by createActive() hands each event to its handler and
// passes on what the handler returns. Nothing a tap sees is logged or kept
// here; the handler decides what to look at.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include <QByteArray>

#include "Platform/KeyEvents.h"
#include "Platform/Pasteboard.h"

namespace velmora {

enum class KeyCodes { DOWN, UP, ENTER, RETURN, TAB, COMMAND, DELETE, ESCAPE, V, R, C };

// The virtual key code; V, R and C follow the current layout (looked up on
// every call, on the main thread).
std::uint16_t rawValue(KeyCodes key);
// One press of the key: down, then up, from the hardware-state source.
void simulatePress(KeyCodes key);
// Whether the current keyboard layout is a Dvorak one.
bool isDvorak();

class EventTapWrapper {
public:
    using Handler = std::function<void(std::uint32_t type, const platform::KeyEvent& event)>;
    // Returns the event to pass on, changed or not.
    using ActiveHandler = std::function<platform::KeyEvent(std::uint32_t type, const platform::KeyEvent& event)>;

    // A disabled, detached listen-only tap for the listed event types; null
    // when the platform refuses one (no accessibility permission).
    static std::unique_ptr<EventTapWrapper> create(platform::EventTapLocation location,
                                                   platform::EventTapPlacement placement,
                                                   std::span<const std::uint32_t> events, Handler handler);
    // The same, as a tap that may change the events it sees.
    static std::unique_ptr<EventTapWrapper> createActive(platform::EventTapLocation location,
                                                         platform::EventTapPlacement placement,
                                                         std::span<const std::uint32_t> events, ActiveHandler handler);
    ~EventTapWrapper();
    EventTapWrapper(const EventTapWrapper&) = delete;
    EventTapWrapper& operator=(const EventTapWrapper&) = delete;

    // Attach and enable; detach and disable. Both on the main thread.
    void start();
    void stop();

    // One bit per listed type below 64.
    static std::uint64_t eventMask(std::span<const std::uint32_t> events);

private:
    EventTapWrapper() = default;
    std::shared_ptr<Handler> handler_;
    std::shared_ptr<ActiveHandler> activeHandler_;
    std::shared_ptr<platform::EventTap> tap_;
    bool attached_ = false;
};

// Clipboard operations, after the platform's pasteboard.
class NSPasteboard {
public:
    // Replace the pasteboard's contents with a string, or with TIFF data.
    static void copy(platform::Pasteboard& pasteboard, std::string_view string);
    static void copyTiff(platform::Pasteboard& pasteboard, const QByteArray& tiff);
    // Command-C and Command-V, with a 0.05 s pause between key-down and key-up.
    static void simulateCopy();
    static void simulatePaste();
    // A new item with the same data per type; types without data are left out.
    static platform::PasteboardItem copyItem(const platform::PasteboardItem& item);
};

} // namespace velmora
