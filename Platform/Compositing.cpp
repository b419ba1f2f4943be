#include "Platform/Compositing.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedCompositing.h"

namespace velmora::platform {
namespace compositing {
namespace {

FacilitySlot<Compositing>& slot() {
    static FacilitySlot<Compositing> s([] { return std::make_shared<sim::SimulatedCompositing>(); });
    return s;
}

} // namespace
} // namespace compositing

std::shared_ptr<Compositing> Compositing::shared() { return compositing::slot().get(); }
void Compositing::install(std::shared_ptr<Compositing> compositing) { compositing::slot().install(std::move(compositing)); }

} // namespace velmora::platform
