#include "VelmoraKit/core/DispatchQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/WorkerKeep.h"
#include "support/MainQueue.h"

using namespace std::chrono_literals;
using velmora::DispatchQueue;
using velmora::test::drainMainQueue;

namespace {

// Generous bound for anything that should happen "soon" on a loaded machine.
constexpr auto kPatience = 20s;

template <class T> bool ready(std::future<T>& f, std::chrono::milliseconds within = kPatience) {
    return f.wait_for(within) == std::future_status::ready;
}

} // namespace

TEST(DispatchQueueTest, LabelsCarryTheBundleIdentifier) {
    const std::string& id = velmora::platform::Bundle::identifier();
    struct Case {
        std::string suffix;
        std::string expected;
    };
    for (const Case& c : {Case{"Telemetry", id + ".Telemetry"}, Case{".Persister", id + ".Persister"},
                          Case{"RecordingSession_42", id + ".RecordingSession_42"}}) {
        DispatchQueue queue(c.suffix);
        EXPECT_EQ(queue.label(), c.expected);
        EXPECT_FALSE(queue.isConcurrent());
    }
    DispatchQueue full(DispatchQueue::FullLabel{"org.example.worker"}, DispatchQueue::Attributes::concurrent);
    EXPECT_EQ(full.label(), "org.example.worker");
    EXPECT_TRUE(full.isConcurrent());
    EXPECT_EQ(DispatchQueue::main().label().rfind(id + ".", 0), 0u);
}

TEST(DispatchQueueTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
    DispatchQueue queue("serial");
    std::vector<int> seen; // unguarded on purpose: the queue is the guard
    std::atomic<int> active{0};
    std::atomic<int> overlaps{0};
    constexpr int kCount = 2000;

    // Enqueued from two threads; each thread's blocks must keep their order.
    auto producer = [&](int base) {
        for (int i = 0; i < kCount; ++i) {
            queue.async([&, v = base + i] {
                if (active.fetch_add(1) != 0) overlaps.fetch_add(1);
                seen.push_back(v);
                active.fetch_sub(1);
            });
        }
    };
    std::thread a(producer, 0);
    std::thread b(producer, 100000);
    a.join();
    b.join();

    std::vector<int> result = queue.sync([&] { return seen; });
    ASSERT_EQ(result.size(), 2u * kCount);
    EXPECT_EQ(overlaps.load(), 0);
    int nextA = 0, nextB = 100000;
    for (int v : result) {
        if (v < 100000) {
            EXPECT_EQ(v, nextA++);
        } else {
            EXPECT_EQ(v, nextB++);
        }
    }
}

TEST(DispatchQueueTest, SyncReturnsResultAfterEarlierBlocks) {
    DispatchQueue queue("sync");
    int counter = 0;
    for (int i = 0; i < 100; ++i) queue.async([&] { ++counter; });
    EXPECT_EQ(queue.sync([&] { return counter; }), 100);

    std::string text = "held";
    std::string& ref = queue.sync([&]() -> std::string& { return text; });
    EXPECT_EQ(&ref, &text);

    auto moved = queue.sync([] { return std::make_unique<int>(7); });
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, 7);
}

TEST(DispatchQueueTest, SyncFromManyThreadsIsExclusive) {
    DispatchQueue queue("syncMany");
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                queue.sync([&] { ++total; });
                queue.async([&] { ++total; });
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(queue.sync([&] { return total; }), 8 * 500 * 2);
}

TEST(DispatchQueueTest, IsCurrentInsideBlocksAndSyncOnly) {
    DispatchQueue queue("current");
    DispatchQueue other("other");
    EXPECT_FALSE(queue.isCurrent());

    std::promise<std::pair<bool, bool>> inAsync;
    queue.async([&] { inAsync.set_value({queue.isCurrent(), other.isCurrent()}); });
    auto f = inAsync.get_future();
    ASSERT_TRUE(ready(f));
    EXPECT_EQ(f.get(), std::make_pair(true, false));

    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    // Queues entered through nested sync stay held.
    EXPECT_TRUE(queue.sync([&] { return other.sync([&] { return queue.isCurrent() && other.isCurrent(); }); }));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_FALSE(queue.handle().isCurrent());
}

