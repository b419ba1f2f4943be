#include "Platform/Clock.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedClock.h"

namespace velmora::platform {

namespace {
FacilitySlot<Clock>& slot() {
    static FacilitySlot<Clock> s([] { return std::make_shared<sim::SimulatedClock>(); });
    return s;
}
} // namespace

std::shared_ptr<Clock> Clock::shared() { return slot().get(); }
void Clock::install(std::shared_ptr<Clock> clock) { slot().install(std::move(clock)); }

} // namespace velmora::platform
