#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/resource.h>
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
