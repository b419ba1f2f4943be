#include "Platform/UserLibrary.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedUserLibrary.h"

namespace velmora::platform {
namespace {

FacilitySlot<UserLibrary>& slot() {
    static FacilitySlot<UserLibrary> s([] { return std::make_shared<sim::SimulatedUserLibrary>(); });
    return s;
}

} // namespace

std::shared_ptr<UserLibrary> UserLibrary::shared() { return slot().get(); }
void UserLibrary::install(std::shared_ptr<UserLibrary> library) { slot().install(std::move(library)); }

} // namespace velmora::platform
