// The defaults store: a change is read back at once and reaches the file in
// order, from any thread, by a flush, the store's end or the process's exit;
// a file that cannot be written is reported.
#include <gtest/gtest.h>

#include <QDateTime>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/UserDefaults.h"
#include "support/TempDir.h"

using velmora::platform::UserDefaults;

namespace {

TEST(UserDefaultsTest, AChangeIsReadAtOnceAndTheLastValueReachesTheFile) {
    velmora::test::TempDir dir;
    const auto file = dir.path() / "d.store";
    UserDefaults store(file);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
    for (int i = 0; i < 50; ++i) {
        store.set("counter", QVariant(i));
        ASSERT_EQ(store.object("counter"), QVariant(i));
    }
    store.set("when", QVariant(when));
    store.set("gone", QVariant(true));
    store.removeObject("gone");
    EXPECT_FALSE(store.contains("gone"));
    store.flush();

    const UserDefaults reread(file);
    EXPECT_EQ(reread.object("counter"), QVariant(49));
    EXPECT_EQ(reread.object("when"), QVariant(when)) << "kept with its type";
    EXPECT_FALSE(reread.contains("gone"));
}

TEST(UserDefaultsTest, ChangesFromSeveralThreadsAllReachTheFileAndTheStoreFlushesAtItsEnd) {
    velmora::test::TempDir dir;
    const auto file = dir.path() / "d.store";
    {
        UserDefaults store(file);
        std::vector<std::jthread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 25; ++i) store.set("thread" + std::to_string(t) + "-" + std::to_string(i), QVariant(i));
            });
        }
    } // no flush: the store's end writes what is pending
    const UserDefaults reread(file);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) EXPECT_EQ(reread.object("thread" + std::to_string(t) + "-" + std::to_string(i)), QVariant(i));
    }
}

TEST(UserDefaultsTest, AnExitWritesWhatIsPending) {
    velmora::test::TempDir dir;
    const auto file = dir.path() / "d.store";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Never destroyed, as the application's own store is not.
        auto* store = new UserDefaults(file);
        for (int i = 0; i <= 20; ++i) store->set("last", QVariant(i));
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(UserDefaults(file).object("last"), QVariant(20));
}

TEST(UserDefaultsTest, AFileThatCannotBeWrittenIsReportedAndTheValueStaysReadable) {
    velmora::test::TempDir dir;
    std::ofstream(dir.path() / "not-a-folder") << "x";
    std::vector<std::string> reported;
    std::mutex lock;
    UserDefaults::setWriteFailureHandler([&](const std::string& text) {
        std::lock_guard guard(lock);
        reported.push_back(text);
    });
    {
        UserDefaults store(dir.path() / "not-a-folder" / "d.store");
        store.set("key", QVariant(1));
        store.flush(); // returns although nothing could be written
        EXPECT_EQ(store.object("key"), QVariant(1));
    }
    UserDefaults::setWriteFailureHandler({});
    std::lock_guard guard(lock);
    ASSERT_FALSE(reported.empty());
    EXPECT_NE(reported.front().find("not-a-folder"), std::string::npos) << reported.front();
}

} // namespace