TEST(DispatchQueueTest, CurrentLabelNamesTheInnermostQueue) {
    DispatchQueue outer("outer");
    DispatchQueue inner("inner");
    EXPECT_EQ(DispatchQueue::currentLabel(), DispatchQueue::main().label()); // the test runs on the main thread
    EXPECT_EQ(outer.sync([&] { return inner.sync([] { return DispatchQueue::currentLabel(); }); }), inner.label());

    std::promise<std::optional<std::string>> inBlock;
    outer.async([&] { inBlock.set_value(DispatchQueue::currentLabel()); });
    auto f = inBlock.get_future();
    ASSERT_TRUE(ready(f));
    EXPECT_EQ(f.get(), outer.label());

    std::optional<std::string> onPlainThread{"unset"};
    std::thread([&] { onPlainThread = DispatchQueue::currentLabel(); }).join();
    EXPECT_EQ(onPlainThread, std::nullopt);
}

TEST(DispatchQueueTest, ReentrantSyncRunsInline) {
    for (auto attributes : {DispatchQueue::Attributes::serial, DispatchQueue::Attributes::concurrent}) {
        DispatchQueue a("reentrantA", attributes);
        DispatchQueue b("reentrantB");

        // sync onto the queue a block is already running on.
        std::promise<int> fromAsync;
        a.async([&] { fromAsync.set_value(a.sync([] { return 1; }) + a.syncBarrier([] { return 2; })); });
        auto f = fromAsync.get_future();
        ASSERT_TRUE(ready(f));
        EXPECT_EQ(f.get(), 3);

        // a -> b -> a through nested sync, from the test thread and from a worker.
        EXPECT_EQ(a.sync([&] { return b.sync([&] { return a.sync([] { return 5; }); }); }), 5);
        std::promise<int> nested;
        b.async([&] { nested.set_value(a.sync([&] { return b.sync([] { return 6; }); })); });
        auto g = nested.get_future();
        ASSERT_TRUE(ready(g));
        EXPECT_EQ(g.get(), 6);
    }
}

TEST(DispatchQueueTest, ConcurrentQueueRunsInParallelWithinItsBound) {
    constexpr int kWidth = 3;
    DispatchQueue queue("concurrent", DispatchQueue::Attributes::concurrent, kWidth);
    // kWidth blocks that wait for each other can only finish if they run at once.
    std::latch allStarted(kWidth);
    std::latch finished(kWidth * 4);
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    std::mutex idsLock;
    std::set<std::thread::id> ids;
    for (int i = 0; i < kWidth * 4; ++i) {
        queue.async([&, i] {
            int now = active.fetch_add(1) + 1;
            int seen = maxActive.load();
            while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard guard(idsLock);
                ids.insert(std::this_thread::get_id());
            }
            if (i < kWidth) allStarted.arrive_and_wait();
            active.fetch_sub(1);
            finished.count_down();
        });
    }
    finished.wait();
    EXPECT_EQ(maxActive.load(), kWidth);
    EXPECT_LE(ids.size(), static_cast<std::size_t>(kWidth));
}

TEST(DispatchQueueTest, BarriersRunAloneAndSplitTheQueue) {
    DispatchQueue queue("barrier", DispatchQueue::Attributes::concurrent, 4);
    std::mutex logLock;
    std::vector<std::pair<int, char>> log; // (block, 's'tart / 'e'nd)
    std::atomic<int> active{0};
    std::atomic<int> violations{0};
    auto note = [&](int id, char what) {
        std::lock_guard guard(logLock);
        log.emplace_back(id, what);
    };

    std::vector<int> barrierIds;
    constexpr int kBlocks = 60;
    for (int i = 0; i < kBlocks; ++i) {
        if (i % 10 == 5) {
            barrierIds.push_back(i);
            queue.asyncBarrier([&, i] {
                if (active.fetch_add(1) != 0) violations.fetch_add(1);
                note(i, 's');
                std::this_thread::sleep_for(1ms);
                note(i, 'e');
                active.fetch_sub(1);
            });
        } else {
            queue.async([&, i] {
                active.fetch_add(1);
                note(i, 's');
                std::this_thread::sleep_for(1ms);
                note(i, 'e');
                active.fetch_sub(1);
            });
        }
    }
    // syncBarrier waits for everything before it and sees nothing running.
    EXPECT_EQ(queue.syncBarrier([&] { return active.load(); }), 0);
    EXPECT_EQ(violations.load(), 0);

    std::lock_guard guard(logLock);
    ASSERT_EQ(log.size(), 2u * kBlocks);
    auto position = [&](int id, char what) {
        for (std::size_t p = 0; p < log.size(); ++p) {
            if (log[p] == std::make_pair(id, what)) return static_cast<int>(p);
        }
        return -1;
    };
    for (int b : barrierIds) {
        const int start = position(b, 's');
        const int end = position(b, 'e');
        EXPECT_EQ(end, start + 1) << "barrier " << b << " overlapped another block";
        for (int i = 0; i < kBlocks; ++i) {
            if (i < b) {
                EXPECT_LT(position(i, 'e'), start) << i << " before barrier " << b;
            }
            if (i > b) {
                EXPECT_GT(position(i, 's'), end) << i << " after barrier " << b;
            }
        }
    }
}

