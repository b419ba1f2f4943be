#include "Platform/KeyEvents.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedKeyEvents.h"

namespace velmora::platform {
namespace key_events {
namespace {

FacilitySlot<KeyEvents>& slot() {
    static FacilitySlot<KeyEvents> s([] { return std::make_shared<sim::SimulatedKeyEvents>(); });
    return s;
}

} // namespace
} // namespace key_events

std::shared_ptr<KeyEvents> KeyEvents::shared() { return key_events::slot().get(); }
void KeyEvents::install(std::shared_ptr<KeyEvents> events) { key_events::slot().install(std::move(events)); }

} // namespace velmora::platform
