#include "Platform/PowerAssertions.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedPowerAssertions.h"

namespace velmora::platform {
namespace {

FacilitySlot<PowerAssertions>& slot() {
    static FacilitySlot<PowerAssertions> s([] { return std::make_shared<sim::SimulatedPowerAssertions>(); });
    return s;
}

} // namespace

std::shared_ptr<PowerAssertions> PowerAssertions::shared() { return slot().get(); }
void PowerAssertions::install(std::shared_ptr<PowerAssertions> assertions) { slot().install(std::move(assertions)); }

} // namespace velmora::platform
