#include "Platform/CrashReporting.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedCrashReporting.h"

namespace velmora::platform {
namespace {

FacilitySlot<CrashReporting>& slot() {
    static FacilitySlot<CrashReporting> s([] { return std::make_shared<sim::SimulatedCrashReporting>(); });
    return s;
}

} // namespace

std::shared_ptr<CrashReporting> CrashReporting::shared() { return slot().get(); }
void CrashReporting::install(std::shared_ptr<CrashReporting> reporting) { slot().install(std::move(reporting)); }

} // namespace velmora::platform
