#pragma once
// The process's simulated notifications, emptied: the notification centre
// keeps the facility it first saw, so tests share one per process instead of
// each installing its own (notices would go to the first one).
#include <memory>

#include "Platform/sim/SimulatedUserNotifications.h"

namespace velmora::test {

inline std::shared_ptr<platform::sim::SimulatedUserNotifications> simulatedNotifications() {
    auto current = std::dynamic_pointer_cast<platform::sim::SimulatedUserNotifications>(platform::UserNotifications::shared());
    if (!current) current = platform::sim::SimulatedUserNotifications::install();
    current->waitUntilIdle();
    current->reset();
    return current;
}

} // namespace velmora::test
