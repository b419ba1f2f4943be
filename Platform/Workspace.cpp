#include "Platform/Workspace.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace velmora::platform {
namespace {

FacilitySlot<Workspace>& slot() {
    static FacilitySlot<Workspace> s([] { return std::make_shared<sim::SimulatedWorkspace>(); });
    return s;
}

} // namespace

std::shared_ptr<Workspace> Workspace::shared() { return slot().get(); }
void Workspace::install(std::shared_ptr<Workspace> workspace) { slot().install(std::move(workspace)); }

} // namespace velmora::platform
