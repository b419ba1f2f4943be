#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Platform/Bundle.h"
#include "Platform/ProcessIdentity.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Logger.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"
#include "support/TempDir.h"

using velmora::Config;
using velmora::FileId;
using velmora::Log;
using velmora::Logger;
using velmora::Telemetry;
using velmora::platform::Bundle;
using velmora::platform::ProcessIdentity;
using velmora::test::TempDir;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

double counterValue(Telemetry::Counter counter, std::optional<std::string> tag) {
    const auto table = velmora::telemetry::Counters::shared().snapshot();
    const auto found = table.find({velmora::telemetry::CounterType::sum, counter, std::move(tag)});
    return found == table.end() ? 0.0 : found->second;
}

// Collects what is written to standard error through a pipe: unlike a capture
// file, a pipe is not bound by a file size limit that a test sets.
class StderrPipe {
public:
    StderrPipe() {
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fds_[1], STDERR_FILENO);
        ::close(fds_[1]);
    }
    // Restores standard error and gives what was written meanwhile.
    std::string finish() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        std::string out;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
        ::close(fds_[0]);
        return out;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// A log configured from a config.yaml of the test's own, writing into a temporary folder.
class LogTest : public ::testing::Test {
protected:
    void configure(const std::string& level, const std::string& name = "test") {
        resources.write("config.yaml", "logging:\n  level: " + level + "\n  path: " + logs.path().string() +
                                           "\n  name: " + name + "\n");
        Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
        ASSERT_TRUE(Log::configure());
    }
    std::filesystem::path logFile(const std::string& name = "test") const { return logs / (name + ".log"); }
    std::vector<std::string> fileLines() const { return lines(TempDir::read(logFile())); }

    void TearDown() override {
        Bundle::setResourcesDirectory(std::nullopt);
        Config::resetForTesting();
    }

    TempDir resources;
    TempDir logs;
};

} // namespace

TEST(FileId, ResolvesCompilerPathsToModuleAndFile) {
    const struct {
        const char* path;
        const char* id;
    } cases[] = {
        {"/src/velmora/VelmoraKit/core/Config.cpp", "VelmoraKit/Config.cpp"},
        {"../wt-a/VelmoraKit/system/Config.cpp", "VelmoraKit/Config.cpp"},
        {"/home/Velmora/build/Zudevoz/capture/Engine.cpp", "Zudevoz/Engine.cpp"},
        {"/x/Velmora/meetings/GCalSync.cpp", "Velmora/GCalSync.cpp"},
        {"/x/tests/VelmoraKit/core/LogTest.cpp", "tests/LogTest.cpp"},
        {"/x/Platform/sim/SimulatedDesktop.cpp", "Platform/SimulatedDesktop.cpp"},
        {"/elsewhere/tool.cpp", "tool.cpp"},
    };
    for (const auto& c : cases) EXPECT_EQ(FileId::sourcePath(c.path).resolve(), c.id) << c.path;
    // Given identifiers are kept as they are.
    EXPECT_EQ(FileId("Velmora/GCalSync.swift").resolve(), "Velmora/GCalSync.swift");
    // This very file, through the default argument.
    EXPECT_EQ(FileId::here().resolve(), "tests/LogTest.cpp");
}

TEST(LogLevel, RawValuesAndNames) {
    EXPECT_EQ(Log::levelFromRaw(0), Log::Level::TRACE);
    EXPECT_EQ(Log::levelFromRaw(5), Log::Level::FATAL);
    EXPECT_EQ(Log::levelFromRaw(6), std::nullopt);
    EXPECT_EQ(Log::levelFromRaw(-1), std::nullopt);
    EXPECT_EQ(Log::levelName(Log::Level::INFO), "INFO");
}

