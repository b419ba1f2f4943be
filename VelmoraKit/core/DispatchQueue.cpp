#include "VelmoraKit/core/DispatchQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/WorkerKeep.h"

namespace velmora {

namespace {

// Under a sanitizer the allocator is the sanitizer's: glibc's arenas hold
// nothing to trim, and a first trim on two exiting workers at once sets both
// up as users of glibc's main arena, which glibc then finds detached twice.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocates = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kGlibcAllocates = false;
#else
constexpr bool kGlibcAllocates = true;
#endif
#else
constexpr bool kGlibcAllocates = true;
#endif

// The library is loaded by the main thread before main() runs.
const std::thread::id mainThreadId = std::this_thread::get_id();

// The application the main queue posts to. Another thread may post while the
// main thread destroys the application, so the pointer is cleared, under this
// lock, as the application's destruction begins and read under it to post.
std::mutex applicationLock;
QCoreApplication* liveApplication = nullptr;

void applicationEnding() {
    std::lock_guard guard(applicationLock);
    liveApplication = nullptr;
}

void applicationStarted() {
    {
        std::lock_guard guard(applicationLock);
        liveApplication = QCoreApplication::instance();
    }
    qAddPostRoutine(applicationEnding);
}

// A sync caller and the worker that reached its turn meet here: the worker
// hands the queue over ("go") and waits until the caller's block is "done".
struct SyncGate {
    enum class State { waiting, go, done, dropped };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::waiting;

    void set(State s) {
        {
            std::lock_guard guard(lock);
            state = s;
        }
        changed.notify_all();
    }
    State waitWhile(State s) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return state != s; });
        return state;
    }
};

// Once the process is closing, workers start no more blocks, so nothing runs
// while statics and libraries are torn down; `running` counts the blocks that
// workers have under way.
struct ExitGate {
    std::atomic<bool> closing{false};
    std::atomic<int> running{0};

    // Sequentially consistent on both sides: either the closing thread sees
    // the block counted, or the worker sees the gate closed.
    bool enter() {
        running.fetch_add(1);
        if (!closing.load()) return true;
        running.fetch_sub(1);
        return false;
    }
    void leave() { running.fetch_sub(1); }
};
constinit ExitGate exitGate;

// True on a worker thread while it runs a block counted by the gate.
thread_local bool inCountedBlock = false;

// Short enough that the threads of start-up's early steps end before its
// later ones start theirs.
std::atomic<std::int64_t> idleExpiryMilliseconds{3000};

// A test's clock (DrivenIdleClock): the queues made while it lives count their
// workers' idle time on it.
std::atomic<bool> idleClockDriven{false};
std::atomic<std::chrono::steady_clock::rep> idleClockTicks{0};

std::chrono::steady_clock::time_point drivenNow() {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(idleClockTicks.load()));
}

std::chrono::steady_clock::duration plainIdleTime() { return DispatchQueue::idleExpiry(); }

// The system keeps 15 characters of a thread's name: a longer one keeps its
// start and its end, which tell queues of one family apart.
std::string threadNameFor(const std::string& label) {
    std::string name = label;
    const std::string& bundle = platform::Bundle::identifier();
    if (name.size() > bundle.size() + 1 && name.starts_with(bundle) && name[bundle.size()] == '.') {
        name.erase(0, bundle.size() + 1);
    }
    if (name.size() > 15) name = name.substr(0, 7) + "~" + name.substr(name.size() - 7);
    return name;
}

void nameCurrentThread(const std::string& name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name.c_str());
#else
    (void)name;
#endif
}

struct Item {
    DispatchQueue::Block block;
    std::shared_ptr<SyncGate> gate;
    bool barrier = false;
};

} // namespace

Q_COREAPP_STARTUP_FUNCTION(applicationStarted)

