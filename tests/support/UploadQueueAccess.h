#pragma once
// Drives the upload queue's start and stop directly and waits for them, for
// tests that need the queue running (or not) whatever the sign-in state says.
#include "Zudevoz/upload/UploadQueue.h"

namespace zudevoz::test {

struct UploadQueueAccess {
    // Waits for the starts, stops and enqueues asked for so far.
    static void settle() {
        auto& q = UploadQueue::shared();
        q.dQState_.sync([] {});
        q.enqueDQ_.sync([] {});
    }
    static void start() {
        UploadQueue::shared().start();
        settle();
    }
    static void stop() {
        UploadQueue::shared().stop();
        settle();
    }
};

} // namespace zudevoz::test
