#include "Platform/SharingServicePicker.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedSharingServicePicker.h"

namespace velmora::platform {
namespace {

FacilitySlot<SharingServicePicker>& slot() {
    static FacilitySlot<SharingServicePicker> s([] { return std::make_shared<sim::SimulatedSharingServicePicker>(); });
    return s;
}

} // namespace

std::shared_ptr<SharingServicePicker> SharingServicePicker::shared() { return slot().get(); }
void SharingServicePicker::install(std::shared_ptr<SharingServicePicker> picker) { slot().install(std::move(picker)); }

} // namespace velmora::platform
