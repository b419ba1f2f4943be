#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include <sys/stat.h>

#include <QLocale>
#include <QTimeZone>

#include "Platform/sim/SimulatedDiskSpace.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/FileManager.h"
#include "VelmoraKit/system/Persister.h"
#include "support/RecentLog.h"
#include "support/TempDir.h"

using velmora::AuthRepository;
using velmora::AuthState;
using velmora::FileManager;
using velmora::JSON;
using velmora::JSONError;
using velmora::Persister;
using velmora::VelmoraError;
using velmora::test::loggedContaining;
using velmora::test::TempDir;
using velmora::test::wasLogged;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A work item as the upload queue keeps one.
struct WorkItem {
    std::string id;
    std::string url;
    QDateTime createdAt;

    static std::expected<WorkItem, JSONError> fromJSON(const JSON& json) {
        auto id = velmora::decode<std::string>(json["id"]);
        auto url = velmora::decode<std::string>(json["url"]);
        auto createdAt = velmora::decode<QDateTime>(json["created_at"]);
        if (!id) return std::unexpected(id.error());
        if (!url) return std::unexpected(url.error());
        if (!createdAt) return std::unexpected(createdAt.error());
        return WorkItem{*id, *url, *createdAt};
    }
    JSON toJSON() const {
        return JSON::makeDictionary(
            {{"id", JSON(id)}, {"url", JSON(url)}, {"created_at", velmora::encode(createdAt)}});
    }
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

class PersisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        disk = velmora::platform::sim::SimulatedDiskSpace::install();
        AuthRepository::shared().authState.send(AuthState::signedIn());
    }
    void TearDown() override {
        AuthRepository::shared().authState.send(AuthState::notSignedIn());
        velmora::platform::DiskSpace::install(nullptr);
    }
    static void signOut() { AuthRepository::shared().authState.send(AuthState::notSignedIn()); }
    // Waits for every removal queued so far.
    static void waitForRemovals() {
        Persister::persisterQueue()->syncBarrier([] {});
    }

    TempDir dir;
    std::shared_ptr<velmora::platform::sim::SimulatedDiskSpace> disk;
};

