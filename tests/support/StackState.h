#pragma once
// What a long-running local stack holds, kept in an SQLite file so that a
// restarted stack answers as the last one left off: rows of bytes by kind and
// id, each kind in an order of its own. Every change is written (committed)
// as it is made, so a stack killed at any moment loses nothing it answered.
// A write that fails is said once on standard error; the stack goes on
// answering from memory. Safe from any thread; it never calls its callers
// back, so they may hold their own lock while they call it.
//
//   auto opened = StackState::open("build/run/stack.sqlite3");
//   if (!opened.notice.empty()) std::cerr << opened.notice << "\n";   // an unreadable file was set aside
//   opened.state->put("meeting", "m1", recordBytes);
//   for (const auto& row : opened.state->rows("meeting")) ...
#include <QByteArray>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace velmora::test {

class StackState {
public:
    struct Opened {
        std::unique_ptr<StackState> state; // null only when no file could be made at all
        std::string notice;                // what happened to an unreadable file, if one was set aside
    };
    // Opens the file, or makes it. A file that cannot be read as this
    // stack's state (not a database, damaged, another layout) is renamed
    // beside itself with ".unreadable-<time>" and a fresh one made.
    static Opened open(const std::filesystem::path& file);
    ~StackState();
    StackState(const StackState&) = delete;
    StackState& operator=(const StackState&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Whether a stack already wrote the seed of `part` (its meetings, its
    // threads, ...) here: from then on the file, not the seed, says what
    // that part holds.
    bool seeded(std::string_view part) const;
    void markSeeded(std::string_view part);

    struct Row {
        std::string id;
        QByteArray value;
    };
    std::vector<Row> rows(std::string_view kind) const;
    std::optional<QByteArray> value(std::string_view kind, std::string_view id) const;
    // Replaces the row's value where it stands; a new row goes last.
    void put(std::string_view kind, std::string_view id, const QByteArray& value);
    // Replaces the row's value where it stands; a new row goes first.
    void putFirst(std::string_view kind, std::string_view id, const QByteArray& value);
    void remove(std::string_view kind, std::string_view id);
    void removeAll(std::string_view kind);
    // The changes `changes` makes through this object are committed together,
    // or (when one fails) none of them.
    void transaction(const std::function<void()>& changes);

    // The first write that failed since the file was opened ("" when none).
    std::string writeError() const;

private:
    StackState(std::filesystem::path file, sqlite3* db);
    void place(std::string_view kind, std::string_view id, const QByteArray& value, bool first);
    bool exec(const char* sql);
    void failed(const std::string& what);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    mutable std::recursive_mutex lock_;
    int depth_ = 0;        // nested transaction() calls
    bool rollback_ = false; // a write inside the current transaction failed
    std::string writeError_;
};

} // namespace velmora::test
