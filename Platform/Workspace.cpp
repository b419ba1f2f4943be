#include "Platform/Workspace.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedWorkspace.h"

namespace velmora::platform {
namespace workspace_impl {
namespace {

FacilitySlot<Workspace>& slot() {
    static FacilitySlot<Workspace> s([] { return std::make_shared<sim::SimulatedWorkspace>(); });
    return s;
}

} // namespace
} // namespace workspace_impl

std::string rawValue(WorkspaceNotification notification) {
    switch (notification) {
    case WorkspaceNotification::didLaunchApplication: return "NSWorkspaceDidLaunchApplicationNotification";
    case WorkspaceNotification::didActivateApplication: return "NSWorkspaceDidActivateApplicationNotification";
    case WorkspaceNotification::didTerminateApplication: return "NSWorkspaceDidTerminateApplicationNotification";
    case WorkspaceNotification::didDeactivateApplication: return "NSWorkspaceDidDeactivateApplicationNotification";
    case WorkspaceNotification::willPowerOff: return "NSWorkspaceWillPowerOffNotification";
    case WorkspaceNotification::willSleep: return "NSWorkspaceWillSleepNotification";
    case WorkspaceNotification::didWake: return "NSWorkspaceDidWakeNotification";
    case WorkspaceNotification::screensDidSleep: return "NSWorkspaceScreensDidSleepNotification";
    case WorkspaceNotification::screensDidWake: return "NSWorkspaceScreensDidWakeNotification";
    }
    return {};
}

std::optional<RunningApplication> Workspace::firstApplication(const std::string& bundleIdentifier) const {
    for (auto& app : runningApplications()) {
        if (app.bundleIdentifier == bundleIdentifier) return app;
    }
    return std::nullopt;
}

std::optional<RunningApplication> Workspace::application(std::int32_t processIdentifier) const {
    for (auto& app : runningApplications()) {
        if (app.processIdentifier == processIdentifier) return app;
    }
    return std::nullopt;
}

std::shared_ptr<Workspace> Workspace::shared() { return workspace_impl::slot().get(); }
void Workspace::install(std::shared_ptr<Workspace> workspace) { workspace_impl::slot().install(std::move(workspace)); }

} // namespace velmora::platform
