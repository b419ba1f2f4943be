#pragma once
// The simulated keyboard layout: a US layout until a test switches it. Keys
// type what they type on a US keyboard whatever the layout's name says.
#include <mutex>

#include "Platform/KeyboardInputSource.h"

namespace velmora::platform::sim {

class SimulatedKeyboardInputSource final : public KeyboardInputSource {
public:
    static InputSource usLayout() { return {"com.apple.keylayout.US", "U.S."}; }
    static InputSource dvorakLayout() { return {"com.apple.keylayout.Dvorak", "Dvorak"}; }

    // Creates one, installs it as `KeyboardInputSource::shared()` and registers
    // it with the simulated desktop.
    static std::shared_ptr<SimulatedKeyboardInputSource> install();

    std::optional<InputSource> current() const override;
    std::optional<std::string> keyText(std::uint16_t keyCode) const override;
    void setCurrent(std::optional<InputSource> source);
    // Without an ASCII-capable layout no key has a text.
    void setAsciiLayoutAvailable(bool available);
    void reset();

private:
    mutable std::mutex lock_;
    std::optional<InputSource> current_ = usLayout();
    bool asciiLayout_ = true;
};

} // namespace velmora::platform::sim
