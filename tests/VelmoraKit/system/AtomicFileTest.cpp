#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include "VelmoraKit/system/AtomicFile.h"
#include "support/TempDir.h"

using velmora::AtomicFile;
using velmora::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> visibleEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (!name.starts_with(".")) names.push_back(name);
    }
    return names;
}

TEST(AtomicFile, WritesReplacesAndKeepsTheFilePrivate) {
    TempDir dir;
    const auto file = dir / "item.json";
    ASSERT_TRUE(AtomicFile::write(file, R"({"a":1})"));
    EXPECT_EQ(TempDir::read(file), R"({"a":1})");
    ASSERT_TRUE(AtomicFile::write(file, "second"));
    EXPECT_EQ(TempDir::read(file), "second");
    ASSERT_TRUE(AtomicFile::write(file, ""));
    EXPECT_EQ(TempDir::read(file), "");

    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing else is left in the folder, hidden or not.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, MissingFolderFailsWithoutCreatingIt) {
    TempDir dir;
    auto written = AtomicFile::write(dir / "absent" / "item.json", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::make_error_code(std::errc::no_such_file_or_directory));
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST(AtomicFile, LinkAtTheDestinationIsReplacedNotWrittenThrough) {
    TempDir dir;
    const auto outside = dir.write("outside.txt", "keep me");
    fs::create_directory(dir / "data");
    fs::create_symlink(outside, dir / "data" / "item.json");
    ASSERT_TRUE(AtomicFile::write(dir / "data" / "item.json", "new"));
    EXPECT_EQ(TempDir::read(outside), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "data" / "item.json"));
    EXPECT_EQ(TempDir::read(dir / "data" / "item.json"), "new");
}

// Readers racing a writer see one whole version or the other, and a folder
// listing never shows the file being written.
TEST(AtomicFile, ReadersNeverSeeATornFile) {
    TempDir dir;
    const auto file = dir / "queue-item";
    const std::string a(512 * 1024, 'a');
    const std::string b(512 * 1024, 'b');
    ASSERT_TRUE(AtomicFile::write(file, a));
    std::atomic<bool> done{false};
    std::atomic<int> failedWrites{0};
    std::thread writer([&] {
        for (int i = 0; i < 60; ++i) {
            if (!AtomicFile::write(file, i % 2 ? a : b)) ++failedWrites;
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads < 10) {
        const auto seen = TempDir::read(file);
        EXPECT_TRUE(seen == a || seen == b) << "torn read of " << seen.size() << " bytes";
        EXPECT_EQ(visibleEntries(dir.path()), std::vector<std::string>{"queue-item"});
        ++reads;
    }
    writer.join();
    EXPECT_EQ(failedWrites, 0);
}

// A write cut off half-way (here by a file-size limit, as a full disk would)
// leaves the old file whole and no temporary file behind.
void writePastTheSizeLimit() {
    TempDir dir;
    const auto file = dir.write("blob", "old contents");
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto written = AtomicFile::write(file, std::string(1024 * 1024, 'x'));
    const bool ok = !written && written.error() == std::make_error_code(std::errc::file_too_large) &&
                    TempDir::read(file) == "old contents" &&
                    std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()) == 1;
    std::exit(ok ? 0 : 1);
}

TEST(AtomicFile, InterruptedWriteLeavesTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writePastTheSizeLimit(), ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// A temporary file as a writer in another process leaves it: killed (no lock
// held) or still writing (its lock held through `holder`).
fs::path leftover(const TempDir& dir, const std::string& name, int* holder = nullptr) {
    const auto file = dir.write(name, "half written");
    if (holder) {
        *holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(*holder, LOCK_EX | LOCK_NB), 0);
    }
    return file;
}

} // namespace

TEST(AtomicFile, TemporaryFilesOfWritersThatDiedAreRemovedBeforeTheFolderIsWritten) {
    TempDir dir;
    const auto dead1 = leftover(dir, ".item.json.a1B2c3");
    const auto dead2 = leftover(dir, ".other.json.ZZZZZZ");
    int holder = -1;
    const auto live = leftover(dir, ".item.json.Live00", &holder);
    const auto unrelated = {dir.write(".item.json.too-long", "x"), dir.write(".hidden", "x"),
                            dir.write("item.json.abcdef", "x")};

    ASSERT_TRUE(AtomicFile::write(dir / "item.json", std::string_view("new")));
    EXPECT_EQ(TempDir::read(dir / "item.json"), "new");
    EXPECT_FALSE(fs::exists(dead1));
    EXPECT_FALSE(fs::exists(dead2));
    EXPECT_TRUE(fs::exists(live)); // its writer still holds it
    for (const auto& f : unrelated) EXPECT_TRUE(fs::exists(f)) << f;
    ::close(holder);
}

TEST(AtomicFile, SweepRemovesStaleTemporaryFilesThroughSubfolders) {
    TempDir dir;
    fs::create_directories(dir / "a" / "b");
    TempDir elsewhere;
    const auto outside = leftover(elsewhere, ".x.json.q1w2e3");
    fs::create_directory_symlink(elsewhere.path(), dir / "link");
    leftover(dir, ".x.json.111111");
    const auto deep = dir / "a" / "b" / ".y.json.222222";
    leftover(dir, "a/b/.y.json.222222");
    int holder = -1;
    const auto live = leftover(dir, "a/.z.json.333333", &holder);

    EXPECT_EQ(AtomicFile::removeStaleTemporaries(dir.path()), 2u);
    EXPECT_FALSE(fs::exists(deep));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(outside)); // links are not followed
    ::close(holder);
}

// Writers killed at random points: the next process's first write into the
// folder leaves nothing behind but the target.
TEST(AtomicFile, WritersKilledMidWriteLeaveNothingAfterTheNextWrite) {
    TempDir dir;
    const auto target = dir / "big.json";
    const std::string payload(4 << 20, 'x');
    for (int round = 0; round < 12; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) (void)AtomicFile::write(target, std::string_view(payload));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    const pid_t next = ::fork();
    ASSERT_GE(next, 0);
    if (next == 0) std::_Exit(AtomicFile::write(target, std::string_view("done")) ? 0 : 1);
    int status = 0;
    ::waitpid(next, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big.json"});
    EXPECT_EQ(TempDir::read(target), "done");
}
