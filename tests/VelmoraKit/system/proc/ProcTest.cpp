#include "VelmoraKit/system/proc/Proc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <QProcess>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/TempDir.h"

using velmora::Proc;
using velmora::ProcUtils;

namespace {

// Far above any pid the kernel hands out.
constexpr std::int32_t kMissingPid = 0x3ffffff0;

std::int32_t self() { return static_cast<std::int32_t>(::getpid()); }

// A child that sleeps until the test ends.
struct SleepingChild {
    QProcess process;
    explicit SleepingChild(const QString& dir = {}) {
        if (!dir.isEmpty()) process.setWorkingDirectory(dir);
        process.start("sleep", {"60"});
        EXPECT_TRUE(process.waitForStarted(10000));
    }
    ~SleepingChild() {
        process.kill();
        process.waitForFinished(10000);
    }
    std::int32_t pid() const { return static_cast<std::int32_t>(process.processId()); }
};

} // namespace

TEST(ProcTest, TextAnswersForOwnProcess) {
    auto path = Proc::pidPath(self());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, std::filesystem::read_symlink("/proc/self/exe").string());

    std::ifstream comm("/proc/self/comm");
    std::string expected;
    std::getline(comm, expected);
    EXPECT_EQ(Proc::name(self()), expected);
}

TEST(ProcTest, MissingProcessIsFailureWithKernelValueNotEmptyText) {
    auto path = Proc::pidPath(kMissingPid);
    ASSERT_FALSE(path.has_value());
    EXPECT_LE(path.error().rv, 0);
    EXPECT_FALSE(Proc::name(kMissingPid).has_value());
    EXPECT_FALSE(ProcUtils::ppid(kMissingPid).has_value());
    EXPECT_FALSE(ProcUtils::cwd(kMissingPid).has_value());
    auto threads = Proc::listThreads(kMissingPid, 0);
    ASSERT_FALSE(threads.has_value());
    EXPECT_LE(threads.error().rv, 0);
    auto fds = Proc::listPidInfo(Proc::list_proc_fdinfo{}, kMissingPid, 0);
    ASSERT_FALSE(fds.has_value());
    EXPECT_LT(fds.error().rv, 0);
}

TEST(ProcTest, PidsTypeFromRaw) {
    struct Case {
        std::uint32_t raw;
        std::optional<Proc::PidsType> expected;
    };
    const Case cases[] = {{0, std::nullopt},
                          {1, Proc::PidsType::allPids},
                          {6, Proc::PidsType::ppidOnly},
                          {7, Proc::PidsType::kdbgOnly},
                          {8, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(Proc::pidsTypeFromRaw(c.raw), c.expected) << c.raw;
}

TEST(ProcTest, ListsBySelector) {
    SleepingChild child;
    auto contains = [](const Proc::Result<std::vector<std::int32_t>>& list, std::int32_t pid) {
        return list.has_value() && std::find(list->begin(), list->end(), pid) != list->end();
    };
    EXPECT_TRUE(contains(Proc::listAllPids(), self()));
    EXPECT_TRUE(contains(Proc::listAllPids(), child.pid()));
    EXPECT_TRUE(contains(Proc::listChildPids(self()), child.pid()));
    EXPECT_FALSE(contains(Proc::listChildPids(self()), self()));
    EXPECT_TRUE(contains(Proc::listPgrpPids(static_cast<std::int32_t>(::getpgrp())), self()));
    EXPECT_TRUE(contains(Proc::listPids(Proc::PidsType::uidOnly, ::geteuid()), self()));
    EXPECT_TRUE(contains(Proc::listPids(Proc::PidsType::ruidOnly, ::getuid()), self()));

    // Selectors that match nothing are successes with empty lists.
    for (auto list : {Proc::listChildPids(child.pid()), Proc::listChildPids(kMissingPid), Proc::listChildPids(-5),
                      Proc::listPgrpPids(-1), Proc::listPids(Proc::PidsType::kdbgOnly, 0)}) {
        ASSERT_TRUE(list.has_value());
        EXPECT_TRUE(list->empty());
    }
}

TEST(ProcTest, ParentAndCurrentDirectory) {
    EXPECT_EQ(ProcUtils::ppid(self()), static_cast<std::int32_t>(::getppid()));
    EXPECT_EQ(ProcUtils::cwd(self()), std::filesystem::current_path().string());

    velmora::test::TempDir dir;
    SleepingChild child(QString::fromStdString(dir.path().string()));
    EXPECT_EQ(ProcUtils::ppid(child.pid()), self());
    EXPECT_EQ(ProcUtils::cwd(child.pid()), std::filesystem::canonical(dir.path()).string());
}

TEST(ProcTest, RecordsOfOwnProcess) {
    auto bsd = Proc::pidInfo(Proc::proc_bsdinfo{}, self(), 0);
    ASSERT_TRUE(bsd.has_value());
    EXPECT_EQ(bsd->pbi_pid, static_cast<std::uint32_t>(self()));
    EXPECT_EQ(bsd->pbi_ppid, static_cast<std::uint32_t>(::getppid()));
    EXPECT_EQ(bsd->pbi_uid, ::geteuid());
    EXPECT_EQ(std::string(bsd->pbi_comm), *Proc::name(self()));

    auto all = Proc::pidInfo(Proc::proc_taskallinfo{}, self(), 0);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->pbsd.pbi_pid, static_cast<std::uint32_t>(self()));
    EXPECT_GE(all->ptinfo.pti_threadnum, 1);
    EXPECT_GT(all->ptinfo.pti_resident_size, 0u);
}

TEST(ProcTest, ThreadsIncludeEveryRunningThreadAndNoZeros) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<std::uint64_t> workerTid{0};
    std::thread worker([&] {
        workerTid = static_cast<std::uint64_t>(::syscall(SYS_gettid));
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    });
    while (workerTid == 0) std::this_thread::yield();

    auto threads = Proc::listThreads(self(), 0);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    worker.join();

    ASSERT_TRUE(threads.has_value());
    EXPECT_NE(std::find(threads->begin(), threads->end(), static_cast<std::uint64_t>(self())), threads->end());
    EXPECT_NE(std::find(threads->begin(), threads->end(), workerTid.load()), threads->end());
    EXPECT_EQ(std::find(threads->begin(), threads->end(), 0u), threads->end());
}