TEST(LogTime, PacificTimeAcrossDaylightSaving) {
    const struct {
        std::int64_t utc;
        const char* text;
    } cases[] = {
        {1705320000, "2024-01-15 04:00:00"}, // 12:00 UTC, PST (-8)
        {1721044800, "2024-07-15 05:00:00"}, // 12:00 UTC, PDT (-7)
        {1710064799, "2024-03-10 01:59:59"}, // one second before the spring change
        {1710064800, "2024-03-10 03:00:00"},
        {1730624399, "2024-11-03 01:59:59"}, // the fall change: 01:xx happens twice
        {1730624400, "2024-11-03 01:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Logger::formatTime(c.utc), c.text) << c.utc;
}

TEST_F(LogTest, LineFormatWithAndWithoutBaseName) {
    configure("debug");
    const struct {
        Log::Level level;
        const char* file;
        Log::Key key;
        const char* tail; // what follows "]"
    } cases[] = {
        {Log::Level::ERROR, "VelmoraKit/Config.cpp", std::nullopt, " Config: config: unable to load from config.yaml"},
        {Log::Level::INFO, "Velmora/GCalSync.swift", "sync", " GCalSync: <sync> hello"},
        {Log::Level::WARN, "noslash.cpp", std::nullopt, ": hello"},
        {Log::Level::DEBUG, "Velmora/nodot", std::nullopt, ": hello"},
        {Log::Level::FATAL, "a.b/c", std::nullopt, ": hello"},
    };
    for (const auto& c : cases) {
        const std::string message = c.level == Log::Level::ERROR ? "config: unable to load from config.yaml" : "hello";
        Log::logText(c.level, message, FileId(c.file), c.key);
    }
    const auto written = fileLines();
    ASSERT_EQ(written.size(), std::size(cases));
    const std::string head = ProcessIdentity::processName() + "\\[" + std::to_string(ProcessIdentity::pid()) + ":" +
                             std::to_string(ProcessIdentity::threadNumber()) + "\\]";
    for (std::size_t i = 0; i < written.size(); ++i) {
        std::string level(Log::levelName(cases[i].level));
        level.insert(0, 5 - level.size(), ' ');
        const std::regex pattern("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} " + level + " " + head);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(written[i], m, pattern) && m.position(0) == 0) << written[i];
        EXPECT_EQ(written[i].substr(m.length(0)), cases[i].tail);
    }
}

TEST_F(LogTest, CallerFileIsTakenFromTheSource) {
    configure("debug");
    Log::info("from the test");
    Log::errorFormat("%@ of %@", 3, "four");
    Log::info("given a path", FileId::sourcePath("/src/Zudevoz/capture/Engine.cpp"));
    const auto written = fileLines();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_TRUE(written[0].ends_with("] LogTest: from the test")) << written[0];
    EXPECT_TRUE(written[1].ends_with("] LogTest: 3 of four")) << written[1];
    EXPECT_TRUE(written[2].ends_with("] Engine: given a path")) << written[2];
    EXPECT_EQ(counterValue(Telemetry::Counter::error, "tests/LogTest.cpp"), 1.0);
}

TEST_F(LogTest, LevelFromConfigDropsLowerMessagesEntirely) {
    configure("ERROR");
    bool built = false;
    Log::info([&] {
        built = true;
        return std::string("info");
    });
    Log::warn("w", [&] {
        built = true;
        return std::string("warn");
    });
    Log::error("e", "kept");
    EXPECT_FALSE(built);
    EXPECT_EQ(Log::recentMessages(), std::vector<std::string>{"<e> kept"});
    EXPECT_EQ(counterValue(Telemetry::Counter::warn, std::nullopt), 0.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::error, std::nullopt), 1.0);
    const auto written = fileLines();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].ends_with("LogTest: <e> kept"));
    EXPECT_EQ(Logger::shared().persistLevel(), Log::Level::ERROR);
    EXPECT_EQ(Logger::shared().displayLevel(), Log::Level::ERROR);
}

