#include "VelmoraKit/system/SleepPreventer.h"

#include <cstdint>

#include "Platform/PowerAssertions.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {
namespace {

// 0 while none is held.
Atomic<std::uint32_t>& assertionID() {
    static Atomic<std::uint32_t> id(0);
    return id;
}

} // namespace

void SleepPreventer::enablePreventingSleep(const std::string& reason) {
    // Check and store in one section: two racing enables make one assertion.
    assertionID().mutate([&](std::uint32_t& id) {
        if (id != 0) return;
        Log::debug([&] { return "preventing sleep for " + reason; });
        id = platform::PowerAssertions::shared()->create(platform::kAssertionTypeNoDisplaySleep,
                                                          platform::kAssertionLevelOn, reason);
    });
}

void SleepPreventer::disablePreventingSleep() {
    assertionID().mutate([](std::uint32_t& id) {
        if (id == 0) return;
        Log::debug("allowing sleep");
        platform::PowerAssertions::shared()->release(id);
        id = 0;
    });
}

} // namespace velmora
