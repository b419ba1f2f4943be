#include "VelmoraKit/system/Invocation.h"

#include <atomic>
#include <chrono>
#include <semaphore>

#include <gtest/gtest.h>
#include <signal.h>

#include "support/RecentLog.h"
#include "support/TempDir.h"

using velmora::Invocation;
using namespace std::chrono_literals;

namespace {

// Runs to the end the way callers do: a handler releases the waiting thread.
struct Ended {
    std::binary_semaphore done{0};
    std::atomic<int> calls{0};
    Invocation::TerminationHandler handler() {
        return [this](const Invocation&) {
            ++calls;
            done.release();
        };
    }
    bool wait() { return done.try_acquire_for(60s); }
};

Invocation shell(const std::string& script) { return Invocation("/bin/sh", {"-c", script}); }

} // namespace

TEST(InvocationTest, CapturesOutputAndErrorSeparately) {
    Ended ended;
    auto inv = shell("echo hi; echo oops >&2; exit 3");
    inv.run(ended.handler());
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(inv.readOutput(), "hi\n");
    EXPECT_EQ(inv.getError(), "oops\n");
    EXPECT_EQ(inv.terminationStatus(), 3);
    EXPECT_EQ(inv.terminationReason(), Invocation::TerminationReason::exit);
    EXPECT_EQ(ended.calls.load(), 1);

    Ended quiet;
    auto clean = shell("echo hi");
    clean.run(quiet.handler());
    ASSERT_TRUE(quiet.wait());
    EXPECT_EQ(clean.readOutput(), "hi\n");
    EXPECT_EQ(clean.getError(), "");
}

TEST(InvocationTest, InvalidUtf8IsAbsentOnOutputAndReplacedOnError) {
    Ended ended;
    auto inv = shell("printf 'a\\377b'; printf 'a\\377b' >&2");
    inv.run(ended.handler());
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(inv.readOutput(), std::nullopt);
    EXPECT_EQ(inv.getError(), "a\xEF\xBF\xBD" "b");
}

TEST(InvocationTest, ArgumentsReachTheProgramUninterpreted) {
    velmora::test::TempDir dir;
    const auto marker = (dir / "ran").string();
    Ended ended;
    Invocation inv("/bin/echo", {"$(touch " + marker + ")", "a;b", "`id`"});
    inv.run(ended.handler());
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(inv.readOutput(), "$(touch " + marker + ") a;b `id`\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A child writing far more than a pipe holds must finish before anyone reads.
TEST(InvocationTest, LargeOutputDoesNotBlockTheChild) {
    constexpr std::size_t size = 3'000'000;
    Ended ended;
    auto inv = shell("head -c " + std::to_string(size) + " /dev/zero | tr '\\0' a; head -c " + std::to_string(size) +
                     " /dev/zero | tr '\\0' e >&2");
    inv.run(ended.handler());
    ASSERT_TRUE(ended.wait());
    auto first = inv.readBytes();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), Invocation::readLimit);
    auto rest = inv.readOutput();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->size(), size - Invocation::readLimit);
    EXPECT_EQ(rest->find_first_not_of('a'), std::string::npos);
    // Standard error is capped per read.
    EXPECT_EQ(inv.getError().size(), Invocation::readLimit);
}

TEST(InvocationTest, ReadBytesReturnsEarlyWhenOutputEnds) {
    auto inv = shell("printf abc");
    inv.run();
    // Blocks until the output ends, since fewer than the cap arrive.
    EXPECT_EQ(inv.readBytes(), "abc");
    EXPECT_EQ(inv.readBytes(), "");
}

TEST(InvocationTest, KilledChildEndsWithSignal) {
    Ended ended;
    auto inv = shell("kill -9 $$");
    inv.run(ended.handler());
    ASSERT_TRUE(ended.wait());
    EXPECT_EQ(inv.terminationReason(), Invocation::TerminationReason::uncaughtSignal);
}

TEST(InvocationTest, MissingProgramNeverCallsTheHandler) {
    Ended ended;
    {
        Invocation inv("/nonexistent/velmora-tool", {"x"});
        inv.run(ended.handler());
        EXPECT_EQ(inv.readOutput(), "");
        EXPECT_EQ(inv.getError(), "");
    }
    EXPECT_EQ(ended.calls.load(), 0);
    EXPECT_TRUE(velmora::test::loggedContaining("Error reopening the app - "));
    EXPECT_TRUE(velmora::test::loggedContaining("file:///nonexistent/velmora-tool"));
}

TEST(InvocationTest, DestroyingWhileRunningStopsTheChild) {
    std::int64_t pid = 0;
    {
        auto inv = shell("sleep 60");
        inv.run();
        pid = inv.processIdentifier();
        ASSERT_GT(pid, 0);
    }
    // Killed and reaped: the pid names no process any more.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
}