TEST_F(LogTest, UnknownLevelKeepsTheDefaultsAndWarns) {
    configure("verbose");
    EXPECT_EQ(Logger::shared().persistLevel(), Log::Level::DEBUG);
    EXPECT_EQ(Logger::shared().displayLevel(), Log::Level::TRACE);
    Log::trace("not in the file");
    Log::debug("in the file");
    const auto recent = Log::recentMessages();
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0], "<config> unknown logging level verbose, keeping the current levels");
    EXPECT_EQ(recent[1], "not in the file");
    const auto written = fileLines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[1].ends_with("in the file"));
}

TEST(LogUnconfigured, NoFileAndTraceStillKept) {
    // Unconfigured: DEBUG and up would go to a file (none is open), TRACE and up to the console.
    Log::trace("t");
    EXPECT_EQ(Log::recentMessages(), std::vector<std::string>{"t"});
    EXPECT_EQ(Logger::shared().logFilePath(), std::nullopt);
    EXPECT_EQ(Logger::shared().persistLevel(), Log::Level::DEBUG);
}

TEST(LogRecent, KeepsTheLast45Messages) {
    for (int i = 1; i <= 46; ++i) Log::info(std::to_string(i));
    const auto recent = Log::recentMessages();
    ASSERT_EQ(recent.size(), 45u);
    EXPECT_EQ(recent.front(), "2");
    EXPECT_EQ(recent.back(), "46");
}

TEST(LogCounters, WarningsAndWorseAreCountedUntaggedAndTagged) {
    Log::error("config", "bad", FileId("Velmora/GCalSync.swift"));
    Log::warn(std::nullopt, "careful", FileId("VelmoraKit/Config.cpp"));
    Log::fatal("boom", "still running", FileId("Zudevoz/Engine.cpp")); // returns normally
    Log::info("not counted");
    EXPECT_EQ(counterValue(Telemetry::Counter::error, std::nullopt), 1.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::error, "config:Velmora/GCalSync.swift"), 1.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::warn, std::nullopt), 1.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::warn, "VelmoraKit/Config.cpp"), 1.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::fatal, "boom:Zudevoz/Engine.cpp"), 1.0);
    EXPECT_EQ(velmora::telemetry::Counters::shared().snapshot().size(), 6u);
    EXPECT_EQ(Log::recentMessages().front(), "<config> bad");
}

TEST(LogConsole, EchoesOnlyUnderADebugger) {
    Logger::shared().setInDebuggerForTesting(false);
    ::testing::internal::CaptureStdout();
    Log::info("quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    Logger::shared().setInDebuggerForTesting(true);
    ::testing::internal::CaptureStdout();
    Log::info("loud", FileId("VelmoraKit/Config.cpp"));
    const auto out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.ends_with("] Config: loud\n")) << out;
    Logger::shared().setInDebuggerForTesting(false);
}