TEST_F(PersisterTest, WritesReadsAndPersistsWhileSignedIn) {
    const auto file = dir / "1.json";
    EXPECT_EQ(Persister::write("{\"a\":1}", file), file);
    EXPECT_EQ(Persister::read(file), "{\"a\":1}");

    const WorkItem item{"q1", "https://example.com/a/b", utc(2024, 1, 5, 15, 4, 5)};
    const auto persisted = Persister::persist(item, dir / "2.json");
    ASSERT_TRUE(persisted.contents);
    EXPECT_EQ(*persisted.contents,
              R"({"id":"q1","url":"https://example.com/a/b","created_at":"Jan 5, 2024 at 3:04:05 PM UTC"})");
    EXPECT_EQ(persisted.filepath, dir / "2.json");
    auto back = Persister::decoder().decode<WorkItem>(*Persister::read(dir / "2.json"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->createdAt, item.createdAt);
    EXPECT_EQ(back->url, item.url);
}

TEST_F(PersisterTest, NothingIsWrittenOrRemovedWhileSignedOut) {
    const auto existing = dir.write("keep.json", "x");
    signOut();
    EXPECT_EQ(Persister::write("secret", dir / "new.json"), std::nullopt);
    const auto persisted = Persister::persist(std::string("secret"), dir / "p.json");
    EXPECT_EQ(persisted.contents, std::nullopt);
    EXPECT_EQ(persisted.filepath, std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "new.json"));
    EXPECT_FALSE(fs::exists(dir / "p.json"));
    EXPECT_FALSE(loggedContaining(dir.path().string()));

    std::atomic<bool> called{false};
    Persister::remove(existing, [&](auto, auto) { called = true; });
    Persister::remove(std::nullopt, [&](auto, auto) { called = true; });
    Persister::removeDirectoryContents(dir.path());
    waitForRemovals();
    EXPECT_FALSE(called);
    EXPECT_TRUE(fs::exists(existing));
    // Reading needs no sign-in.
    EXPECT_EQ(Persister::read(existing), "x");
}

TEST_F(PersisterTest, WritesNeedMoreThanTheMinimumFreeSpace) {
    const struct {
        std::optional<std::int64_t> free;
        bool writes;
    } cases[] = {
        {50LL << 20, false},
        {64LL << 20, false},
        {(64LL << 20) + 1, true},
        {65LL << 20, true},
        {std::nullopt, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        disk->setAvailableBytes(c.free);
        const auto file = dir / ("f" + std::to_string(n++) + ".json");
        EXPECT_EQ(Persister::hasEnoughDiskSpace(), c.writes);
        EXPECT_EQ(Persister::write("private words", file).has_value(), c.writes);
        EXPECT_EQ(fs::exists(file), c.writes);
        if (!c.writes) {
            EXPECT_TRUE(wasLogged(std::nullopt, "No disk space to write 13 bytes into file " +
                                                    Persister::absoluteText(file)));
        }
    }
    // The content never reaches the log.
    EXPECT_FALSE(loggedContaining("private words"));
}

TEST_F(PersisterTest, UnwritableFileGivesTheTextWithoutAFile) {
    const auto file = dir / "missing-folder" / "1.json";
    const auto persisted = Persister::persist(std::string("a/b"), file);
    EXPECT_EQ(persisted.contents, "\"a/b\"");
    EXPECT_EQ(persisted.filepath, std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "missing-folder"));
    EXPECT_TRUE(loggedContaining("Could not write 5 bytes into file " + Persister::absoluteText(file)));
}

TEST(PersisterDates, OneFixedFormatWhateverTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto formatter = Persister::dateFormatter();
    const struct {
        QDateTime date;
        std::string text;
    } cases[] = {
        {utc(2024, 1, 5, 15, 4, 5), "Jan 5, 2024 at 3:04:05 PM UTC"},
        {utc(2023, 12, 31, 0, 0, 0), "Dec 31, 2023 at 12:00:00 AM UTC"},
        {utc(2024, 3, 31, 2, 30, 0), "Mar 31, 2024 at 2:30:00 AM UTC"},  // a DST gap in much of Europe
        {utc(2024, 10, 27, 12, 59, 59), "Oct 27, 2024 at 12:59:59 PM UTC"},
        // Another zone names the same instant.
        {QDateTime(QDate(2024, 7, 1), QTime(9, 0), QTimeZone("Asia/Tokyo")), "Jul 1, 2024 at 12:00:00 AM UTC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.string(c.date), c.text);
        const auto back = formatter.date(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->toSecsSinceEpoch(), c.date.toSecsSinceEpoch()) << c.text;
    }
    // Whole seconds: the same instant to the second.
    const auto precise = utc(2024, 5, 6, 7, 8, 9, 765);
    EXPECT_EQ(formatter.date(formatter.string(precise))->toSecsSinceEpoch(), precise.toSecsSinceEpoch());
    EXPECT_EQ(formatter.date("5. Jan. 2024 um 15:04:05 UTC"), std::nullopt);
    QLocale::setDefault(QLocale::c());
}

TEST(PersisterCoding, SlashesUnescapedAndTextParsedBack) {
    EXPECT_EQ(Persister::encodeToString(std::string("https://a/b")), "\"https://a/b\"");
    const auto json = Persister::encodeToJSON(std::map<std::string, std::string>{{"path", "/x/y"}});
    ASSERT_TRUE(json);
    EXPECT_EQ(json->type(), JSON::Type::dictionary);
    EXPECT_EQ(Persister::encodeToString(std::nan("")), std::nullopt);
    EXPECT_TRUE(wasLogged(std::nullopt, "Could not encode given object to string"));
    // A date in another form is not read as a date.
    EXPECT_EQ(Persister::decoder().decode<WorkItem>(R"({"id":"1","url":"u","created_at":"2024-01-05T15:04:05Z"})"),
              std::unexpected(JSONError::wrongType));
    EXPECT_FALSE(Persister::decoder().decode<WorkItem>("{not json"));
}

TEST_F(PersisterTest, ListingSkipsHiddenEntriesAndSortsByLength) {
    for (auto name : {"10.txt", "100.txt", "2.txt", ".hidden", ".100.txt.Ab12Cd"}) dir.write(name, "");
    const auto sorted = Persister::getDirectoryContents(dir.path(), true);
    EXPECT_EQ(sorted, (std::vector<fs::path>{dir / "2.txt", dir / "10.txt", dir / "100.txt"}));
    EXPECT_EQ(Persister::getDirectoryContents(dir.path(), false).size(), 3u);
    EXPECT_TRUE(Persister::getDirectoryContents(std::nullopt, true).empty());
    EXPECT_TRUE(Persister::getDirectoryContents(dir / "absent", true).empty());
    EXPECT_TRUE(wasLogged(std::nullopt, "Could not read directory contents at " + Persister::absoluteText(dir / "absent")));

    EXPECT_TRUE(Persister::doesFileExist(dir / "2.txt", dir.path()));
    EXPECT_FALSE(Persister::doesFileExist(dir / ".hidden", dir.path()));
    EXPECT_FALSE(Persister::doesFileExist(dir / "3.txt", dir.path()));
}

TEST_F(PersisterTest, RemovalsRunOnThePersisterQueue) {
    // No URL: called back before remove() returns, on this thread.
    bool calledAtOnce = false;
    Persister::remove(std::nullopt, [&](std::optional<fs::path> url, std::optional<VelmoraError> error) {
        calledAtOnce = !url && error == VelmoraError::unexpectedNil();
    });
    EXPECT_TRUE(calledAtOnce);

    fs::create_directories(dir / "blob" / "inner");
    dir.write("blob/inner/a.bin", "a");
    std::promise<std::pair<std::optional<fs::path>, bool>> done;
    Persister::remove(dir / "blob", [&](std::optional<fs::path> url, std::optional<VelmoraError> error) {
        done.set_value({url, !error && !velmora::DispatchQueue::isMainThread()});
    });
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    const auto [url, okOffMain] = result.get();
    EXPECT_EQ(url, dir / "blob");
    EXPECT_TRUE(okOffMain);
    EXPECT_FALSE(fs::exists(dir / "blob"));

    std::promise<bool> failed;
    Persister::remove(dir / "never-there", [&](auto, std::optional<VelmoraError> error) { failed.set_value(error.has_value()); });
    auto f = failed.get_future();
    ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(f.get());
}

TEST_F(PersisterTest, EmptyingAFolderLeavesHiddenEntries) {
    for (auto name : {"1.json", "2.json", ".in-progress"}) dir.write(name, "x");
    fs::create_directory(dir / "sub");
    Persister::removeDirectoryContents(dir.path());
    waitForRemovals();
    EXPECT_EQ(Persister::getDirectoryContents(dir.path(), false), std::vector<fs::path>{});
    EXPECT_TRUE(fs::exists(dir / ".in-progress"));
}

TEST_F(PersisterTest, ReadHashAndSizeOfFiles) {
    const auto a = dir.write("a.txt", "same bytes");
    const auto b = dir.write("b.txt", "same bytes");
    const auto c = dir.write("c.txt", "other bytes");
    const auto bad = dir.write("bad.txt", "\xff\xfe");
    EXPECT_EQ(Persister::hash(a), Persister::hash(b));
    EXPECT_NE(Persister::hash(a), Persister::hash(c));
    EXPECT_EQ(Persister::hash(dir / "none"), std::nullopt);
    EXPECT_TRUE(loggedContaining("Could not hash file " + Persister::absoluteText(dir / "none") + " "));

    EXPECT_EQ(Persister::read(bad), std::nullopt);
    EXPECT_TRUE(loggedContaining("Could not read file " + Persister::absoluteText(bad) + " "));
    EXPECT_EQ(Persister::read(dir / "none"), std::nullopt);

    EXPECT_EQ(Persister::fileSize(c.string()), 11u);
    EXPECT_EQ(Persister::fileSize((dir / "none").string()), 0u);
    EXPECT_TRUE(wasLogged(std::nullopt, "unable to get file size of " + (dir / "none").string() +
                                            ": No such file or directory"));
    EXPECT_TRUE(Persister::fileExists(a.string()));
    EXPECT_TRUE(Persister::fileExists(dir.path().string()));
    EXPECT_FALSE(Persister::fileExists((dir / "none").string()));
}

// Whatever stands where a file is read, the read answers nothing and says
// why: it never throws past its caller and never waits for a writer.
TEST_F(PersisterTest, AnythingButAReadableFileIsUnreadable) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> put;
        const char* why;
    } cases[] = {
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"a file whose every read fails", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }, "Input/output error"},
        {"a pipe nobody writes to", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        c.put(file);
        EXPECT_EQ(Persister::read(file), std::nullopt);
        EXPECT_TRUE(loggedContaining("Could not read file " + Persister::absoluteText(file) + " " + c.why));
        EXPECT_EQ(Persister::hash(file), std::nullopt);
        EXPECT_TRUE(loggedContaining("Could not hash file " + Persister::absoluteText(file) + " " + c.why));
    }
}

