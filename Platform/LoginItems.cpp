#include "Platform/LoginItems.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedLoginItems.h"

namespace velmora::platform {
namespace login_items {
namespace {

FacilitySlot<LoginItems>& slot() {
    static FacilitySlot<LoginItems> s([] { return std::make_shared<sim::SimulatedLoginItems>(); });
    return s;
}

} // namespace
} // namespace login_items

std::shared_ptr<LoginItems> LoginItems::shared() { return login_items::slot().get(); }
void LoginItems::install(std::shared_ptr<LoginItems> items) { login_items::slot().install(std::move(items)); }

} // namespace velmora::platform
