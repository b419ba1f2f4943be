#include "Platform/KeyboardInputSource.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"

namespace velmora::platform {
namespace {

FacilitySlot<KeyboardInputSource>& slot() {
    static FacilitySlot<KeyboardInputSource> s([] { return std::make_shared<sim::SimulatedKeyboardInputSource>(); });
    return s;
}

} // namespace

std::shared_ptr<KeyboardInputSource> KeyboardInputSource::shared() { return slot().get(); }
void KeyboardInputSource::install(std::shared_ptr<KeyboardInputSource> source) { slot().install(std::move(source)); }

} // namespace velmora::platform
