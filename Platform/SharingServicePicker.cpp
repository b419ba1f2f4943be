#include "Platform/SharingServicePicker.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedSharingServicePicker.h"

namespace velmora::platform {
namespace sharing_service_picker {
namespace {

FacilitySlot<SharingServicePicker>& slot() {
    static FacilitySlot<SharingServicePicker> s([] { return std::make_shared<sim::SimulatedSharingServicePicker>(); });
    return s;
}

} // namespace
} // namespace sharing_service_picker

std::shared_ptr<SharingServicePicker> SharingServicePicker::shared() { return sharing_service_picker::slot().get(); }
void SharingServicePicker::install(std::shared_ptr<SharingServicePicker> picker) { sharing_service_picker::slot().install(std::move(picker)); }

} // namespace velmora::platform