namespace detail {

class QueueCore;

// The queues that count on a test's clock, for it to reach their idle workers.
std::mutex drivenCoresLock;
std::vector<std::weak_ptr<QueueCore>> drivenCores;

// Queues the calling thread holds right now: the one whose block it runs and
// those it entered through sync.
thread_local std::vector<const QueueCore*> heldQueues;

class QueueCore : public std::enable_shared_from_this<QueueCore> {
public:
    enum class Kind { serial, concurrent, main };

    QueueCore(std::string label, Kind kind, int width)
        : label_(std::move(label)), threadName_(threadNameFor(label_)), kind_(kind), width_(width),
          drivenClock_(kind != Kind::main && idleClockDriven.load()) {}

    bool countsOnDrivenClock() const { return drivenClock_; }

    // The worker a queue starts as soon as blocks wait; more start only while
    // every worker is held up by its block (see grow()).
    static constexpr int promptWorkers = 1;
    // How long blocks wait on workers that all finish nothing before another starts.
    static constexpr std::chrono::milliseconds growthGrace{20};

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    bool isHeldByCurrentThread() const {
        return std::find(heldQueues.begin(), heldQueues.end(), this) != heldQueues.end();
    }
    bool isCurrent() const {
        if (kind_ == Kind::main && std::this_thread::get_id() == mainThreadId) return true;
        return isHeldByCurrentThread();
    }

    // False when the queue is shut down; the item is then left to the caller.
    bool enqueue(Item& item) {
        bool postDrain = false;
        {
            std::lock_guard guard(lock_);
            if (stopped_) return false;
            items_.push_back(std::move(item));
            if (kind_ == Kind::main) {
                // Without an application nothing can be posted yet; the first
                // enqueue once it exists posts for everything waiting.
                postDrain = !drainPosted_ && QCoreApplication::instance() != nullptr;
                if (postDrain) drainPosted_ = true;
            } else {
                wakeOrSpawnLocked();
            }
        }
        if (postDrain) postMainDrain();
        return true;
    }

