#include "support/MainQueue.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <thread>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::test {

bool drainMainQueue(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::size_t ran = DispatchQueue::performMainQueueBlocks();
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // A block run just above, outside any event, may have deleted a
            // widget later: with no event loop running, Qt hands such a
            // deletion only to an explicit request, where the program's loop
            // would have done it on its next turn.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (done ? done() : !DispatchQueue::mainQueueHasPendingBlocks()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Nothing ran: let the other threads make progress.
        if (ran == 0) std::this_thread::sleep_for(1ms);
    }
}

} // namespace velmora::test
