#include "Platform/KeyEvents.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedKeyEvents.h"

namespace velmora::platform {
namespace {

FacilitySlot<KeyEvents>& slot() {
    static FacilitySlot<KeyEvents> s([] { return std::make_shared<sim::SimulatedKeyEvents>(); });
    return s;
}

} // namespace

std::shared_ptr<KeyEvents> KeyEvents::shared() { return slot().get(); }
void KeyEvents::install(std::shared_ptr<KeyEvents> events) { slot().install(std::move(events)); }

} // namespace velmora::platform
