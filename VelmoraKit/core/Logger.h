#pragma once
// The single writer behind Log: filters, formats, appends to the log file,
// echoes under a debugger, keeps the recent messages and counts warnings.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/Log.h"

namespace velmora {

class Logger {
public:
    using Level = Log::Level;
    static constexpr std::size_t recent_msgs_max = 45;
    static constexpr std::size_t kept_msgs_max = 200000;
    // A longer message is cut (its size told at the end).
    static constexpr std::size_t message_bytes_max = 64 * 1024;
    // A longer key is cut.
    static constexpr std::size_t key_bytes_max = 128;
    // Distinct key tags counted; later ones are counted together under
    // "otherKeys:<file>", so keys built from outside text cost bounded memory.
    static constexpr std::size_t counted_tags_max = 2048;

    static Logger& shared();

    // Reads the `logging` section of config.yaml and reopens the file.
    bool configure();
    bool reopenLogFile();
    void log(Level level, std::string_view message, std::string_view file, Log::Key key);
    std::vector<std::string> recentMessages() const;

    Level persistLevel() const { return static_cast<Level>(persistLevel_.load(std::memory_order_relaxed)); }
    Level displayLevel() const { return static_cast<Level>(displayLevel_.load(std::memory_order_relaxed)); }
    // The path of the log file while one is open.
    std::optional<std::string> logFilePath() const;

    // Back to the state of a fresh process: unconfigured, no file, no recent
    // messages, no debugger (tests that share one process).
    void resetForTesting();

    // Tests: from now on every message is kept too, not only the recent ones,
    // so a check cannot miss a line that later messages pushed out of the ring.
    // A reset or another call empties it; past `kept_msgs_max` the oldest go.
    void keepEveryMessageForTesting();
    std::vector<std::string> everyMessageForTesting() const;

    // Pretends a debugger is (or is not) attached, so tests can see the echo.
    void setInDebuggerForTesting(bool on) { in_debugger.store(on, std::memory_order_relaxed); }

    // "yyyy-MM-dd HH:mm:ss" of the given Unix time in US Pacific time.
    static std::string formatTime(std::int64_t unixSeconds);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

private:
    Logger();

    bool reopenLogFileLocked();
    // Creates the log's directory; the file itself is created when opened.
    bool prepareLogFile(const std::string& dir);
    void writeToLogFile(std::string_view line);
    void appendRecentMessage(std::string_view message);
    void setLevels(Level persist, Level display);
    // True when `tag` is (or now becomes) one of the counted tags.
    bool countedTag(const std::string& tag);

    const std::map<std::string, Level, std::less<>> levelMapping;
    const std::string progname;
    const std::int32_t pid;
    std::atomic<bool> in_debugger;

    std::atomic<int> persistLevel_;
    std::atomic<int> displayLevel_;

    std::mutex configureLock; // one configure or reopen at a time; never taken by writers
    mutable std::mutex lock;  // guards everything below
    std::optional<std::string> logBase;
    std::optional<std::string> logComponent;
    int logFile = -1;
    std::string logFilePath_;
    bool appendFailing = false; // the last append failed (reported once per run of failures)
    bool partialLine = false;   // a line was cut short; the next append starts a new one
    std::array<std::string, recent_msgs_max> recent_msgs; // ring, oldest at recentStart
    std::size_t recentStart = 0;
    std::size_t recentCount = 0;
    bool keepEvery = false;
    std::deque<std::string> everyMsg; // every message since the last reset, when keepEvery

    std::mutex tagLock; // guards countedTags; taken alone, never with `lock`
    std::set<std::string, std::less<>> countedTags;
};

} // namespace velmora
