#include "Platform/WindowServer.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedWindowServer.h"

namespace velmora::platform {
namespace window_server {
namespace {

FacilitySlot<WindowServer>& slot() {
    static FacilitySlot<WindowServer> s([] { return std::make_shared<sim::SimulatedWindowServer>(); });
    return s;
}

} // namespace
} // namespace window_server

std::shared_ptr<WindowServer> WindowServer::shared() { return window_server::slot().get(); }
void WindowServer::install(std::shared_ptr<WindowServer> server) { window_server::slot().install(std::move(server)); }

} // namespace velmora::platform