TEST(DispatchQueueTest, AsyncAfterRunsByDeadlineNotCallOrder) {
    DispatchQueue queue("after");
    std::vector<std::string> order;
    std::promise<void> done;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration quarterRanAfter{};
    queue.asyncAfter(0.45, [&] {
        order.push_back("0.45");
        done.set_value();
    });
    queue.asyncAfter(0.25, [&] {
        quarterRanAfter = std::chrono::steady_clock::now() - start;
        order.push_back("0.25");
    });
    queue.asyncAfter(0.0, [&] { order.push_back("0a"); });
    queue.asyncAfter(-1.0, [&] { order.push_back("0b"); });
    queue.async([&] { order.push_back("now"); });

    auto f = done.get_future();
    ASSERT_TRUE(ready(f));
    queue.sync([] {});
    // The immediate ones may pass the timer thread in any order relative to "now",
    // but the delayed ones keep deadline order and never run early.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order[3], "0.25");
    EXPECT_EQ(order[4], "0.45");
    auto zeroA = std::find(order.begin(), order.end(), "0a");
    auto zeroB = std::find(order.begin(), order.end(), "0b");
    EXPECT_LT(zeroA, zeroB);
    EXPECT_GE(quarterRanAfter, 250ms); // fractional delays are not rounded down to whole seconds
}

TEST(DispatchQueueTest, DestructionFinishesRunningBlockAndDiscardsPending) {
    auto queue = std::make_unique<DispatchQueue>("dying");
    std::latch started(1);
    std::atomic<bool> release{false};
    std::atomic<bool> firstFinished{false};
    std::atomic<bool> pendingRan{false};
    auto captured = std::make_shared<int>(0);

    queue->async([&] {
        started.count_down();
        while (!release.load()) std::this_thread::sleep_for(1ms);
        firstFinished = true;
    });
    queue->async([&, captured] { pendingRan = true; });
    queue->asyncAfter(30.0, [&, captured] { pendingRan = true; });
    DispatchQueue::Handle handle = queue->handle();
    started.wait();

    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });
    queue.reset();
    EXPECT_TRUE(firstFinished.load());
    releaser.join();

    // Nothing of the queue keeps the discarded blocks alive.
    EXPECT_EQ(captured.use_count(), 1);
    handle.async([&] { pendingRan = true; });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pendingRan.load());
}

TEST(DispatchQueueTest, QueueDestroyedByItsOwnBlock) {
    for (auto attributes : {DispatchQueue::Attributes::serial, DispatchQueue::Attributes::concurrent}) {
        auto queue = std::make_unique<DispatchQueue>("selfDestroying", attributes);
        std::promise<void> destroyed;
        queue->async([&] {
            queue.reset();
            destroyed.set_value();
        });
        auto f = destroyed.get_future();
        ASSERT_TRUE(ready(f));
        EXPECT_EQ(queue, nullptr);
    }
}

