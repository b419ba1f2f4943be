#pragma once
// Serial and concurrent work queues, and the main queue served by the GUI
// thread's event loop.
//
//   DispatchQueue queue("Telemetry");            // "<bundle id>.Telemetry", serial
//   queue.async([this] { flush(); });
//   int n = queue.sync([this] { return pending_.size(); });
//   queue.asyncAfter(0.5, [this] { retry(); });
//   DispatchQueue::main().async([model] { model->refresh(); });
//
// Ordering: a serial queue runs its blocks one at a time in the order they were
// enqueued. A concurrent queue starts blocks in enqueue order on up to
// `maxThreads` worker threads; a barrier block waits for the blocks before it
// to finish and runs alone, and the blocks after it start only once it is done.
// asyncAfter enqueues the block when its delay has passed; blocks whose
// deadlines are equal keep their call order.
//
// sync runs the block on the calling thread while it holds the queue (the way
// a block of the queue would), so `isCurrent()` is true inside it and nested
// sync calls back onto a queue the thread already holds run inline instead of
// deadlocking. The main queue is the exception: its sync blocks run on the
// main thread, since GUI objects must only be touched there.
//
// Threads: a queue starts one worker as blocks arrive; a concurrent queue adds one, up to `maxThreads`, for each 20 ms
// in which blocks wait and none of its blocks finished (they wait on something), so a burst of short blocks takes one
// thread, not one per core. A worker with nothing to run for `idleExpiry()` ends, a queue's last one later when its
// work comes back in a rhythm (WorkerKeep.h). Workers are named after the queue's label (15 characters).
//
// Destruction: the block running at the time finishes, the blocks not yet
// started and the asyncAfter blocks not yet due are discarded (destroyed
// without running), and the worker threads end. Blocks enqueued afterwards
// through a `Handle` are dropped. A sync caller waiting on a queue that is
// destroyed runs its block inline rather than hang.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace velmora {

namespace detail {
class QueueCore;
}

class DispatchQueue {
public:
    using Block = std::move_only_function<void()>;

    enum class Attributes { serial, concurrent };

    // A complete label, used as is (no bundle identifier in front).
    struct FullLabel {
        std::string text;
    };

    // "<bundle id>.<suffix>"; a suffix that starts with a dot keeps only that dot.
    // `maxThreads` bounds a concurrent queue's workers (0: the machine's cores, at least 2).
    explicit DispatchQueue(std::string_view suffix, Attributes attributes = Attributes::serial, int maxThreads = 0);
    explicit DispatchQueue(FullLabel label, Attributes attributes = Attributes::serial, int maxThreads = 0);
    ~DispatchQueue();

    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    // The GUI thread's queue. With a QCoreApplication, blocks are run by its
    // event loop; without one they wait for performMainQueueBlocks().
    static DispatchQueue& main();

    const std::string& label() const;
    bool isConcurrent() const;

    // True while the calling thread runs a block of this queue or holds it in
    // sync (also through nested sync calls). For the main queue: on the main thread.
    bool isCurrent() const;

    // The label of the queue whose block (or sync) the calling thread runs,
    // the innermost one when nested; the main queue's on the main thread
    // otherwise; absent on other threads.
    static std::optional<std::string> currentLabel();

    void async(Block block);
    // `seconds` may be fractional; zero or less means as soon as possible.
    void asyncAfter(double seconds, Block block);
    // On a serial queue (and the main queue) barriers are ordinary blocks.
    void asyncBarrier(Block block);

    // Runs `f` on the queue and returns its result; inline when the thread
    // already holds the queue. Never sync onto the main queue from a thread the
    // main thread is waiting for.
    template <class F> std::invoke_result_t<F&> sync(F&& f) { return syncWith(false, f); }
    // On a concurrent queue, runs `f` alone (see barrier above). Called from a
    // non-barrier block of the same concurrent queue it runs inline, not alone.
    template <class F> std::invoke_result_t<F&> syncBarrier(F&& f) { return syncWith(true, f); }

    // A reference that does not keep the queue running: after the queue is
    // destroyed, blocks sent through it are dropped. Subjects and futures hold these.
    class Handle {
    public:
        Handle() = default;
        void async(Block block) const;
        bool isCurrent() const;
        explicit operator bool() const { return core_ != nullptr; }

    private:
        friend class DispatchQueue;
        explicit Handle(std::shared_ptr<detail::QueueCore> core) : core_(std::move(core)) {}
        std::shared_ptr<detail::QueueCore> core_;
    };
    Handle handle() const;

    // Runs the main-queue blocks enqueued so far, on the main thread only
    // (the event loop calls it; tests without a running loop call it to drain).
    // Returns the number of blocks run.
    static std::size_t performMainQueueBlocks();
    // True when blocks wait on the main queue.
    static bool mainQueueHasPendingBlocks();
    static bool isMainThread();

    // How long a worker thread waits for work before it ends (three seconds);
    // tests shorten it.
    static std::chrono::milliseconds idleExpiry();
    static void setIdleExpiry(std::chrono::milliseconds expiry);

    // Called once, at the end of main(): from now on no worker starts a block
    // (blocks sent later are kept, never run; sync runs inline), and this
    // waits up to `patience` for the blocks already running, serving the main
    // queue meanwhile. So no block runs while statics are destroyed. False
    // (and logged) when blocks were still running at the deadline.
    static bool closeForExit(std::chrono::milliseconds patience = std::chrono::seconds(5));

    // Marks a block's idle wait (a run loop waiting for work, a call waiting
    // for its answer): closing for exit does not wait for such a block, and
    // one woken once the process is closing never goes on. Make it before the
    // wait's lock, so that the lock is released first.
    class IdleScope {
    public:
        IdleScope();
        ~IdleScope();
        IdleScope(const IdleScope&) = delete;
        IdleScope& operator=(const IdleScope&) = delete;

    private:
        bool counted_;
    };

private:
    explicit DispatchQueue(std::shared_ptr<detail::QueueCore> core);

    void syncRaw(bool barrier, void (*call)(void*), void* context);

    template <class F> std::invoke_result_t<F&> syncWith(bool barrier, F& f) {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            syncRaw(barrier, [](void* c) { (*static_cast<F*>(c))(); }, &f);
        } else if constexpr (std::is_reference_v<R>) {
            struct Ctx {
                F* f;
                std::remove_reference_t<R>* result;
            } ctx{&f, nullptr};
            syncRaw(barrier, [](void* c) {
                auto* x = static_cast<Ctx*>(c);
                auto&& r = (*x->f)();
                x->result = std::addressof(r);
            }, &ctx);
            return static_cast<R>(*ctx.result);
        } else {
            struct Ctx {
                F* f;
                std::optional<R> result;
            } ctx{&f, std::nullopt};
            syncRaw(barrier, [](void* c) {
                auto* x = static_cast<Ctx*>(c);
                x->result.emplace((*x->f)());
            }, &ctx);
            return std::move(*ctx.result);
        }
    }

    std::shared_ptr<detail::QueueCore> core_;
};

} // namespace velmora
