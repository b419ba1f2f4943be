#pragma once
// The process-wide log. Every message carries a level, the caller's file
// identifier ("Module/File.ext") and, for warnings and worse, an optional key.
//
//   Log::debug([&] { return fmt::format("loaded {} items", n); });
//   Log::error("failDeleteMeeting", [&] { return "id " + id; });
//   Log::warnFormat("Couldn't get file attributes for %@: %@", path, err);
//
// The lazy forms build the message only when its level passes a filter.
#include <atomic>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelmoraKit/core/StringFormat.h"

namespace velmora {

// The caller's file identifier: either given as "Module/File.ext" or taken from
// the compiler's source path and turned into that form when first needed.
class FileId {
public:
    constexpr FileId(const char* id) : cText_(id), fromSourcePath_(false) {}
    constexpr FileId(std::string_view id) : text_(id), fromSourcePath_(false) {}
    static constexpr FileId here(std::source_location loc = std::source_location::current()) {
        return FileId(loc.file_name(), true);
    }
    // A compiler source path, resolved like here()'s.
    static constexpr FileId sourcePath(std::string_view path) {
        FileId f(path);
        f.fromSourcePath_ = true;
        return f;
    }
    // "Module/File.ext".
    std::string resolve() const;
    // The same, reusing `out`'s storage; a call site already resolved on this thread costs no work.
    void resolveInto(std::string& out) const;

private:
    constexpr FileId(const char* path, bool fromSourcePath) : cText_(path), fromSourcePath_(fromSourcePath) {}
    // A C text is measured only when resolved, so a filtered-out message never pays for it.
    std::string_view text() const { return cText_ ? std::string_view(cText_) : text_; }

    const char* cText_ = nullptr;
    std::string_view text_;
    bool fromSourcePath_;
};

// A printf-style format whose "%@" take the arguments' texts, remembering
// where it was written.
struct LogFormat {
    std::string_view text;
    FileId file;
    template <class S>
        requires std::is_convertible_v<const S&, std::string_view>
    constexpr LogFormat(const S& s, std::source_location loc = std::source_location::current())
        : text(s), file(FileId::here(loc)) {}
};

namespace detail {
// The lowest level that passes either filter; kept next to the lazy forms so a
// disabled message costs one load and one compare.
extern std::atomic<int> logThreshold;
} // namespace detail

class Log {
public:
    enum class Level : int { TRACE = 0, DEBUG = 1, INFO = 2, WARN = 3, ERROR = 4, FATAL = 5 };
    using Key = std::optional<std::string_view>;

    static std::optional<Level> levelFromRaw(int raw);
    static std::string_view levelName(Level level);

    // Lazy forms: `message` is a callable returning text, or ready text.
    template <class M> static void trace(M&& message, FileId file = FileId::here()) {
        lazy(Level::TRACE, std::forward<M>(message), file, std::nullopt);
    }
    template <class M> static void debug(M&& message, FileId file = FileId::here()) {
        lazy(Level::DEBUG, std::forward<M>(message), file, std::nullopt);
    }
    template <class M> static void info(M&& message, FileId file = FileId::here()) {
        lazy(Level::INFO, std::forward<M>(message), file, std::nullopt);
    }
    template <class M> static void warn(Key key, M&& message, FileId file = FileId::here()) {
        lazy(Level::WARN, std::forward<M>(message), file, key);
    }
    template <class M> static void error(Key key, M&& message, FileId file = FileId::here()) {
        lazy(Level::ERROR, std::forward<M>(message), file, key);
    }
    template <class M> static void fatal(Key key, M&& message, FileId file = FileId::here()) {
        lazy(Level::FATAL, std::forward<M>(message), file, key);
    }
    // Explicit level, lazy.
    template <class M> static void log(Level level, M&& message, FileId file, Key key = std::nullopt) {
        lazy(level, std::forward<M>(message), file, key);
    }
    // Explicit level, ready text, no pre-check.
    static void logText(Level level, std::string_view message, FileId file, Key key = std::nullopt);

    // Format forms: always formatted, then filtered by the writer.
    template <class... A> static void traceFormat(LogFormat f, const A&... a) { formatted(Level::TRACE, f, a...); }
    template <class... A> static void debugFormat(LogFormat f, const A&... a) { formatted(Level::DEBUG, f, a...); }
    template <class... A> static void infoFormat(LogFormat f, const A&... a) { formatted(Level::INFO, f, a...); }
    template <class... A> static void warnFormat(LogFormat f, const A&... a) { formatted(Level::WARN, f, a...); }
    template <class... A> static void errorFormat(LogFormat f, const A&... a) { formatted(Level::ERROR, f, a...); }
    template <class... A> static void fatalFormat(LogFormat f, const A&... a) { formatted(Level::FATAL, f, a...); }

    // Reads the `logging` section of config.yaml and (re)opens the log file.
    // An unknown `level` text keeps the current levels (and is logged as a warning).
    static bool configure();
    // The last 45 messages (with their key prefix), oldest first.
    static std::vector<std::string> recentMessages();
    // True when a message of this level would be written or echoed.
    static bool enabled(Level level) {
        return static_cast<int>(level) >= detail::logThreshold.load(std::memory_order_relaxed);
    }

private:
    template <class M> static void lazy(Level level, M&& message, FileId file, Key key) {
        if (!enabled(level)) return;
        if constexpr (std::is_invocable_v<M>) {
            logText(level, std::string_view(std::string(std::forward<M>(message)())), file, key);
        } else {
            logText(level, std::string_view(message), file, key);
        }
    }
    template <class... A> static void formatted(Level level, const LogFormat& f, const A&... a) {
        logText(level, stringFormat(f.text, a...), f.file, std::nullopt);
    }
};

} // namespace velmora
