#pragma once
// System-wide hot keys: a key combination that reaches this application
// whichever application is frontmost. The system may refuse one (another
// application holds it). While this application tracks a menu its hot keys
// are withdrawn and its own key presses can be matched instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {

// Carbon modifier bits of a combination.
inline constexpr std::uint32_t kHotKeyCommand = 0x100;
inline constexpr std::uint32_t kHotKeyShift = 0x200;
inline constexpr std::uint32_t kHotKeyOption = 0x800;
inline constexpr std::uint32_t kHotKeyControl = 0x1000;

class HotKeys {
public:
    using Token = std::uint64_t;
    // `pressed`: key down (true) or up (false); on the thread that delivers the key.
    using Handler = std::function<void(bool pressed)>;
    // A key press of this application itself (while it tracks a menu): true
    // when the handler took it, so that nothing else sees it.
    using KeyHandler = std::function<bool(std::uint16_t keyCode, std::uint32_t modifiers, bool pressed)>;

    virtual ~HotKeys() = default;

    // None when the system refuses the combination.
    virtual std::optional<Token> registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, Handler handler) = 0;
    virtual void unregisterHotKey(Token token) = 0;
    // Empty removes it.
    virtual void setApplicationKeyHandler(KeyHandler handler) = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<HotKeys> shared();
    static void install(std::shared_ptr<HotKeys> hotKeys);
};

} // namespace velmora::platform
