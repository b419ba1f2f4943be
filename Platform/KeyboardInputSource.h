#pragma once
// The keyboard layout the user types with.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

struct InputSource {
    // Each only when the platform has it as text.
    std::optional<std::string> inputModeID;
    std::optional<std::string> localizedName;
};

class KeyboardInputSource {
public:
    virtual ~KeyboardInputSource() = default;
    // The current keyboard input source; nothing when the platform gives none.
    virtual std::optional<InputSource> current() const = 0;
    // What the key with virtual key code `keyCode` types without modifiers in
    // the current ASCII-capable layout (UTF-8): empty for a dead key or a key
    // that types nothing; none when there is no such layout or it cannot tell.
    virtual std::optional<std::string> keyText(std::uint16_t keyCode) const = 0;

    // The facility in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<KeyboardInputSource> shared();
    static void install(std::shared_ptr<KeyboardInputSource> source);
};

} // namespace velmora::platform