TEST_F(LogTest, FileIsPrivateAppendedAndReopenedOnConfigure) {
    logs.write("test.log", "earlier line\n");
    ::chmod(logFile().c_str(), 0644);
    configure("info");
    Log::info("one");
    configure("info"); // configuring again reopens, never truncates
    Log::info("two");
    const auto written = fileLines();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], "earlier line");
    struct stat st {};
    ASSERT_EQ(::stat(logFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    configure("info", "fresh");
    Log::info("three");
    ASSERT_EQ(::stat(logFile("fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(lines(TempDir::read(logFile("fresh"))).size(), 1u);
    EXPECT_EQ(fileLines().size(), 3u);
}

class PlantedLinkTest : public LogTest, public ::testing::WithParamInterface<bool> {};

// A symbolic or a hard link at the log's path would have us write to (and
// change the mode of) a file that is not the log.
TEST_P(PlantedLinkTest, IsNotFollowed) {
    TempDir elsewhere;
    const auto target = elsewhere.write("victim", "precious\n");
    std::filesystem::permissions(target, std::filesystem::perms(0644));
    if (GetParam()) {
        std::filesystem::create_hard_link(target, logFile());
    } else {
        std::filesystem::create_symlink(target, logFile());
    }
    configure("info");
    Log::info("should go nowhere");
    EXPECT_EQ(TempDir::read(target), "precious\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0644));
    EXPECT_EQ(Logger::shared().logFilePath(), std::nullopt);
    const auto recent = Log::recentMessages();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), "unable to open log file: " + logFile().string());
    EXPECT_EQ(counterValue(Telemetry::Counter::error, "VelmoraKit/Logger.cpp"), 1.0);
}

INSTANTIATE_TEST_SUITE_P(LogTest, PlantedLinkTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "hard" : "symbolic"; });

TEST_F(LogTest, DirectoryThatCannotBeCreatedLeavesNoFile) {
    const auto blocker = logs.write("blocker", "a file, not a folder");
    resources.write("config.yaml", "logging:\n  path: " + (blocker / "sub").string() + "\n");
    Bundle::setResourcesDirectory(resources.path());
    ASSERT_TRUE(Log::configure());
    Log::info("only in memory");
    EXPECT_EQ(Logger::shared().logFilePath(), std::nullopt);
    EXPECT_EQ(Log::recentMessages(),
              (std::vector<std::string>{"unable to create directory for logs: " + (blocker / "sub").string(),
                                        "only in memory"}));
}

TEST_F(LogTest, MissingDirectoriesAreCreatedPrivate) {
    resources.write("config.yaml", "logging:\n  path: " + (logs.path() / "a" / "b").string() + "\n  name: x\n");
    Bundle::setResourcesDirectory(resources.path());
    ASSERT_TRUE(Log::configure());
    Log::info("hello");
    EXPECT_EQ(lines(TempDir::read(logs.path() / "a" / "b" / "x.log")).size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat((logs.path() / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogTest, FailedAppendDropsTheLineAndLaterLinesStartClean) {
    configure("info");
    Log::info("before");
    const auto size = std::filesystem::file_size(logFile());

    // A file size limit makes the next append fail part-way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tight = old;
    tight.rlim_cur = size + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The report must not itself run into the limit, whatever the lengths of the paths and numbers in it.
    StderrPipe stderrPipe;
    Log::info(std::string(200, 'x'));
    Log::info("also lost");
    const auto err = stderrPipe.finish();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, SIG_DFL);

    // Reported once for the run of failures, not per line.
    EXPECT_NE(err.find("unable to append to log file " + logFile().string()), std::string::npos) << err;
    EXPECT_EQ(err.find("unable to append", err.find("unable to append") + 1), std::string::npos) << err;

    Log::info("after");
    const auto written = fileLines();
    ASSERT_EQ(written.size(), 3u) << TempDir::read(logFile());
    EXPECT_TRUE(written[0].ends_with("before"));
    EXPECT_TRUE(written[2].ends_with("LogTest: after")) << written[2];
    // The messages still reached memory.
    EXPECT_EQ(Log::recentMessages().size(), 4u);
}

TEST_F(LogTest, LinesFromManyThreadsNeverMix) {
    configure("info");
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) Log::info([&] { return fmt::format("t{} n{} {}", t, i, std::string(100, 'y')); });
        });
    }
    for (auto& th : pool) th.join();
    const auto written = fileLines();
    ASSERT_EQ(written.size(), std::size_t(threads * perThread));
    const std::regex well(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  INFO .+\[\d+:\d+\] LogTest: t\d n\d+ y{100})");
    for (const auto& l : written) ASSERT_TRUE(std::regex_match(l, well)) << l;
    EXPECT_EQ(Log::recentMessages().size(), 45u);
}

