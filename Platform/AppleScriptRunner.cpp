#include "Platform/AppleScriptRunner.h"

#include "Platform/FacilitySlot.h"
#include "Platform/sim/SimulatedAppleScriptRunner.h"

namespace velmora::platform {
namespace apple_script_runner {
namespace {

FacilitySlot<AppleScriptRunner>& slot() {
    static FacilitySlot<AppleScriptRunner> s([] { return std::make_shared<sim::SimulatedAppleScriptRunner>(); });
    return s;
}

} // namespace
} // namespace apple_script_runner

std::shared_ptr<AppleScriptRunner> AppleScriptRunner::shared() { return apple_script_runner::slot().get(); }
void AppleScriptRunner::install(std::shared_ptr<AppleScriptRunner> runner) { apple_script_runner::slot().install(std::move(runner)); }

} // namespace velmora::platform
