#pragma once
// Runs an extraction again after 1, 2 and then 5 seconds, one run at a time,
// and gives up after that.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VelmoraKit/core/DispatchQueue.h"

namespace zudevoz {

class DORRetry : public std::enable_shared_from_this<DORRetry> {
public:
    // `queue` runs the blocks and must outlive the retry's pending run.
    static std::shared_ptr<DORRetry> make(std::string bid, velmora::DispatchQueue& queue);

    const std::string bid;
    // Drops the block while a run is pending or once the limit is reached.
    void schedule(std::function<void()> block);
    // A cancelled run never happens.
    void cancel();

    bool isPending() const;
    std::optional<double> delay() const;

private:
    DORRetry(std::string bid, velmora::DispatchQueue& queue) : bid(std::move(bid)), queue_(queue) {}
    // The retry is used from a concurrent queue: its state has a lock.
    mutable std::mutex lock_;
    std::shared_ptr<bool> pending_; // the pending run's "cancelled" flag; null when none
    std::optional<double> delay_ = 0.0;
    velmora::DispatchQueue& queue_;
};

} // namespace zudevoz
