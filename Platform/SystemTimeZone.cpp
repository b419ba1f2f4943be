#include "Platform/SystemTimeZone.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedSystemTimeZone.h"

namespace velmora::platform {
namespace system_time_zone {
namespace {

FacilitySlot<SystemTimeZone>& slot() {
    static FacilitySlot<SystemTimeZone> s([] { return std::make_shared<sim::SimulatedSystemTimeZone>(); });
    return s;
}

} // namespace
} // namespace system_time_zone

std::shared_ptr<SystemTimeZone> SystemTimeZone::shared() { return system_time_zone::slot().get(); }
void SystemTimeZone::install(std::shared_ptr<SystemTimeZone> zone) { system_time_zone::slot().install(std::move(zone)); }

} // namespace velmora::platform
