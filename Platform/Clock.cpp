#include "Platform/Clock.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedClock.h"

namespace velmora::platform {

namespace clock_impl {
namespace {
FacilitySlot<Clock>& slot() {
    static FacilitySlot<Clock> s([] { return std::make_shared<sim::SimulatedClock>(); });
    return s;
}
} // namespace
} // namespace clock_impl

std::shared_ptr<Clock> Clock::shared() { return clock_impl::slot().get(); }
void Clock::install(std::shared_ptr<Clock> clock) { clock_impl::slot().install(std::move(clock)); }

} // namespace velmora::platform
