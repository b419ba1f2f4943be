#include "VelmoraKit/core/AfterFirstContent.h"

#include <mutex>
#include <utility>
#include <vector>

#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {

namespace after_first_content {
namespace {

struct Gate {
    std::mutex lock;
    bool closed = false;
    // Each close counts: a late patience timer of an earlier close opens nothing.
    unsigned closing = 0;
    std::vector<std::pair<DispatchQueue*, std::move_only_function<void()>>> waiting;
};

Gate& gate() {
    static auto* g = new Gate;
    return *g;
}

} // namespace
} // namespace after_first_content

void AfterFirstContent::close(std::chrono::milliseconds patience) {
    auto& g = after_first_content::gate();
    unsigned closing;
    {
        std::lock_guard guard(g.lock);
        g.closed = true;
        closing = ++g.closing;
    }
    DispatchQueue::main().asyncAfter(std::chrono::duration<double>(patience).count(), [closing] {
        {
            auto& g = after_first_content::gate();
            std::lock_guard guard(g.lock);
            if (!g.closed || g.closing != closing) return;
        }
        Log::info("no content painted in time: background start-up work goes on");
        open();
    });
}

void AfterFirstContent::open() {
    auto& g = after_first_content::gate();
    std::vector<std::pair<DispatchQueue*, std::move_only_function<void()>>> waiting;
    {
        std::lock_guard guard(g.lock);
        if (!g.closed) return;
        g.closed = false;
        waiting.swap(g.waiting);
    }
    for (auto& [queue, work] : waiting) queue->async(std::move(work));
}

bool AfterFirstContent::isOpen() {
    auto& g = after_first_content::gate();
    std::lock_guard guard(g.lock);
    return !g.closed;
}

void AfterFirstContent::run(DispatchQueue& queue, std::move_only_function<void()> work) {
    auto& g = after_first_content::gate();
    {
        std::lock_guard guard(g.lock);
        if (g.closed) {
            g.waiting.emplace_back(&queue, std::move(work));
            return;
        }
    }
    queue.async(std::move(work));
}

void AfterFirstContent::resetForTesting() {
    auto& g = after_first_content::gate();
    std::lock_guard guard(g.lock);
    g.closed = false;
    ++g.closing;
    g.waiting.clear();
}

} // namespace velmora
