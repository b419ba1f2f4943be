#include "Platform/HotKeys.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedHotKeys.h"

namespace velmora::platform {
namespace {

FacilitySlot<HotKeys>& slot() {
    static FacilitySlot<HotKeys> s([] { return std::make_shared<sim::SimulatedHotKeys>(); });
    return s;
}

} // namespace

std::shared_ptr<HotKeys> HotKeys::shared() { return slot().get(); }
void HotKeys::install(std::shared_ptr<HotKeys> hotKeys) { slot().install(std::move(hotKeys)); }

} // namespace velmora::platform
