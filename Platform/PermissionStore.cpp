#include "Platform/PermissionStore.h"

#include <array>

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedPermissionStore.h"

namespace velmora::platform {
namespace {

FacilitySlot<PermissionStore>& slot() {
    static FacilitySlot<PermissionStore> s([] { return std::make_shared<sim::SimulatedPermissionStore>(); });
    return s;
}

constexpr std::array<std::string_view, 4> names = {"Accessibility", "ScreenCapture", "SystemPolicyAllFiles", "Microphone"};

} // namespace

std::string_view rawValue(PrivacyService service) { return names[static_cast<std::size_t>(service)]; }

std::optional<PrivacyService> privacyServiceFromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw) return static_cast<PrivacyService>(i);
    }
    return std::nullopt;
}

std::shared_ptr<PermissionStore> PermissionStore::shared() { return slot().get(); }
void PermissionStore::install(std::shared_ptr<PermissionStore> store) { slot().install(std::move(store)); }

} // namespace velmora::platform
