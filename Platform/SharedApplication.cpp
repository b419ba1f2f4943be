#include "Platform/SharedApplication.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedSharedApplication.h"

namespace velmora::platform {
namespace {

FacilitySlot<SharedApplication>& slot() {
    static FacilitySlot<SharedApplication> s([] { return std::make_shared<sim::SimulatedSharedApplication>(); });
    return s;
}

} // namespace

std::shared_ptr<SharedApplication> SharedApplication::shared() { return slot().get(); }
void SharedApplication::install(std::shared_ptr<SharedApplication> application) { slot().install(std::move(application)); }

} // namespace velmora::platform
