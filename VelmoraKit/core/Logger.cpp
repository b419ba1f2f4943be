#include "VelmoraKit/core/Logger.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QTimeZone>
#include <fmt/format.h>

#include "Platform/ProcessIdentity.h"
#include "VelmoraKit/core/OutsideText.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"

namespace velmora {
namespace {

// Offsets of the log's time zone, cached per quarter hour: every transition of
// the zones we may fall back to lies on such a boundary.
class ZoneOffsets {
public:
    int offsetAt(std::int64_t unixSeconds) {
        const std::int64_t bucket = floorDiv(unixSeconds, 900);
        std::lock_guard guard(lock_);
        if (bucket != bucket_) {
            const QDateTime at = QDateTime::fromSecsSinceEpoch(bucket * 900, QTimeZone::utc());
            offset_ = zone_.offsetFromUtc(at);
            bucket_ = bucket;
        }
        return offset_;
    }

private:
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }

    static QTimeZone pacific() {
        QTimeZone zone("America/Los_Angeles");
        return zone.isValid() ? zone : QTimeZone::systemTimeZone();
    }

    std::mutex lock_;
    QTimeZone zone_ = pacific();
    std::int64_t bucket_ = INT64_MIN;
    int offset_ = 0;
};

ZoneOffsets& zoneOffsets() {
    static ZoneOffsets offsets;
    return offsets;
}

void makeDirectories(const std::string& dir, std::error_code& ec) {
    // Folders we create for the log are the user's own.
    std::filesystem::path built;
    for (const auto& part : std::filesystem::path(dir)) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            ec.assign(errno, std::generic_category());
            return;
        }
    }
    if (!std::filesystem::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
}

std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "Config" of "VelmoraKit/Config.cpp": after the first "/" and before the last ".".
std::string_view baseName(std::string_view file) {
    const auto slash = file.find('/');
    const auto dot = file.rfind('.');
    if (slash == std::string_view::npos || dot == std::string_view::npos || dot <= slash) return {};
    return file.substr(slash + 1, dot - slash - 1);
}

} // namespace

Logger& Logger::shared() {
    // Never destroyed: queue workers log while the process ends.
    static Logger* logger = new Logger;
    return *logger;
}

Logger::Logger()
    : levelMapping{{"trace", Level::TRACE}, {"debug", Level::DEBUG}, {"info", Level::INFO},
                   {"warn", Level::WARN},   {"error", Level::ERROR}, {"fatal", Level::FATAL}},
      progname(platform::ProcessIdentity::processName()),
      pid(platform::ProcessIdentity::pid()),
      in_debugger(platform::ProcessIdentity::isTraced()),
      persistLevel_(static_cast<int>(Level::DEBUG)),
      displayLevel_(static_cast<int>(Level::TRACE)) {
    setLevels(Level::DEBUG, Level::TRACE);
}

void Logger::setLevels(Level persist, Level display) {
    persistLevel_.store(static_cast<int>(persist), std::memory_order_relaxed);
    displayLevel_.store(static_cast<int>(display), std::memory_order_relaxed);
    detail::logThreshold.store(std::min(static_cast<int>(persist), static_cast<int>(display)),
                               std::memory_order_relaxed);
}

