#include "Platform/SharedApplication.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedSharedApplication.h"

namespace velmora::platform {
namespace shared_application {
namespace {

FacilitySlot<SharedApplication>& slot() {
    static FacilitySlot<SharedApplication> s([] { return std::make_shared<sim::SimulatedSharedApplication>(); });
    return s;
}

} // namespace
} // namespace shared_application

std::shared_ptr<SharedApplication> SharedApplication::shared() { return shared_application::slot().get(); }
void SharedApplication::install(std::shared_ptr<SharedApplication> application) { shared_application::slot().install(std::move(application)); }

} // namespace velmora::platform
