#include "Platform/ApplicationMover.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedApplicationMover.h"

namespace velmora::platform {
namespace application_mover {
namespace {

FacilitySlot<ApplicationMover>& slot() {
    static FacilitySlot<ApplicationMover> s([] { return std::make_shared<sim::SimulatedApplicationMover>(); });
    return s;
}

} // namespace
} // namespace application_mover

std::shared_ptr<ApplicationMover> ApplicationMover::shared() { return application_mover::slot().get(); }
void ApplicationMover::install(std::shared_ptr<ApplicationMover> mover) { application_mover::slot().install(std::move(mover)); }

} // namespace velmora::platform
