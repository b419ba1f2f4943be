#pragma once
// Holds the DOR manager's queue busy: a block of its own waits there until
// released, so whatever would wait on that queue meanwhile shows it.
#include <atomic>
#include <future>
#include <thread>

#include "Zudevoz/capture/DORManager.h"

namespace velmora::test {

class DORManagerHold {
public:
    // Returns once the queue is held.
    DORManagerHold() : released_(release_.get_future().share()) {
        std::atomic<bool> holding = false;
        zudevoz::DORManager::dorsList([&holding, released = released_](auto) {
            holding = true;
            released.wait();
        });
        while (!holding) std::this_thread::yield();
    }
    ~DORManagerHold() { release(); }
    DORManagerHold(const DORManagerHold&) = delete;
    DORManagerHold& operator=(const DORManagerHold&) = delete;

    void release() {
        if (!let_.exchange(true)) release_.set_value();
    }

private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::atomic<bool> let_ = false;
};

} // namespace velmora::test
