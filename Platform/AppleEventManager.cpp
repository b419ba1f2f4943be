#include "Platform/AppleEventManager.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedAppleEventManager.h"

namespace velmora::platform {
namespace apple_event_manager {
namespace {

FacilitySlot<AppleEventManager>& slot() {
    static FacilitySlot<AppleEventManager> s([] { return std::make_shared<sim::SimulatedAppleEventManager>(); });
    return s;
}

std::string code(std::uint32_t c) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char((c >> shift) & 0xFF);
    return out;
}

} // namespace
} // namespace apple_event_manager

std::string AppleEvent::description() const {
    std::string out = "<" + apple_event_manager::code(eventClass) + "/" + apple_event_manager::code(eventID);
    if (directObject) {
        out += " '----':";
        out += directObject->stringValue ? "\"" + *directObject->stringValue + "\"" : std::string("(no text)");
    }
    return out + ">";
}

std::shared_ptr<AppleEventManager> AppleEventManager::shared() { return apple_event_manager::slot().get(); }
void AppleEventManager::install(std::shared_ptr<AppleEventManager> manager) { apple_event_manager::slot().install(std::move(manager)); }

} // namespace velmora::platform
