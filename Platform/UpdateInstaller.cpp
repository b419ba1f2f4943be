#include "Platform/UpdateInstaller.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedUpdateInstaller.h"

namespace velmora::platform {
namespace {

FacilitySlot<UpdateInstaller>& slot() {
    static FacilitySlot<UpdateInstaller> s([] { return std::make_shared<sim::SimulatedUpdateInstaller>(); });
    return s;
}

} // namespace

std::shared_ptr<UpdateInstaller> UpdateInstaller::shared() { return slot().get(); }
void UpdateInstaller::install(std::shared_ptr<UpdateInstaller> installer) { slot().install(std::move(installer)); }

} // namespace velmora::platform
