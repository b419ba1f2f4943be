#include "Platform/PermissionStore.h"

#include <array>

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedPermissionStore.h"

namespace velmora::platform {
namespace permission_store {
namespace {

FacilitySlot<PermissionStore>& slot() {
    static FacilitySlot<PermissionStore> s([] { return std::make_shared<sim::SimulatedPermissionStore>(); });
    return s;
}

constexpr std::array<std::string_view, 4> names = {"Accessibility", "ScreenCapture", "SystemPolicyAllFiles", "Microphone"};

} // namespace
} // namespace permission_store

std::string_view rawValue(PrivacyService service) { return permission_store::names[static_cast<std::size_t>(service)]; }

std::optional<PrivacyService> privacyServiceFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < permission_store::names.size(); ++i) {
        if (permission_store::names[i] == raw) return static_cast<PrivacyService>(i);
    }
    return std::nullopt;
}

std::shared_ptr<PermissionStore> PermissionStore::shared() { return permission_store::slot().get(); }
void PermissionStore::install(std::shared_ptr<PermissionStore> store) { permission_store::slot().install(std::move(store)); }

} // namespace velmora::platform