TEST(PersisterQueue, ConcurrentAndLabelledWithTheBundle) {
    const auto queue = Persister::persisterQueue();
    EXPECT_TRUE(queue->isConcurrent());
    EXPECT_TRUE(queue->label().ends_with(".Persister"));
}

TEST(FileManagerCopy, SafeCopyNeverOverwritesByAccident) {
    TempDir dir;
    const auto source = dir.write("new.m4a", "new recording");
    const auto dest = dir.write("out/x.m4a", "first");

    ASSERT_TRUE(FileManager::copyItemSafe(source, dest, FileManager::SafeCopy::duplicating));
    ASSERT_TRUE(FileManager::copyItemSafe(source, dest, FileManager::SafeCopy::duplicating));
    EXPECT_EQ(TempDir::read(dest), "first");
    EXPECT_EQ(TempDir::read(dir / "out" / "x-1.m4a"), "new recording");
    EXPECT_EQ(TempDir::read(dir / "out" / "x-2.m4a"), "new recording");

    ASSERT_TRUE(FileManager::copyItemSafe(source, dest, FileManager::SafeCopy::deleting));
    EXPECT_EQ(TempDir::read(dest), "new recording");

    const auto bare = dir.write("out/notes", "n");
    ASSERT_TRUE(FileManager::copyItemSafe(source, bare, FileManager::SafeCopy::duplicating));
    EXPECT_TRUE(fs::exists(dir / "out" / "notes-1"));

    ASSERT_TRUE(FileManager::copyItemSafe(source, dir / "out" / "fresh.m4a", FileManager::SafeCopy::duplicating));
    EXPECT_EQ(TempDir::read(dir / "out" / "fresh.m4a"), "new recording");

    // A folder is copied with what it holds.
    dir.write("folder/a/b.txt", "b");
    ASSERT_TRUE(FileManager::copyItemSafe(dir / "folder", dir / "copy", FileManager::SafeCopy::deleting));
    EXPECT_EQ(TempDir::read(dir / "copy" / "a" / "b.txt"), "b");

    auto missing = FileManager::copyItemSafe(dir / "absent", dir / "out" / "y", FileManager::SafeCopy::deleting);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::make_error_code(std::errc::no_such_file_or_directory));
    auto noFolder = FileManager::copyItemSafe(source, dir / "nofolder" / "y", FileManager::SafeCopy::deleting);
    EXPECT_FALSE(noFolder);
}

TEST(FileManagerFolders, CreatedOnDemand) {
    TempDir dir;
    EXPECT_TRUE(FileManager::createDirectoryIfNeeded(dir / "Velmora" / "2024"));
    EXPECT_TRUE(FileManager::directoryExists(dir / "Velmora" / "2024"));
    EXPECT_TRUE(FileManager::createDirectoryIfNeeded(dir / "Velmora" / "2024"));
    const auto file = dir.write("plain", "x");
    EXPECT_FALSE(FileManager::directoryExists(file));
    EXPECT_FALSE(FileManager::createDirectoryIfNeeded(file));
    EXPECT_TRUE(loggedContaining("failed to create directory " + file.string() + ": "));
}

} // namespace
