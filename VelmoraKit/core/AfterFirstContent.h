#pragma once
// Work the user does not see at once (capture's first pictures, the local
// servers' set-up) would share a small machine's processor with the main
// window's first content. A launch closes this gate before the window comes
// up and opens it once the content has been painted; work handed to it
// meanwhile waits, and then runs on its queue in the order it came. The gate
// opens by itself after the patience given, so nothing waits for a paint that
// never comes. Open unless a launch closed it: once open, it stays open.
#include <chrono>
#include <functional>

namespace velmora {

class DispatchQueue;

class AfterFirstContent {
public:
    // Closes the gate until open() or until `patience` has passed (counted on
    // the main queue's clock).
    static void close(std::chrono::milliseconds patience);
    // Opens the gate (any thread): the waiting work goes to its queues.
    static void open();
    static bool isOpen();
    // Runs `work` on `queue`: at once (asynchronously) when the gate is open,
    // otherwise when it opens.
    static void run(DispatchQueue& queue, std::move_only_function<void()> work);

    // Tests: back to open with nothing waiting.
    static void resetForTesting();
};

} // namespace velmora
