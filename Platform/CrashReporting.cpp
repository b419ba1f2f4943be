#include "Platform/CrashReporting.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedCrashReporting.h"

namespace velmora::platform {
namespace crash_reporting {
namespace {

FacilitySlot<CrashReporting>& slot() {
    static FacilitySlot<CrashReporting> s([] { return std::make_shared<sim::SimulatedCrashReporting>(); });
    return s;
}

} // namespace
} // namespace crash_reporting

std::shared_ptr<CrashReporting> CrashReporting::shared() { return crash_reporting::slot().get(); }
void CrashReporting::install(std::shared_ptr<CrashReporting> reporting) { crash_reporting::slot().install(std::move(reporting)); }

} // namespace velmora::platform
