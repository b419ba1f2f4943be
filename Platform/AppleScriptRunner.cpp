#include "Platform/AppleScriptRunner.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedAppleScriptRunner.h"

namespace velmora::platform {
namespace {

FacilitySlot<AppleScriptRunner>& slot() {
    static FacilitySlot<AppleScriptRunner> s([] { return std::make_shared<sim::SimulatedAppleScriptRunner>(); });
    return s;
}

} // namespace

std::shared_ptr<AppleScriptRunner> AppleScriptRunner::shared() { return slot().get(); }
void AppleScriptRunner::install(std::shared_ptr<AppleScriptRunner> runner) { slot().install(std::move(runner)); }

} // namespace velmora::platform
