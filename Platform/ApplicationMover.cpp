#include "Platform/ApplicationMover.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedApplicationMover.h"

namespace velmora::platform {
namespace {

FacilitySlot<ApplicationMover>& slot() {
    static FacilitySlot<ApplicationMover> s([] { return std::make_shared<sim::SimulatedApplicationMover>(); });
    return s;
}

} // namespace

std::shared_ptr<ApplicationMover> ApplicationMover::shared() { return slot().get(); }
void ApplicationMover::install(std::shared_ptr<ApplicationMover> mover) { slot().install(std::move(mover)); }

} // namespace velmora::platform
