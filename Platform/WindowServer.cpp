#include "Platform/WindowServer.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedWindowServer.h"

namespace velmora::platform {
namespace {

FacilitySlot<WindowServer>& slot() {
    static FacilitySlot<WindowServer> s([] { return std::make_shared<sim::SimulatedWindowServer>(); });
    return s;
}

} // namespace

std::shared_ptr<WindowServer> WindowServer::shared() { return slot().get(); }
void WindowServer::install(std::shared_ptr<WindowServer> server) { slot().install(std::move(server)); }

} // namespace velmora::platform
