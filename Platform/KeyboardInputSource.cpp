#include "Platform/KeyboardInputSource.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"

namespace velmora::platform {
namespace keyboard_input_source {
namespace {

FacilitySlot<KeyboardInputSource>& slot() {
    static FacilitySlot<KeyboardInputSource> s([] { return std::make_shared<sim::SimulatedKeyboardInputSource>(); });
    return s;
}

} // namespace
} // namespace keyboard_input_source

std::shared_ptr<KeyboardInputSource> KeyboardInputSource::shared() { return keyboard_input_source::slot().get(); }
void KeyboardInputSource::install(std::shared_ptr<KeyboardInputSource> source) { keyboard_input_source::slot().install(std::move(source)); }

} // namespace velmora::platform
