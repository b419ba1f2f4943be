#include "Platform/ProtectedFiles.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedProtectedFiles.h"

namespace velmora::platform {
namespace protected_files {
namespace {

FacilitySlot<ProtectedFiles>& slot() {
    static FacilitySlot<ProtectedFiles> s([] { return std::make_shared<sim::SimulatedProtectedFiles>(); });
    return s;
}

} // namespace
} // namespace protected_files

std::shared_ptr<ProtectedFiles> ProtectedFiles::shared() { return protected_files::slot().get(); }
void ProtectedFiles::install(std::shared_ptr<ProtectedFiles> files) { protected_files::slot().install(std::move(files)); }

} // namespace velmora::platform
