#include "Platform/PowerAssertions.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedPowerAssertions.h"

namespace velmora::platform {
namespace power_assertions {
namespace {

FacilitySlot<PowerAssertions>& slot() {
    static FacilitySlot<PowerAssertions> s([] { return std::make_shared<sim::SimulatedPowerAssertions>(); });
    return s;
}

} // namespace
} // namespace power_assertions

std::shared_ptr<PowerAssertions> PowerAssertions::shared() { return power_assertions::slot().get(); }
void PowerAssertions::install(std::shared_ptr<PowerAssertions> assertions) { power_assertions::slot().install(std::move(assertions)); }

} // namespace velmora::platform
