#include "Platform/SystemTimeZone.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedSystemTimeZone.h"

namespace velmora::platform {
namespace {

FacilitySlot<SystemTimeZone>& slot() {
    static FacilitySlot<SystemTimeZone> s([] { return std::make_shared<sim::SimulatedSystemTimeZone>(); });
    return s;
}

} // namespace

std::shared_ptr<SystemTimeZone> SystemTimeZone::shared() { return slot().get(); }
void SystemTimeZone::install(std::shared_ptr<SystemTimeZone> zone) { slot().install(std::move(zone)); }

} // namespace velmora::platform