std::string Logger::formatTime(std::int64_t unixSeconds) {
    const std::time_t local = static_cast<std::time_t>(unixSeconds + zoneOffsets().offsetAt(unixSeconds));
    std::tm parts{};
    ::gmtime_r(&local, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

void Logger::log(Level level, std::string_view message, std::string_view file, Log::Key key) {
    const int raw = static_cast<int>(level);
    const int persist = persistLevel_.load(std::memory_order_relaxed);
    const int display = displayLevel_.load(std::memory_order_relaxed);
    if (raw < persist && raw < display) return;

    // Counting below may log again on this thread; a nested call keeps its
    // keyed text apart from ours.
    thread_local std::string keyedBuffer;
    thread_local int depth = 0;
    struct Enter {
        int& d;
        explicit Enter(int& d) : d(d) { ++d; }
        ~Enter() { --d; }
    } enter(depth);
    std::string ownKeyed;
    std::string& keyed = depth == 1 ? keyedBuffer : ownKeyed;
    // Keys may be built from outside text (a link, a provider's name): cut and
    // escaped, so a key neither forges a line nor costs more than a few bytes.
    std::string ownKey;
    if (key && (key->size() > key_bytes_max || escapeControlCharacters(*key, ownKey))) {
        ownKey = outsideText(*key, key_bytes_max);
        key = ownKey;
    }
    std::string_view text = message;
    if (key) {
        keyed.clear();
        keyed.append("<").append(*key).append("> ").append(message);
        text = keyed;
    }
    std::string ownCut;
    if (text.size() > message_bytes_max) {
        // Cut on a character boundary; the size tells what was left out.
        std::size_t end = message_bytes_max;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        ownCut.assign(text.substr(0, end));
        fmt::format_to(std::back_inserter(ownCut), "... ({} bytes)", text.size());
        text = ownCut;
    }

    if (level >= Level::WARN) {
        const auto counter = level == Level::WARN    ? telemetry::Counter::warn
                             : level == Level::ERROR ? telemetry::Counter::error
                                                     : telemetry::Counter::fatal;
        Telemetry::bump(counter, Telemetry::AggregationMethod::sum, std::nullopt, 1.0);
        std::string tag = key ? fmt::format("{}:{}", *key, file) : std::string(file);
        if (!countedTag(tag)) tag = fmt::format("otherKeys:{}", file);
        Telemetry::bump(counter, Telemetry::AggregationMethod::sum, tag, 1.0);
    }

    // The date text changes once a second; each thread keeps its own copy.
    thread_local std::int64_t cachedSecond = INT64_MIN;
    thread_local std::string cachedDate;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (now != cachedSecond) {
        cachedDate = formatTime(now);
        cachedSecond = now;
    }

    thread_local std::string line;
    line.clear();
    const auto base = baseName(file);
    fmt::format_to(std::back_inserter(line), "{} {:>5} {}[{}:{}]", cachedDate, Log::levelName(level), progname, pid,
                   platform::ProcessIdentity::threadNumber());
    if (!base.empty()) line.append(" ").append(base);
    // One message, one line: a line break inside a message cannot forge another.
    thread_local std::string escaped;
    line.append(": ").append(escapeControlCharacters(text, escaped) ? std::string_view(escaped) : text).append("\n");

    if (raw >= display && in_debugger.load(std::memory_order_relaxed)) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    std::lock_guard guard(lock);
    if (raw >= persist) writeToLogFile(line);
    appendRecentMessage(text);
}

bool Logger::countedTag(const std::string& tag) {
    std::lock_guard guard(tagLock);
    if (countedTags.contains(tag)) return true;
    if (countedTags.size() >= counted_tags_max) return false;
    countedTags.insert(tag);
    return true;
}

// Called with `lock` held. One write per line, so lines from different threads
// never mix. A failed append (disk full, I/O error) drops the line and keeps
// the file: later lines go in once space is back; the first failure of a run
// is reported on standard error, since the log cannot log about itself.
void Logger::writeToLogFile(std::string_view line) {
    if (logFile < 0) return;
    // The previous line was cut short: end it first, so this one is not glued onto it.
    if (partialLine && ::write(logFile, "\n", 1) == 1) partialLine = false;
    if (partialLine) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(logFile, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!appendFailing) {
                std::fprintf(stderr, "%s: unable to append to log file %s: %s\n", progname.c_str(),
                             logFilePath_.c_str(), std::strerror(n < 0 ? errno : ENOSPC));
            }
            appendFailing = true;
            if (left != line.size()) partialLine = true;
            return;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    appendFailing = false;
}

// Called with `lock` held.
void Logger::appendRecentMessage(std::string_view message) {
    if (recentCount < recent_msgs_max) {
        recent_msgs[(recentStart + recentCount) % recent_msgs_max].assign(message);
        ++recentCount;
    } else {
        recent_msgs[recentStart].assign(message);
        recentStart = (recentStart + 1) % recent_msgs_max;
    }
    if (keepEvery) {
        if (everyMsg.size() == kept_msgs_max) everyMsg.pop_front();
        everyMsg.emplace_back(message);
    }
}

void Logger::keepEveryMessageForTesting() {
    std::lock_guard guard(lock);
    keepEvery = true;
    everyMsg.clear();
}

std::vector<std::string> Logger::everyMessageForTesting() const {
    std::lock_guard guard(lock);
    return {everyMsg.begin(), everyMsg.end()};
}

std::vector<std::string> Logger::recentMessages() const {
    std::lock_guard guard(lock);
    std::vector<std::string> out;
    out.reserve(recentCount);
    for (std::size_t i = 0; i < recentCount; ++i) out.push_back(recent_msgs[(recentStart + i) % recent_msgs_max]);
    return out;
}

std::optional<std::string> Logger::logFilePath() const {
    std::lock_guard guard(lock);
    if (logFile < 0) return std::nullopt;
    return logFilePath_;
}

bool Logger::configure() {
    std::lock_guard configuring(configureLock);
    // Read before taking the write lock: a failed load logs through this logger.
    const YamlNode logging = Config::lookup("logging");
    const auto levelText = logging["level"].text();
    const auto path = logging["path"].text();
    const auto name = logging["name"].text();

    std::optional<std::string> unknownLevel;
    if (levelText) {
        const auto found = levelMapping.find(lowercased(*levelText));
        if (found != levelMapping.end()) {
            setLevels(found->second, found->second);
        } else {
            unknownLevel = *levelText;
        }
    }
    {
        std::lock_guard guard(lock);
        logBase = path.value_or("/tmp");
        logComponent = name.value_or("velmora");
    }
    reopenLogFileLocked();
    if (unknownLevel) {
        Log::warn("config", [&] { return "unknown logging level " + *unknownLevel + ", keeping the current levels"; });
    }
    return true;
}

void Logger::resetForTesting() {
    std::lock_guard configuring(configureLock);
    setLevels(Level::DEBUG, Level::TRACE);
    in_debugger.store(platform::ProcessIdentity::isTraced(), std::memory_order_relaxed);
    std::lock_guard guard(lock);
    if (logFile >= 0) ::close(logFile);
    logFile = -1;
    logFilePath_.clear();
    logBase.reset();
    logComponent.reset();
    appendFailing = false;
    partialLine = false;
    recentStart = 0;
    recentCount = 0;
    everyMsg.clear();
    std::lock_guard tags(tagLock);
    countedTags.clear();
}

bool Logger::reopenLogFile() {
    std::lock_guard configuring(configureLock);
    return reopenLogFileLocked();
}

bool Logger::reopenLogFileLocked() {
    std::string dir;
    std::string path;
    {
        std::lock_guard guard(lock);
        if (logFile >= 0) ::close(logFile);
        logFile = -1;
        logFilePath_.clear();
        if (!logBase || !logComponent) return false;
        dir = *logBase;
        path = *logBase + "/" + *logComponent + ".log";
    }
    if (!prepareLogFile(dir)) return false;

    // Never follow a planted link (symbolic, or hard: a second name of some
    // other file), never block on a FIFO, never share the file with another
    // user; a file we create is ours alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                        st.st_uid == ::geteuid();
    if (!usable) {
        if (fd >= 0) ::close(fd);
        Log::error(std::nullopt, [&] { return "unable to open log file: " + path; });
        return false;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    if ((st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);

    std::lock_guard guard(lock);
    logFile = fd;
    logFilePath_ = path;
    appendFailing = false;
    partialLine = false;
    return true;
}

bool Logger::prepareLogFile(const std::string& dir) {
    std::error_code ec;
    makeDirectories(dir, ec);
    if (ec) {
        Log::error(std::nullopt, [&] { return "unable to create directory for logs: " + dir; });
        return false;
    }
    return true;
}

} // namespace velmora
