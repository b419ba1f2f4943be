#include "Platform/LoginItems.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedLoginItems.h"

namespace velmora::platform {
namespace {

FacilitySlot<LoginItems>& slot() {
    static FacilitySlot<LoginItems> s([] { return std::make_shared<sim::SimulatedLoginItems>(); });
    return s;
}

} // namespace

std::shared_ptr<LoginItems> LoginItems::shared() { return slot().get(); }
void LoginItems::install(std::shared_ptr<LoginItems> items) { slot().install(std::move(items)); }

} // namespace velmora::platform
