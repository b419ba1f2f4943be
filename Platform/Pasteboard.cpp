#include "Platform/Pasteboard.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedPasteboard.h"

namespace velmora::platform {
namespace pasteboard_impl {
namespace {

FacilitySlot<Pasteboard>& slot() {
    static FacilitySlot<Pasteboard> s([] { return std::make_shared<sim::SimulatedPasteboard>(); });
    return s;
}

} // namespace
} // namespace pasteboard_impl

std::shared_ptr<Pasteboard> Pasteboard::general() { return pasteboard_impl::slot().get(); }
void Pasteboard::install(std::shared_ptr<Pasteboard> pasteboard) { pasteboard_impl::slot().install(std::move(pasteboard)); }

} // namespace velmora::platform
