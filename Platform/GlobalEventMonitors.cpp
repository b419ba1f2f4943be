#include "Platform/GlobalEventMonitors.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedGlobalEventMonitors.h"

namespace velmora::platform {
namespace global_event_monitors {
namespace {

FacilitySlot<GlobalEventMonitors>& slot() {
    static FacilitySlot<GlobalEventMonitors> s([] { return std::make_shared<sim::SimulatedGlobalEventMonitors>(); });
    return s;
}

} // namespace
} // namespace global_event_monitors

std::shared_ptr<GlobalEventMonitors> GlobalEventMonitors::shared() { return global_event_monitors::slot().get(); }
void GlobalEventMonitors::install(std::shared_ptr<GlobalEventMonitors> monitors) { global_event_monitors::slot().install(std::move(monitors)); }

} // namespace velmora::platform
