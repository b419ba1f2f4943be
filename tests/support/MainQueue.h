#pragma once
// Tests have a QCoreApplication but no running event loop: these run the main
// queue's blocks and Qt's events on the test's thread.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "VelmoraKit/core/Future.h"

namespace velmora::test {

using namespace std::chrono_literals;

// Runs main-queue blocks and Qt events until `done` holds (checked between
// rounds) or, without a predicate, until the main queue is empty. Returns
// false on time-out. Call on the main thread only.
bool drainMainQueue(const std::function<bool()>& done = {}, std::chrono::milliseconds timeout = 20s);

// The future's result, serving the main queue meanwhile (for code that
// completes through it); absent on time-out. Main thread only.
template <class T, class E>
std::optional<std::expected<T, E>> awaitFuture(const Future<T, E>& future, std::chrono::milliseconds timeout = 20s) {
    drainMainQueue([&] { return future.isCompleted(); }, timeout);
    return future.result();
}

} // namespace velmora::test
