#include "Platform/UserLibrary.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedUserLibrary.h"

namespace velmora::platform {
namespace user_library {
namespace {

FacilitySlot<UserLibrary>& slot() {
    static FacilitySlot<UserLibrary> s([] { return std::make_shared<sim::SimulatedUserLibrary>(); });
    return s;
}

} // namespace
} // namespace user_library

std::shared_ptr<UserLibrary> UserLibrary::shared() { return user_library::slot().get(); }
void UserLibrary::install(std::shared_ptr<UserLibrary> library) { user_library::slot().install(std::move(library)); }

} // namespace velmora::platform
