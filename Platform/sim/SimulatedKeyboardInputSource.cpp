#include "Platform/sim/SimulatedKeyboardInputSource.h"

#include <map>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

namespace {

// Virtual key codes of a US keyboard and what they type unshifted.
const std::map<std::uint16_t, std::string>& usKeys() {
    static const std::map<std::uint16_t, std::string> keys = {
        {0, "a"},  {1, "s"},  {2, "d"},  {3, "f"},  {4, "h"},   {5, "g"},  {6, "z"},  {7, "x"},  {8, "c"},  {9, "v"},
        {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"},  {16, "y"}, {17, "t"}, {18, "1"}, {19, "2"}, {20, "3"},
        {21, "4"}, {22, "6"}, {23, "5"}, {24, "="}, {25, "9"},  {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"},
        {31, "o"}, {32, "u"}, {33, "["}, {34, "i"}, {35, "p"},  {37, "l"}, {38, "j"}, {39, "'"}, {40, "k"}, {41, ";"},
        {42, "\\"}, {43, ","}, {44, "/"}, {45, "n"}, {46, "m"}, {47, "."}, {50, "`"},
    };
    return keys;
}

} // namespace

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

std::optional<std::string> SimulatedKeyboardInputSource::keyText(std::uint16_t keyCode) const {
    {
        std::lock_guard guard(lock_);
        if (!asciiLayout_) return std::nullopt;
    }
    const auto& keys = usKeys();
    auto it = keys.find(keyCode);
    // Keys that type nothing (modifiers, unassigned codes) give an empty text.
    return it == keys.end() ? std::string() : it->second;
}

void SimulatedKeyboardInputSource::setAsciiLayoutAvailable(bool available) {
    std::lock_guard guard(lock_);
    asciiLayout_ = available;
}

void SimulatedKeyboardInputSource::reset() {
    setCurrent(usLayout());
    setAsciiLayoutAvailable(true);
}

} // namespace velmora::platform::sim
