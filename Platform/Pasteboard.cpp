#include "Platform/Pasteboard.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedPasteboard.h"

namespace velmora::platform {
namespace {

FacilitySlot<Pasteboard>& slot() {
    static FacilitySlot<Pasteboard> s([] { return std::make_shared<sim::SimulatedPasteboard>(); });
    return s;
}

} // namespace

std::shared_ptr<Pasteboard> Pasteboard::general() { return slot().get(); }
void Pasteboard::install(std::shared_ptr<Pasteboard> pasteboard) { slot().install(std::move(pasteboard)); }

} // namespace velmora::platform
