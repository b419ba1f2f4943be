#include "Platform/GlobalEventMonitors.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedGlobalEventMonitors.h"

namespace velmora::platform {
namespace {

FacilitySlot<GlobalEventMonitors>& slot() {
    static FacilitySlot<GlobalEventMonitors> s([] { return std::make_shared<sim::SimulatedGlobalEventMonitors>(); });
    return s;
}

} // namespace

std::shared_ptr<GlobalEventMonitors> GlobalEventMonitors::shared() { return slot().get(); }
void GlobalEventMonitors::install(std::shared_ptr<GlobalEventMonitors> monitors) { slot().install(std::move(monitors)); }

} // namespace velmora::platform
