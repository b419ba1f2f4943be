#include "Platform/ModalAlert.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedModalAlert.h"

namespace velmora::platform {
namespace {

FacilitySlot<ModalAlert>& slot() {
    static FacilitySlot<ModalAlert> s([] { return std::make_shared<sim::SimulatedModalAlert>(); });
    return s;
}

} // namespace

std::shared_ptr<ModalAlert> ModalAlert::shared() { return slot().get(); }
void ModalAlert::install(std::shared_ptr<ModalAlert> alert) { slot().install(std::move(alert)); }

} // namespace velmora::platform
