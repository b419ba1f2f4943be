// Which controller class an application gets, by exact bundle identifier.
#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VEBrowserApplication.h"
#include "Velmora/dot/VETeamsNewApplication.h"
#include "Velmora/dot/VEZoomApplication.h"

namespace velmora::app {

std::shared_ptr<VEApplication> VEApplication::make(const std::string& bundleIdentifier, std::int32_t processIdentifier,
                                                   const platform::RunningApplication& runningApplication, bool visible,
                                                   Delegate delegate) {
    if (bundleIdentifier == VEZoomApplication::bundleIdentifierOfZoom) {
        return create<VEZoomApplication>(bundleIdentifier, processIdentifier, runningApplication, visible, std::move(delegate));
    }
    if (bundleIdentifier == VETeamsNewApplication::bundleIdentifierOfTeams) {
        return create<VETeamsNewApplication>(bundleIdentifier, processIdentifier, runningApplication, visible, std::move(delegate));
    }
    if (VEBrowserApplication::isBrowser(bundleIdentifier)) {
        return create<VEBrowserApplication>(bundleIdentifier, processIdentifier, runningApplication, visible, std::move(delegate));
    }
    return create<VEApplication>(bundleIdentifier, processIdentifier, runningApplication, visible, std::move(delegate));
}

} // namespace velmora::app
