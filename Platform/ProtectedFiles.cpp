#include "Platform/ProtectedFiles.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedProtectedFiles.h"

namespace velmora::platform {
namespace {

FacilitySlot<ProtectedFiles>& slot() {
    static FacilitySlot<ProtectedFiles> s([] { return std::make_shared<sim::SimulatedProtectedFiles>(); });
    return s;
}

} // namespace

std::shared_ptr<ProtectedFiles> ProtectedFiles::shared() { return slot().get(); }
void ProtectedFiles::install(std::shared_ptr<ProtectedFiles> files) { slot().install(std::move(files)); }

} // namespace velmora::platform
