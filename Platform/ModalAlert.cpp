#include "Platform/ModalAlert.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedModalAlert.h"

namespace velmora::platform {
namespace modal_alert {
namespace {

FacilitySlot<ModalAlert>& slot() {
    static FacilitySlot<ModalAlert> s([] { return std::make_shared<sim::SimulatedModalAlert>(); });
    return s;
}

} // namespace
} // namespace modal_alert

std::shared_ptr<ModalAlert> ModalAlert::shared() { return modal_alert::slot().get(); }
void ModalAlert::install(std::shared_ptr<ModalAlert> alert) { modal_alert::slot().install(std::move(alert)); }

} // namespace velmora::platform
