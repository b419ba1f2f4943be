#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/FIFO.h"
#include "VelmoraKit/core/Locks.h"

using velmora::Atomic;
using velmora::FIFO;
using velmora::ReadWriteLock;
using velmora::scoped;

TEST(Atomic, MutateFromManyThreadsLosesNoUpdate) {
    Atomic<int> counter(5);
    std::vector<std::thread> pool;
    for (int i = 0; i < 1000; ++i) pool.emplace_back([&] { counter.mutate([](int& v) { ++v; }); });
    for (auto& t : pool) t.join();
    EXPECT_EQ(counter.load(), 1005);
}

TEST(Atomic, LoadStoreAndMutateResult) {
    Atomic<std::map<std::string, int>> counts;
    counts.store({{"a", 1}});
    const bool inserted = counts.mutate([](auto& m) { return m.emplace("b", 2).second; });
    EXPECT_TRUE(inserted);
    EXPECT_EQ(counts.load(), (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
}

TEST(Locks, ScopedReturnsTheResultAndReleasesOnThrow) {
    std::mutex plain;
    EXPECT_EQ(scoped(plain, [] { return 42; }), 42);
    EXPECT_THROW(scoped(plain, []() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_TRUE(plain.try_lock()); // released by the throw
    plain.unlock();

    std::recursive_mutex recursive;
    EXPECT_EQ(scoped(recursive, [&] { return scoped(recursive, [] { return 7; }); }), 7);
}

TEST(Locks, ReadersShareWritersExclude) {
    ReadWriteLock rw;
    std::atomic<int> readersInside{0};
    std::atomic<bool> sawTwoReaders{false};
    // Two readers that each wait (generously) for the other prove reads are shared.
    auto reader = [&] {
        rw.scopedRead([&] {
            ++readersInside;
            for (int i = 0; i < 5000 && !sawTwoReaders.load(); ++i) {
                if (readersInside.load() == 2) sawTwoReaders = true;
                else std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            --readersInside;
        });
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    EXPECT_TRUE(sawTwoReaders);

    int value = 0;
    std::vector<std::thread> writers;
    for (int i = 0; i < 8; ++i) {
        writers.emplace_back([&] {
            for (int j = 0; j < 1000; ++j) rw.scopedWrite([&] { ++value; });
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(rw.scopedRead([&] { return value; }), 8000);
}

TEST(FIFO, EmptyQueueGivesAbsentAndStaysEmpty) {
    FIFO<int> q;
    EXPECT_EQ(q.shift(), std::nullopt);
    EXPECT_EQ(q.next(), std::nullopt);
    EXPECT_EQ(q.pop(), std::nullopt);
    EXPECT_EQ(q.front(), std::nullopt);
    EXPECT_EQ(q.back(), std::nullopt);
    q.push(1);
    EXPECT_EQ(q.shift(), 1);
    EXPECT_EQ(q.shift(), std::nullopt);
}

TEST(FIFO, OrderOfPushUnshiftShiftAndPop) {
    FIFO<std::string> q;
    q.push("a");
    q.push("b");
    q.unshift("c");
    std::vector<std::string> seen;
    q.forEach([&](const std::string& s) { seen.push_back(s); });
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(q.front(), "c");
    EXPECT_EQ(q.back(), "b");
    EXPECT_EQ(q.shift(), "c");
    EXPECT_EQ(q.pop(), "b");
    q.prepend("d");
    EXPECT_EQ(q.next(), "d");
    EXPECT_EQ(q.next(), "a");
}

TEST(FIFO, FindGivesTheMatchNearestTheFront) {
    FIFO<std::pair<int, char>> q;
    q.push({1, 'x'});
    q.push({2, 'y'});
    q.push({3, 'y'});
    EXPECT_EQ(q.find([](const auto& e) { return e.second == 'y'; }), (std::pair<int, char>{2, 'y'}));
    EXPECT_EQ(q.find([](const auto& e) { return e.second == 'z'; }), std::nullopt);
}

TEST(FIFO, LockGroupsOperationsAgainstOtherThreads) {
    FIFO<int> q;
    std::vector<int> taken;
    q.lock();
    std::thread other([&] { q.push(99); });
    // While held, the other thread's push waits; our compound operation sees a stable queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    q.push(1);
    q.push(2);
    taken.push_back(*q.shift());
    taken.push_back(*q.shift());
    EXPECT_EQ(q.front(), std::nullopt);
    q.unlock();
    other.join();
    EXPECT_EQ(taken, (std::vector<int>{1, 2}));
    EXPECT_EQ(q.shift(), 99);
}

TEST(FIFO, CopiesAreIndependent) {
    FIFO<int> a;
    a.push(1);
    FIFO<int> b = a;
    b.push(2);
    EXPECT_EQ(a.back(), 1);
    EXPECT_EQ(b.back(), 2);
}
