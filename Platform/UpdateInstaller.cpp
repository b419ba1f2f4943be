#include "Platform/UpdateInstaller.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedUpdateInstaller.h"

namespace velmora::platform {
namespace update_installer {
namespace {

FacilitySlot<UpdateInstaller>& slot() {
    static FacilitySlot<UpdateInstaller> s([] { return std::make_shared<sim::SimulatedUpdateInstaller>(); });
    return s;
}

} // namespace
} // namespace update_installer

std::shared_ptr<UpdateInstaller> UpdateInstaller::shared() { return update_installer::slot().get(); }
void UpdateInstaller::install(std::shared_ptr<UpdateInstaller> installer) { update_installer::slot().install(std::move(installer)); }

} // namespace velmora::platform
