#include "Platform/HotKeys.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedHotKeys.h"

namespace velmora::platform {
namespace hot_keys {
namespace {

FacilitySlot<HotKeys>& slot() {
    static FacilitySlot<HotKeys> s([] { return std::make_shared<sim::SimulatedHotKeys>(); });
    return s;
}

} // namespace
} // namespace hot_keys

std::shared_ptr<HotKeys> HotKeys::shared() { return hot_keys::slot().get(); }
void HotKeys::install(std::shared_ptr<HotKeys> hotKeys) { hot_keys::slot().install(std::move(hotKeys)); }

} // namespace velmora::platform