    void shutdown() {
        std::deque<Item> dropped;
        std::vector<std::thread> threads;
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
            dropped.swap(items_);
            threads.swap(threads_);
            wakeIdleWorkersLocked();
        }
        wake_.notify_all();
        for (auto& item : dropped) {
            if (item.gate) item.gate->set(SyncGate::State::dropped);
        }
        dropped.clear();
        for (auto& t : threads) {
            // A block of this queue may destroy it; its own thread cannot be
            // joined. A closing process does not wait for a parked block.
            if (t.get_id() == std::this_thread::get_id() || exitGate.closing.load()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }

    // The sync fast path: when nothing is queued ahead and the block may start
    // now, the caller takes the queue itself instead of waking a worker.
    bool tryAcquire(bool barrier) {
        std::lock_guard guard(lock_);
        if (stopped_ || !items_.empty() || barrierRunning_ || running_ >= width_) return false;
        barrier = barrier || kind_ == Kind::serial;
        if (barrier && running_ > 0) return false;
        ++running_;
        if (barrier) barrierRunning_ = true;
        return true;
    }

    void release(bool barrier) {
        std::lock_guard guard(lock_);
        --running_;
        if (barrier || kind_ == Kind::serial) barrierRunning_ = false;
        if (items_.empty()) return;
        // Blocks enqueued meanwhile found the queue taken and started no worker.
        if (idleWorkers_.empty()) {
            wakeOrSpawnLocked();
        } else {
            wakeIdleWorkersLocked();
        }
    }

    std::size_t performMain() {
        std::size_t count;
        {
            std::lock_guard guard(lock_);
            drainPosted_ = false;
            count = items_.size();
        }
        // Only the blocks present now: blocks that enqueue more must not starve Qt's events.
        std::size_t ran = 0;
        for (; ran < count; ++ran) {
            Item item;
            {
                std::lock_guard guard(lock_);
                if (items_.empty()) break;
                item = std::move(items_.front());
                items_.pop_front();
            }
            runItem(item);
        }
        return ran;
    }

    bool hasPendingItems() {
        std::lock_guard guard(lock_);
        return !items_.empty();
    }

    void runItem(Item& item) {
        HeldScope held(this);
        if (item.gate) {
            item.gate->set(SyncGate::State::go);
            item.gate->waitWhile(SyncGate::State::go);
        } else if (item.block) {
            item.block();
        }
        item = Item{};
    }

    struct HeldScope {
        explicit HeldScope(const QueueCore* core) { heldQueues.push_back(core); }
        ~HeldScope() { heldQueues.pop_back(); }
        HeldScope(const HeldScope&) = delete;
        HeldScope& operator=(const HeldScope&) = delete;
    };

private:
    bool canStartFrontLocked() const {
        if (items_.empty() || barrierRunning_ || running_ >= width_) return false;
        return !items_.front().barrier || running_ == 0;
    }

    void wakeOrSpawnLocked() {
        if (!canStartFrontLocked()) return;
        if (!idleWorkers_.empty()) {
            // The worker idle the shortest time: under a steady trickle of
            // work the others stay idle long enough to end.
            idleWorkers_.back()->wake.notify_one();
            idleWorkers_.pop_back();
        } else if (static_cast<int>(threads_.size()) < std::min(width_, promptWorkers)) {
            spawnLocked();
        } else if (static_cast<int>(threads_.size()) < width_) {
            scheduleGrowthLocked();
        }
    }

    void spawnLocked() {
        if (exitGate.closing.load()) return;
        keep_.started(idleNow(), plainIdleTime());
        threads_.emplace_back([self = shared_from_this()] { self->workerLoop(); });
    }

    // A burst of short blocks is served by the prompt workers, one after the
    // other; a queue whose blocks wait (on the network, on each other) gets
    // another worker each grace period in which none of its blocks finished,
    // up to its width.
    void scheduleGrowthLocked();

public:
    // Called by the timer a grace period after scheduleGrowthLocked().
    void grow() {
        std::lock_guard guard(lock_);
        growthScheduled_ = false;
        if (stopped_ || !canStartFrontLocked() || !idleWorkers_.empty() || static_cast<int>(threads_.size()) >= width_) return;
        if (finished_ == finishedAtGrowthCheck_) {
            spawnLocked();
        } else {
            scheduleGrowthLocked();
        }
    }

    // Before a test's clock moves on: until no block runs, so that a worker
    // which just finished one is idle from before the move.
    void waitUntilQuiet() {
        std::unique_lock guard(lock_);
        while (!stopped_ && (running_ > 0 || canStartFrontLocked())) {
            guard.unlock();
            std::this_thread::yield();
            guard.lock();
        }
    }

    // The test's clock moved on: idle workers whose time has passed end.
    void idleClockMoved() {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        const auto now = idleNow();
        for (auto* worker : std::vector<IdleWorker*>(idleWorkers_)) {
            const auto idleTime = idleTimeLocked();
            if (now - worker->since < idleTime) continue;
            retireLocked(*worker, now, idleTime);
            std::erase(idleWorkers_, worker);
            worker->wake.notify_one();
        }
    }

private:
    // A worker waiting for work.
    struct IdleWorker {
        std::condition_variable wake;
        std::chrono::steady_clock::time_point since;
        std::thread::id thread;
        bool retired = false;
    };

    // How long an idle worker waits before it ends: the last one as long as
    // the queue keeps it, any other the plain idle time.
    std::chrono::steady_clock::duration idleTimeLocked() const {
        const auto plain = plainIdleTime();
        return threads_.size() > 1 ? plain : keep_.idleTime(plain);
    }

    void workerLoop() {
        nameCurrentThread(threadName_);
        std::unique_lock guard(lock_);
        for (;;) {
            // Decided on the queue's state, not on how the wait ended: work that
            // arrives as the wait times out is still taken.
            IdleWorker me;
            me.since = idleNow();
            me.thread = std::this_thread::get_id();
            bool trimmed = false;
            for (;;) {
                if (me.retired) {
                    guard.unlock();
                    // Work has stopped for a while: what its blocks freed goes back
                    // to the system rather than staying resident in the arenas.
                    if constexpr (kGlibcAllocates) ::malloc_trim(0);
                    return;
                }
                if (stopped_ || canStartFrontLocked()) break;
                const auto now = idleNow();
                const auto idleTime = idleTimeLocked();
                if (now - me.since >= idleTime) {
                    retireLocked(me, now, idleTime);
                    continue;
                }
                // A worker kept past the plain idle time gives back what its work
                // freed then, as one that ended would.
                const auto plain = plainIdleTime();
                if (kGlibcAllocates && !trimmed && now - me.since >= plain) {
                    trimmed = true;
                    guard.unlock();
                    ::malloc_trim(0);
                    guard.lock();
                    continue;
                }
                idleWorkers_.push_back(&me);
                if (drivenClock_) {
                    me.wake.wait(guard);
                } else {
                    me.wake.wait_until(guard, me.since + (trimmed || !kGlibcAllocates ? idleTime : std::min(idleTime, plain)));
                }
                std::erase(idleWorkers_, &me);
            }
            if (stopped_) return;
            if (!exitGate.enter()) {
                // The process is closing: wait only for the queue's destruction.
                wake_.wait(guard, [this] { return stopped_; });
                return;
            }
            Item item = std::move(items_.front());
            items_.pop_front();
            const bool barrier = item.barrier || kind_ == Kind::serial;
            ++running_;
            if (barrier) barrierRunning_ = true;
            // Whoever was woken with this one left more startable work behind.
            wakeOrSpawnLocked();
            guard.unlock();
            inCountedBlock = true;
            runItem(item);
            inCountedBlock = false;
            exitGate.leave();
            guard.lock();
            --running_;
            ++finished_;
            if (barrier) barrierRunning_ = false;
            if (!items_.empty()) wakeIdleWorkersLocked();
        }
    }

    void wakeIdleWorkersLocked() {
        for (auto* worker : idleWorkers_) worker->wake.notify_one();
        idleWorkers_.clear();
    }

    // Whatever makes work startable later starts a worker when none is idle:
    // an enqueue, a sync caller's release, or a worker finishing its block.
    void retireLocked(IdleWorker& worker, std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration waited) {
        worker.retired = true;
        keep_.ended(worker.since, now, waited, plainIdleTime());
        const auto it = std::find_if(threads_.begin(), threads_.end(), [&](const std::thread& t) { return t.get_id() == worker.thread; });
        if (it == threads_.end()) return;
        it->detach();
        threads_.erase(it);
    }

    void postMainDrain() {
        std::unique_lock appGuard(applicationLock);
        if (liveApplication) {
            QMetaObject::invokeMethod(liveApplication, [] { DispatchQueue::performMainQueueBlocks(); }, Qt::QueuedConnection);
        } else {
            std::lock_guard guard(lock_);
            drainPosted_ = false;
        }
    }

    std::chrono::steady_clock::time_point idleNow() const { return drivenClock_ ? drivenNow() : std::chrono::steady_clock::now(); }

    const std::string label_;
    const std::string threadName_;
    const Kind kind_;
    const int width_;
    // Its workers' idle time counts on a test's clock, which ends them.
    const bool drivenClock_;

    std::mutex lock_;
    // Workers parked for good while the process closes.
    std::condition_variable wake_;
    // Workers waiting for work, the most recently idle last; each waits on its own.
    std::vector<IdleWorker*> idleWorkers_;
    // How long the last worker is kept waiting, from the pauses in the queue's work.
    WorkerKeep keep_;
    std::deque<Item> items_;
    std::vector<std::thread> threads_;
    int running_ = 0;
    bool barrierRunning_ = false;
    bool stopped_ = false;
    bool drainPosted_ = false;
    // Blocks finished by workers, and their count when the pending growth check was set.
    std::uint64_t finished_ = 0;
    std::uint64_t finishedAtGrowthCheck_ = 0;
    bool growthScheduled_ = false;
};

namespace {

// One thread for every queue's delayed blocks; it hands each block to its
// queue when due. Never destroyed, so that it outlives every static queue.
class DelayedBlocks {
public:
    static DelayedBlocks& shared() {
        static DelayedBlocks* instance = new DelayedBlocks();
        return *instance;
    }
    static DelayedBlocks* existing() { return created_.load(std::memory_order_acquire); }