namespace {

// The threads of this process whose name is `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

struct IdleExpiryScope {
    explicit IdleExpiryScope(std::chrono::milliseconds expiry) : saved(DispatchQueue::idleExpiry()) { DispatchQueue::setIdleExpiry(expiry); }
    ~IdleExpiryScope() { DispatchQueue::setIdleExpiry(saved); }
    std::chrono::milliseconds saved;
};

// Three blocks that can only finish together: the queue needs three workers.
bool runThreeTogether(DispatchQueue& queue) {
    std::latch together(3);
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i) {
        queue.async([&] {
            together.arrive_and_wait();
            ++done;
        });
    }
    return eventually([&] { return done == 3; });
}

} // namespace

TEST(DispatchQueueTest, WorkersAreNamedAfterTheirQueue) {
    const std::string own = currentThreadName();
    const std::pair<std::string, std::string> cases[] = {
        {"Telemetry", "Telemetry"},
        {".FrontmostAppObserver", "Frontmo~bserver"},
        {".FrontmostAppMonitor.notifications", "Frontmo~cations"},
    };
    for (const auto& [suffix, expected] : cases) {
        DispatchQueue queue(suffix);
        std::promise<std::string> name;
        queue.async([&] { name.set_value(currentThreadName()); });
        EXPECT_EQ(name.get_future().get(), expected) << suffix;
    }
    DispatchQueue full(DispatchQueue::FullLabel{"other.Queue"});
    std::promise<std::string> name;
    full.async([&] { name.set_value(currentThreadName()); });
    EXPECT_EQ(name.get_future().get(), "other.Queue");
    // A sync block runs on the caller's thread, which keeps its own name.
    EXPECT_EQ(full.sync([] { return currentThreadName(); }), own);
}

TEST(DispatchQueueTest, IdleWorkersEndAndTheNextBlockStartsAnother) {
    IdleExpiryScope expiry(100ms);
    DispatchQueue serial("IdleSerial");
    DispatchQueue wide("IdleWide", DispatchQueue::Attributes::concurrent, 3);

    std::promise<void> first;
    serial.async([&] { first.set_value(); });
    auto f = first.get_future();
    ASSERT_TRUE(ready(f));
    EXPECT_TRUE(eventually([] { return threadsNamed("IdleSerial") == 0; }));

    ASSERT_TRUE(runThreeTogether(wide));
    EXPECT_TRUE(eventually([] { return threadsNamed("IdleWide") == 0; }));

    // Work sent after the workers ended still runs, in order.
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) serial.async([&, i] { order.push_back(i); });
    EXPECT_EQ(serial.sync([&] { return order; }), (std::vector<int>{0, 1, 2}));
}

TEST(DispatchQueueTest, SurplusWorkersEndUnderATrickleOfWork) {
    IdleExpiryScope expiry(200ms);
    DispatchQueue wide("Trickle", DispatchQueue::Attributes::concurrent, 3);
    ASSERT_TRUE(runThreeTogether(wide));
    EXPECT_EQ(threadsNamed("Trickle"), 3);
    // One block at a time, without a pause: one worker is enough, the other two end.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (threadsNamed("Trickle") > 1 && std::chrono::steady_clock::now() < deadline) {
        std::atomic<bool> ran{false};
        wide.async([&] { ran = true; });
        ASSERT_TRUE(eventually([&] { return ran.load(); }));
    }
    EXPECT_EQ(threadsNamed("Trickle"), 1);
}

TEST(DispatchQueueTest, AQueueKeepsItsLastWorkerForTwiceThePauseBeforeItsWorkCameBack) {
    using Time = velmora::detail::WorkerKeep::Clock::time_point;
    const auto at = [](double seconds) { return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds))); };
    const auto s = [](double seconds) { return std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(seconds)); };
    const auto plain = s(3);
    // A worker's end (idle since, ended at, after waiting) or a start (at), then how long the last worker waits.
    struct Step {
        double idleSince, endedAt, waited; // an end, unless endedAt < 0
        double startedAt;                  // a start, unless < 0
        double idleTime;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"work every five seconds: kept for twice the pause", {{0, 3, 3, -1, 3}, {-1, -1, 0, 5, 10}}},
        {"work every minute: kept at most thirty idle times", {{0, 3, 3, -1, 3}, {-1, -1, 0, 60, 90}}},
        {"a pause over thirty idle times: no rhythm, the plain idle time", {{0, 3, 3, -1, 3}, {-1, -1, 0, 91, 3}}},
        {"kept in vain: back to the plain idle time", {{0, 3, 3, -1, 3}, {-1, -1, 0, 5, 10}, {5, 15, 10, -1, 3}}},
        {"a surplus worker ending on the plain time leaves the kept time", {{0, 3, 3, -1, 3}, {-1, -1, 0, 5, 10}, {5, 8, 3, -1, 10}}},
        {"the first worker of a queue: plain", {{-1, -1, 0, 1, 3}}},
    };
    for (const auto& c : cases) {
        velmora::detail::WorkerKeep keep;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            if (step.endedAt >= 0) keep.ended(at(step.idleSince), at(step.endedAt), s(step.waited), plain);
            if (step.startedAt >= 0) keep.started(at(step.startedAt), plain);
            EXPECT_EQ(keep.idleTime(plain), s(step.idleTime)) << c.name << ", step " << i;
        }
    }
}