// The statistics hook runs inside the writer's counting step and may log itself;
// the outer message must keep its own text, key and file.
TEST(LogCounters, MessageLoggedFromTheStatsHookLeavesTheOuterOneIntact) {
    bool inner = false;
    velmora::telemetry::Counters::shared().setStatsHook([&] {
        if (inner) return;
        inner = true;
        Log::warn("statsHookWarning", std::string(200, 'w'), FileId("Zudevoz/SomeLongerSourceFileName.cpp"));
    });
    Logger::shared().setInDebuggerForTesting(true);
    ::testing::internal::CaptureStdout();
    Log::error("config", "outer message", FileId("Velmora/GCalSync.swift"));
    const auto out = ::testing::internal::GetCapturedStdout();
    Logger::shared().setInDebuggerForTesting(false);
    velmora::telemetry::Counters::shared().setStatsHook(nullptr);

    EXPECT_EQ(counterValue(Telemetry::Counter::error, "config:Velmora/GCalSync.swift"), 1.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::warn, "statsHookWarning:Zudevoz/SomeLongerSourceFileName.cpp"), 1.0);
    const auto recent = Log::recentMessages();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent.back(), "<config> outer message");
    const auto echoed = lines(out);
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_TRUE(echoed.back().ends_with("] GCalSync: <config> outer message")) << echoed.back();
}

TEST_F(LogTest, OutsideTextInAMessageOrKeyNeverForgesALine) {
    configure("debug");
    const struct {
        const char* message;
        const char* written; // what follows ": " on the one line
    } cases[] = {
        {"x\n2099-01-01 00:00:00 FATAL forged", "x\\n2099-01-01 00:00:00 FATAL forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"esc \x1b[31mred\x7f", "esc \\x1b[31mred\\x7f"},
        {"bad \xff\xfe utf-8, good \xc3\xa9", "bad \\xff\\xfe utf-8, good \xc3\xa9"},
    };
    for (const auto& c : cases) Log::info(std::string(c.message), FileId("noslash"));
    Log::error("key\nFATAL forged", "m", FileId("noslash"));
    const auto written = fileLines();
    ASSERT_EQ(written.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(written[i].substr(written[i].find("]: ") + 3), cases[i].written);
    }
    EXPECT_EQ(written.back().substr(written.back().find("]: ") + 3), "<key\\nFATAL forged> m");
}

TEST_F(LogTest, LongMessagesAndKeysAreCut) {
    configure("debug");
    std::string huge(200 * 1024 - 1, 'a');
    huge.insert(Logger::message_bytes_max - 1, "\xc3\xa9"); // a character across the cut
    Log::info(huge, FileId("noslash"));
    const auto written = fileLines();
    ASSERT_EQ(written.size(), 1u);
    const std::string tail = "... (" + std::to_string(huge.size()) + " bytes)";
    EXPECT_LT(written[0].size(), Logger::message_bytes_max + 200);
    EXPECT_EQ(written[0].substr(written[0].size() - tail.size()), tail);
    EXPECT_EQ(written[0].find('\xc3'), std::string::npos); // never half a character
    const auto recent = Log::recentMessages();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].size(), Logger::message_bytes_max - 1 + tail.size());

    Log::error(std::string(10000, 'k'), "m", FileId("noslash"));
    EXPECT_LT(Log::recentMessages().back().size(), Logger::key_bytes_max + 40);
}

TEST(LogCounters, KeysBuiltFromOutsideTextAreCountedInABoundedSet) {
    Logger::shared().resetForTesting();
    velmora::telemetry::Counters::shared().takeAll();
    const std::size_t distinct = Logger::counted_tags_max + 952;
    for (std::size_t i = 0; i < distinct; ++i) {
        Log::error("invalid" + std::to_string(i), "m", FileId("Velmora/DeepLinker.cpp"));
    }
    Log::error("invalid0", "m", FileId("Velmora/DeepLinker.cpp")); // a counted key still counts
    const auto table = velmora::telemetry::Counters::shared().snapshot();
    std::size_t tagged = 0;
    for (const auto& [key, value] : table) tagged += key.tag.has_value();
    EXPECT_LE(tagged, Logger::counted_tags_max + 1);
    EXPECT_EQ(counterValue(Telemetry::Counter::error, "otherKeys:Velmora/DeepLinker.cpp"), 952.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::error, "invalid0:Velmora/DeepLinker.cpp"), 2.0);
    EXPECT_EQ(counterValue(Telemetry::Counter::error, std::nullopt), distinct + 1.0);
    velmora::telemetry::Counters::shared().takeAll();
    Logger::shared().resetForTesting();
}