    // `onTimer`: the block is run by the timer's thread itself (briefly), not
    // handed to the queue; either way only while the queue lives.
    void schedule(std::chrono::steady_clock::time_point deadline, std::weak_ptr<QueueCore> queue,
                  DispatchQueue::Block block, bool onTimer = false) {
        {
            std::lock_guard guard(lock_);
            const bool earliest = entries_.empty() || deadline < entries_.begin()->first;
            entries_.emplace(deadline, Entry{std::move(queue), std::move(block), onTimer});
            if (!earliest) return;
        }
        changed_.notify_one();
    }

    // The blocks of a queue being destroyed are released now, not when due.
    void discard(const QueueCore* queue) {
        std::vector<Entry> dropped;
        {
            std::lock_guard guard(lock_);
            for (auto it = entries_.begin(); it != entries_.end();) {
                auto owner = it->second.queue.lock();
                if (!owner || owner.get() == queue) {
                    dropped.push_back(std::move(it->second));
                    it = entries_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

private:
    struct Entry {
        std::weak_ptr<QueueCore> queue;
        DispatchQueue::Block block;
        bool onTimer = false;
    };

    DelayedBlocks() {
        std::thread([this] {
            nameCurrentThread("dispatch-timer");
            loop();
        }).detach();
        created_.store(this, std::memory_order_release);
    }

    void loop() {
        std::unique_lock guard(lock_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(guard);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            // A copy: discard() may erase the entry while this thread waits.
            const auto next = entries_.begin()->first;
            if (next > now) {
                changed_.wait_until(guard, next);
                continue;
            }
            std::vector<Entry> due;
            while (!entries_.empty() && entries_.begin()->first <= now) {
                due.push_back(std::move(entries_.begin()->second));
                entries_.erase(entries_.begin());
            }
            guard.unlock();
            for (auto& entry : due) {
                if (auto queue = entry.queue.lock()) {
                    if (entry.onTimer) {
                        entry.block();
                        continue;
                    }
                    Item item{std::move(entry.block), nullptr, false};
                    queue->enqueue(item);
                }
            }
            due.clear();
            guard.lock();
        }
    }

    static inline std::atomic<DelayedBlocks*> created_{nullptr};
    std::mutex lock_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, Entry> entries_;
};

} // namespace

void QueueCore::scheduleGrowthLocked() {
    if (growthScheduled_ || exitGate.closing.load()) return;
    growthScheduled_ = true;
    finishedAtGrowthCheck_ = finished_;
    // The timer holds only its own lock while it runs the check, which takes this queue's.
    DelayedBlocks::shared().schedule(std::chrono::steady_clock::now() + growthGrace, weak_from_this(),
                                     [weak = weak_from_this()] {
                                         if (auto self = weak.lock()) self->grow();
                                     },
                                     true);
}

namespace {

int defaultWidth() {
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

std::shared_ptr<QueueCore> makeCore(std::string label, DispatchQueue::Attributes attributes, int maxThreads) {
    auto core = attributes == DispatchQueue::Attributes::serial
                    ? std::make_shared<QueueCore>(std::move(label), QueueCore::Kind::serial, 1)
                    : std::make_shared<QueueCore>(std::move(label), QueueCore::Kind::concurrent,
                                                  maxThreads > 0 ? maxThreads : defaultWidth());
    if (core->countsOnDrivenClock()) {
        std::lock_guard guard(drivenCoresLock);
        drivenCores.push_back(core);
    }
    return core;
}

std::string labelWithSuffix(std::string_view suffix) {
    std::string label = platform::Bundle::identifier();
    if (!suffix.starts_with('.')) label += '.';
    label += suffix;
    return label;
}

std::chrono::steady_clock::time_point deadlineAfter(double seconds) {
    const auto now = std::chrono::steady_clock::now();
    if (!(seconds > 0)) return now; // also NaN
    // About a century: far enough to mean "never", near enough not to overflow.
    seconds = std::min(seconds, 3.0e9);
    return now + std::chrono::ceil<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

void enqueueOrDrop(QueueCore& core, DispatchQueue::Block block, bool barrier) {
    Item item{std::move(block), nullptr, barrier};
    if (!core.enqueue(item)) {
        Log::debug([&] { return "dropped a block sent to the destroyed queue " + core.label(); });
    }
}

} // namespace
} // namespace detail

using detail::QueueCore;

DispatchQueue::DispatchQueue(std::string_view suffix, Attributes attributes, int maxThreads)
    : core_(detail::makeCore(detail::labelWithSuffix(suffix), attributes, maxThreads)) {}

DispatchQueue::DispatchQueue(FullLabel label, Attributes attributes, int maxThreads)
    : core_(detail::makeCore(std::move(label.text), attributes, maxThreads)) {}

DispatchQueue::DispatchQueue(std::shared_ptr<detail::QueueCore> core) : core_(std::move(core)) {}

DispatchQueue::~DispatchQueue() {
    core_->shutdown();
    if (auto* delayed = detail::DelayedBlocks::existing()) delayed->discard(core_.get());
}

DispatchQueue& DispatchQueue::main() {
    // Never destroyed: blocks may be posted to it while statics are torn down.
    static DispatchQueue* queue = new DispatchQueue(std::make_shared<QueueCore>(
        detail::labelWithSuffix("main-thread"), QueueCore::Kind::main, 1));
    return *queue;
}

const std::string& DispatchQueue::label() const { return core_->label(); }

bool DispatchQueue::isConcurrent() const { return core_->kind() == QueueCore::Kind::concurrent; }

bool DispatchQueue::isCurrent() const { return core_->isCurrent(); }

std::optional<std::string> DispatchQueue::currentLabel() {
    if (!detail::heldQueues.empty()) return detail::heldQueues.back()->label();
    if (isMainThread()) return main().label();
    return std::nullopt;
}

void DispatchQueue::async(Block block) { detail::enqueueOrDrop(*core_, std::move(block), false); }

void DispatchQueue::asyncBarrier(Block block) { detail::enqueueOrDrop(*core_, std::move(block), true); }

void DispatchQueue::asyncAfter(double seconds, Block block) {
    detail::DelayedBlocks::shared().schedule(detail::deadlineAfter(seconds), core_, std::move(block));
}

DispatchQueue::Handle DispatchQueue::handle() const { return Handle(core_); }

void DispatchQueue::Handle::async(Block block) const {
    if (core_) detail::enqueueOrDrop(*core_, std::move(block), false);
}

bool DispatchQueue::Handle::isCurrent() const { return core_ && core_->isCurrent(); }

void DispatchQueue::syncRaw(bool barrier, void (*call)(void*), void* context) {
    QueueCore& core = *core_;
    if (core.isCurrent()) {
        if (barrier && core.kind() == QueueCore::Kind::concurrent) {
            Log::debug([&] { return "syncBarrier from inside " + core.label() + " runs inline"; });
        }
        QueueCore::HeldScope held(&core);
        call(context);
        return;
    }

    if (core.kind() == QueueCore::Kind::main) {
        auto gate = std::make_shared<SyncGate>();
        // GUI work belongs on the main thread: ship the block there and wait.
        struct MainSync {
            std::shared_ptr<SyncGate> gate;
            void (*call)(void*);
            void* context;
            MainSync(std::shared_ptr<SyncGate> g, void (*c)(void*), void* x) : gate(std::move(g)), call(c), context(x) {}
            MainSync(MainSync&&) = default;
            void operator()() {
                call(context);
                gate->set(SyncGate::State::done);
            }
            // Destroyed without running: the caller must not wait forever.
            ~MainSync() {
                if (!gate) return;
                std::lock_guard guard(gate->lock);
                if (gate->state == SyncGate::State::waiting) {
                    gate->state = SyncGate::State::dropped;
                    gate->changed.notify_all();
                }
            }
        };
        Item item{MainSync(gate, call, context), nullptr, false};
        if (core.enqueue(item) && gate->waitWhile(SyncGate::State::waiting) == SyncGate::State::done) return;
        call(context);
        return;
    }

    if (exitGate.closing.load()) {
        // No worker starts blocks any more: waiting for one would hang the exit.
        QueueCore::HeldScope held(&core);
        call(context);
        return;
    }

    if (core.tryAcquire(barrier)) {
        struct Release {
            QueueCore& core;
            bool barrier;
            ~Release() { core.release(barrier); }
        } release{core, barrier};
        QueueCore::HeldScope held(&core);
        call(context);
        return;
    }

    auto gate = std::make_shared<SyncGate>();
    Item item{nullptr, gate, barrier};
    if (!core.enqueue(item) || gate->waitWhile(SyncGate::State::waiting) == SyncGate::State::dropped) {
        call(context);
        return;
    }
    struct Release {
        SyncGate& gate;
        ~Release() { gate.set(SyncGate::State::done); }
    } release{*gate};
    QueueCore::HeldScope held(&core);
    call(context);
}

std::size_t DispatchQueue::performMainQueueBlocks() {
    if (std::this_thread::get_id() != mainThreadId) {
        Log::error("mainQueueOffMainThread", [] { return "main-queue blocks can only run on the main thread"; });
        return 0;
    }
    return main().core_->performMain();
}

bool DispatchQueue::mainQueueHasPendingBlocks() { return main().core_->hasPendingItems(); }

bool DispatchQueue::isMainThread() { return std::this_thread::get_id() == mainThreadId; }

DispatchQueue::IdleScope::IdleScope() : counted_(inCountedBlock) {
    if (counted_) exitGate.leave();
}

DispatchQueue::IdleScope::~IdleScope() {
    if (!counted_ || exitGate.enter()) return;
    // Woken while the process closes: whatever the block would do next could
    // meet destroyed statics, so this thread stays here until the process ends.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::chrono::milliseconds DispatchQueue::idleExpiry() { return std::chrono::milliseconds(idleExpiryMilliseconds.load()); }

void DispatchQueue::setIdleExpiry(std::chrono::milliseconds expiry) { idleExpiryMilliseconds.store(expiry.count()); }

DrivenIdleClock::DrivenIdleClock() {
    idleClockTicks.store(std::chrono::steady_clock::now().time_since_epoch().count());
    idleClockDriven.store(true);
}

DrivenIdleClock::~DrivenIdleClock() { idleClockDriven.store(false); }

void DrivenIdleClock::advance(std::chrono::milliseconds by) {
    std::vector<std::shared_ptr<detail::QueueCore>> cores;
    {
        std::lock_guard guard(detail::drivenCoresLock);
        std::erase_if(detail::drivenCores, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : detail::drivenCores)
            if (auto core = weak.lock()) cores.push_back(std::move(core));
    }
    for (const auto& core : cores) core->waitUntilQuiet();
    idleClockTicks.fetch_add(std::chrono::duration_cast<std::chrono::steady_clock::duration>(by).count());
    for (const auto& core : cores) core->idleClockMoved();
}

bool DispatchQueue::closeForExit(std::chrono::milliseconds patience) {
    exitGate.closing.store(true);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const bool onMain = isMainThread();
    while (exitGate.running.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            Log::error("exitWithBlocksRunning", [] {
                return std::to_string(exitGate.running.load()) + " queue blocks still running at exit";
            });
            return false;
        }
        // A running block may wait for the main queue. Qt's own events are
        // left alone: what the program left posted must not run this late.
        if (onMain) performMainQueueBlocks();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace velmora