TEST(DispatchQueueTest, WorkEveryFiveSecondsKeepsOneWorkerAndItEndsOnceTheWorkStops) {
    IdleExpiryScope expiry(3s);
    velmora::DrivenIdleClock clock;
    DispatchQueue queue("Rhythm");
    // The thread that ran a block, by its system id (never reused soon, unlike a pthread_t).
    const auto ranOn = [&] {
        std::promise<pid_t> thread;
        queue.async([&] { thread.set_value(::gettid()); });
        return thread.get_future().get();
    };

    // The first worker ends on the plain idle time...
    const pid_t first = ranOn();
    clock.advance(5s);
    ASSERT_TRUE(eventually([] { return threadsNamed("Rhythm") == 0; }));
    // ...and the work came back: the next one stays through pauses of five seconds.
    const pid_t kept = ranOn();
    EXPECT_NE(kept, first);
    for (int round = 0; round < 5; ++round) {
        clock.advance(5s);
        EXPECT_EQ(ranOn(), kept) << round;
    }
    EXPECT_EQ(threadsNamed("Rhythm"), 1);

    // The work stops: the kept worker ends too (kept for twice the pause it saw).
    clock.advance(10s);
    EXPECT_TRUE(eventually([] { return threadsNamed("Rhythm") == 0; }));
    // Work back long after that: its worker ends on the plain idle time again.
    clock.advance(100s);
    const pid_t later = ranOn();
    EXPECT_NE(later, kept);
    clock.advance(4s);
    EXPECT_TRUE(eventually([] { return threadsNamed("Rhythm") == 0; }));
}

TEST(DispatchQueueTest, ABurstOfShortBlocksTakesFewWorkersWhileBlocksThatWaitGetTheirWidth) {
    // Thousands of blocks that finish at once: the first worker keeps up, so
    // the queue does not start one per core.
    DispatchQueue wide("Burst", DispatchQueue::Attributes::concurrent, 8);
    std::atomic<int> ran{0};
    for (int i = 0; i < 5000; ++i) wide.async([&] { ++ran; });
    ASSERT_TRUE(eventually([&] { return ran == 5000; }));
    // One starts at once; another only after a grace period in which no block
    // finished, which a very busy machine may allow a few times.
    EXPECT_LE(threadsNamed("Burst"), 4);

    // Eight blocks that wait for each other: workers are added until all run.
    std::latch together(8);
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i) {
        wide.async([&] {
            together.arrive_and_wait();
            ++done;
        });
    }
    EXPECT_TRUE(eventually([&] { return done == 8; }));
    EXPECT_EQ(threadsNamed("Burst"), 8);
}

TEST(DispatchQueueTest, BlocksArrivingAsAWorkerEndsAreNotLost) {
    // An expiry so short that workers end between most blocks.
    IdleExpiryScope expiry(1ms);
    DispatchQueue serial("Churn");
    DispatchQueue wide("ChurnWide", DispatchQueue::Attributes::concurrent, 2);
    std::atomic<int> ran{0};
    for (int i = 0; i < 300; ++i) {
        serial.async([&] { ++ran; });
        wide.async([&] { ++ran; });
        if (i % 7 == 0) {
            const int target = 2 * (i + 1);
            ASSERT_TRUE(eventually([&] { return ran >= target; })) << i;
        }
    }
    EXPECT_TRUE(eventually([&] { return ran == 600; }));
    // A queue destroyed while its workers end joins what is left.
    std::promise<void> last;
    {
        DispatchQueue brief("ChurnBrief");
        brief.async([&] { last.set_value(); });
        auto f = last.get_future();
        ASSERT_TRUE(ready(f));
    }
}