TEST(ProcTest, DescriptorsAndMappedFiles) {
    velmora::test::TempDir dir;
    const auto file = dir.write("open.txt", "x");
    std::FILE* handle = std::fopen(file.c_str(), "r");
    ASSERT_NE(handle, nullptr);
    const int fd = ::fileno(handle);

    auto fds = Proc::listPidInfo(Proc::list_proc_fdinfo{}, self(), 0);
    ASSERT_TRUE(fds.has_value());
    auto it = std::find_if(fds->begin(), fds->end(), [&](const auto& info) { return info.proc_fd == fd; });
    ASSERT_NE(it, fds->end());
    EXPECT_EQ(it->proc_fdtype, velmora::platform::kProcFdTypeVnode);

    auto path = Proc::pidFdInfo(Proc::fd_vnode_fdinfowithpath{}, self(), fd);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::string(path->pvip.vip_path), std::filesystem::canonical(file).string());
    std::fclose(handle);
    EXPECT_FALSE(Proc::pidFdInfo(Proc::fd_vnode_fdinfowithpath{}, self(), fd).has_value());

    // Code of this test lives in the test executable's own mapping.
    auto region = Proc::regionFileName(self(), reinterpret_cast<std::uint64_t>(&kMissingPid));
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(*region, *Proc::pidPath(self()));
    EXPECT_FALSE(Proc::regionFileName(self(), 0).has_value());
}

TEST(ProcTest, FixedBufferTextStopsAtNulAndReplacesInvalidUtf8) {
    const char buffer[8] = {'a', '\xff', 'b', '\0', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(Proc::textFromBuffer(buffer, sizeof buffer), "a\xEF\xBF\xBD" "b");
    const char full[3] = {'a', 'b', 'c'};
    EXPECT_EQ(Proc::textFromBuffer(full, sizeof full), "abc");
}

// The flavor numbers are the kernel's; each tag belongs to one family only.
static_assert(Proc::proc_thread64info::flavor() == 15 &&
              std::is_same_v<Proc::proc_thread64info::Item, Proc::proc_threadinfo::Item>);
static_assert(Proc::proc_workqueueinfo::flavor() == 12 && Proc::proc_regionwithpathinfo::flavor() == 8 &&
              Proc::proc_threadwithpathinfo::flavor() == 10 && Proc::proc_regioninfo::flavor() == 7);
static_assert(Proc::list_proc_fileportinfo::flavor() == 14 && velmora::ProcProtocolListInfo<Proc::list_proc_fileportinfo>);
static_assert(Proc::fd_appletalk_fdinfo::flavor() == 8 && Proc::fd_kqueue_fdinfo::flavor() == 7 &&
              Proc::fd_socket_fdinfo::flavor() == 3 && Proc::fd_vnode_fdinfo::flavor() == 1);
static_assert(Proc::fileport_pipe_fdinfo::flavor() == 6 && Proc::fileport_pshm_fdinfo::flavor() == 5 &&
              std::is_same_v<Proc::fileport_vnode_fdinfowithpath::Item, Proc::fd_vnode_fdinfowithpath::Item>);
static_assert(velmora::ProcProtocolFdInfo<Proc::fd_pipe_fdinfo> && !velmora::ProcProtocolInfo<Proc::fd_pipe_fdinfo> &&
              velmora::ProcProtocolFilePortInfo<Proc::fileport_socket_fdinfo> &&
              !velmora::ProcProtocolFdInfo<Proc::fileport_socket_fdinfo>);

TEST(ProcTest, QuestionsThisKernelCannotAnswerAreFailuresNotEmptyRecords) {
    EXPECT_EQ(Proc::pidInfo(Proc::proc_workqueueinfo{}, self(), 0).error(), Proc::Error::make(0));
    EXPECT_EQ(Proc::pidInfo(Proc::proc_thread64info{}, self(), 0).error(), Proc::Error::make(0));
    EXPECT_EQ(Proc::pidFdInfo(Proc::fd_socket_fdinfo{}, self(), 0).error(), Proc::Error::make(0));
    EXPECT_EQ(Proc::pidFilePortInfo(Proc::fileport_pipe_fdinfo{}, self(), 1).error(), Proc::Error::make(0));
    // No file ports here: an empty list, as for a process that holds none.
    auto ports = Proc::listPidInfo(Proc::list_proc_fileportinfo{}, self(), 0);
    ASSERT_TRUE(ports.has_value());
    EXPECT_TRUE(ports->empty());
}