TEST(DispatchQueueTest, MainQueueRunsOnTheMainThreadWhenDrained) {
    DispatchQueue& main = DispatchQueue::main();
    EXPECT_TRUE(DispatchQueue::isMainThread());
    EXPECT_TRUE(main.isCurrent());
    EXPECT_EQ(main.sync([] { return 3; }), 3); // inline on the main thread

    const auto mainId = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> workerSawMain{true};
    std::thread worker([&] {
        workerSawMain = main.isCurrent();
        for (int i = 0; i < 50; ++i) {
            main.async([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), mainId);
                order.push_back(i);
            });
        }
    });
    worker.join();
    EXPECT_FALSE(workerSawMain.load());
    ASSERT_TRUE(drainMainQueue());
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueueTest, MainQueueSyncFromWorkerRunsOnMainThread) {
    DispatchQueue queue("toMain");
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    int value = 0;
    queue.async([&] {
        value = DispatchQueue::main().sync([&] {
            ranOn = std::this_thread::get_id();
            return 42;
        });
        done = true;
    });
    ASSERT_TRUE(drainMainQueue([&] { return done.load(); }));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DispatchQueueTest, MainQueueAsyncAfterAndReentrantBlocks) {
    std::vector<std::string> order;
    DispatchQueue::main().asyncAfter(0.2, [&] { order.push_back("later"); });
    DispatchQueue::main().async([&] {
        order.push_back("first");
        // A block that enqueues another runs it in a later round, after the ones already waiting.
        DispatchQueue::main().async([&] { order.push_back("third"); });
    });
    DispatchQueue::main().async([&] { order.push_back("second"); });
    ASSERT_TRUE(drainMainQueue([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third", "later"}));
}

namespace {

// Runs in a child process: closing is for good. Exits 0 when every check holds.
[[noreturn]] void closeWhileBlocksRunAndWait() {
    // Never destroyed, like the shared services' queues.
    auto* serial = new DispatchQueue("exitSerial");
    auto* loop = new DispatchQueue("exitLoop");
    std::atomic<bool> finished{false}, queuedRan{false}, sentLateRan{false}, loopWentOn{false};
    std::latch started(1), parked(1);
    std::mutex m;
    std::condition_variable cv;
    bool wake = false;
    // Under way at the close; it needs the main thread before it can end.
    serial->async([&] {
        started.count_down();
        std::this_thread::sleep_for(200ms);
        DispatchQueue::main().sync([] {});
        finished = true;
    });
    serial->async([&] { queuedRan = true; });
    // A run loop waiting for work.
    loop->async([&] {
        {
            DispatchQueue::IdleScope idle;
            std::unique_lock l(m);
            parked.count_down();
            cv.wait(l, [&] { return wake; });
        }
        loopWentOn = true;
    });
    started.wait();
    parked.wait();

    const bool closed = DispatchQueue::closeForExit(10s);
    std::vector<std::string> faults;
    if (!closed) faults.push_back("blocks still running at the deadline");
    if (!finished) faults.push_back("the running block was not waited for");
    serial->async([&] { sentLateRan = true; });
    // Blocks wait on the queue, yet a sync does not hang.
    if (serial->sync([] { return 7; }) != 7) faults.push_back("sync");
    {
        std::lock_guard l(m);
        wake = true;
    }
    cv.notify_all();
    std::this_thread::sleep_for(200ms);
    if (queuedRan || sentLateRan) faults.push_back("a block started after the close");
    if (loopWentOn) faults.push_back("a woken idle block went on");
    for (const auto& f : faults) std::fprintf(stderr, "%s\n", f.c_str());
    std::exit(faults.empty() ? 0 : 1);
}

} // namespace

TEST(DispatchQueueTest, ClosingForExitWaitsForRunningBlocksOnlyAndStartsNoMore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(closeWhileBlocksRunAndWait(), ::testing::ExitedWithCode(0), "");
}
