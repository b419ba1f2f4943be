#include "support/StackState.h"

#include <QDateTime>

#include <iostream>
#include <sqlite3.h>

namespace velmora::test {

namespace fs = std::filesystem;

namespace {

// The layout this code reads and writes; a file of another is set aside.
constexpr int layoutVersion = 1;
constexpr const char* seededPartKind = "seeded";

// One prepared statement, finalized with its scope.
class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) == SQLITE_OK; }
    ~SqlStatement() { sqlite3_finalize(statement_); }
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return ok_; }
    SqlStatement& bind(int index, std::string_view text) {
        ok_ = ok_ && sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    SqlStatement& bind(int index, const QByteArray& bytes) {
        // An empty value is still a value, not NULL.
        ok_ = ok_ && sqlite3_bind_blob(statement_, index, bytes.isEmpty() ? "" : bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return ok_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
    std::string text(int column) const {
        const auto* at = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return at ? std::string(at, std::size_t(sqlite3_column_bytes(statement_, column))) : std::string();
    }
    QByteArray bytes(int column) const {
        const auto* at = static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return at ? QByteArray(at, sqlite3_column_bytes(statement_, column)) : QByteArray();
    }
    long long integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

std::string sqliteError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// The file opened and checked as this stack's state; null with the reason when it is not one.
sqlite3* openChecked(const fs::path& file, std::string& why) {
    sqlite3* db = nullptr;
    // Never through a link: one leading out of the run's folder would have the
    // state made, or changed, wherever it points.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    for (const char* part : {"", "-wal", "-shm"}) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(file.string() + part, ec))) continue;
        why = file.filename().string() + part + " is a link, not a file";
        return nullptr;
    }
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        why = sqliteError(db);
        sqlite3_close(db);
        return nullptr;
    }
    auto fail = [&](std::string reason) {
        why = std::move(reason);
        sqlite3_close(db);
        return nullptr;
    };
    // A second stack on the same file waits for the first one's write rather than failing it.
    sqlite3_busy_timeout(db, 5000);
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    // Read and checked before anything is written: a file that is not this
    // stack's is left exactly as it was.
    {
        SqlStatement check(db, "PRAGMA quick_check");
        if (check.step() != SQLITE_ROW) return fail(sqliteError(db));
        if (const auto verdict = check.text(0); verdict != "ok") return fail("damaged: " + verdict);
    }
    long long version = 0;
    {
        SqlStatement read(db, "PRAGMA user_version");
        if (read.step() != SQLITE_ROW) return fail(sqliteError(db));
        version = read.integer(0);
    }
    if (version != 0 && version != layoutVersion) return fail("layout " + std::to_string(version) + ", not " + std::to_string(layoutVersion));
    if (version == 0) {
        // A new file, or one some other program made.
        SqlStatement others(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
        if (others.step() != SQLITE_ROW) return fail(sqliteError(db));
        if (others.integer(0) != 0) return fail("tables of another program");
    }
    // WAL keeps every committed change through a kill of the process; NORMAL
    // syncs at checkpoints, which only a power cut can undo.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL")) return fail(sqliteError(db));
    if (version == 0 &&
        !exec("CREATE TABLE kept (kind TEXT NOT NULL, id TEXT NOT NULL, position INTEGER NOT NULL, value BLOB NOT NULL,"
              " PRIMARY KEY (kind, id));"
              "CREATE INDEX kept_order ON kept (kind, position);"
              "PRAGMA user_version = 1;")) {
        return fail(sqliteError(db));
    }
    if (SqlStatement probe(db, "SELECT kind, id, position, value FROM kept LIMIT 1"); !probe.ok() || probe.step() == SQLITE_ERROR) {
        return fail(sqliteError(db));
    }
    return db;
}

// Where an unreadable file goes: beside it, named by the time it was set aside.
fs::path asideName(const fs::path& file) {
    const std::string base = file.string() + ".unreadable-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
    fs::path aside = base;
    for (int n = 2; fs::exists(fs::symlink_status(aside)); ++n) aside = base + "-" + std::to_string(n);
    return aside;
}

} // namespace

StackState::Opened StackState::open(const fs::path& file) {
    Opened out;
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::string why;
    if (sqlite3* db = openChecked(file, why)) {
        out.state.reset(new StackState(file, db));
        return out;
    }
    // Kept for whoever wants to look at it, never read again.
    const fs::path aside = asideName(file);
    fs::rename(file, aside, ec);
    for (const char* part : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (fs::exists(fs::symlink_status(file.string() + part, ignored))) fs::rename(file.string() + part, aside.string() + part, ignored);
    }
    out.notice = "the stack's state " + file.string() + " could not be read (" + why + ")";
    out.notice += ec ? "; it could not be set aside either (" + ec.message() + ")" : "; set aside as " + aside.string();
    std::string again;
    if (sqlite3* db = openChecked(file, again)) {
        out.state.reset(new StackState(file, db));
        out.notice += "; starting from the seed";
    } else {
        out.notice += "; nothing is kept this time (" + again + ")";
    }
    return out;
}

StackState::StackState(fs::path file, sqlite3* db) : file_(std::move(file)), db_(db) {}

StackState::~StackState() { sqlite3_close(db_); }

bool StackState::seeded(std::string_view part) const { return value(seededPartKind, part).has_value(); }

void StackState::markSeeded(std::string_view part) { put(seededPartKind, part, "1"); }

std::vector<StackState::Row> StackState::rows(std::string_view kind) const {
    std::lock_guard guard(lock_);
    std::vector<Row> out;
    SqlStatement read(db_, "SELECT id, value FROM kept WHERE kind = ? ORDER BY position");
    read.bind(1, kind);
    while (read.step() == SQLITE_ROW) out.push_back({read.text(0), read.bytes(1)});
    return out;
}

std::optional<QByteArray> StackState::value(std::string_view kind, std::string_view id) const {
    std::lock_guard guard(lock_);
    SqlStatement read(db_, "SELECT value FROM kept WHERE kind = ? AND id = ?");
    read.bind(1, kind).bind(2, id);
    if (read.step() != SQLITE_ROW) return std::nullopt;
    return read.bytes(0);
}

void StackState::put(std::string_view kind, std::string_view id, const QByteArray& value) { place(kind, id, value, false); }

void StackState::putFirst(std::string_view kind, std::string_view id, const QByteArray& value) { place(kind, id, value, true); }

void StackState::place(std::string_view kind, std::string_view id, const QByteArray& value, bool first) {
    transaction([&] {
        SqlStatement update(db_, "UPDATE kept SET value = ? WHERE kind = ? AND id = ?");
        update.bind(1, value).bind(2, kind).bind(3, id);
        if (update.step() != SQLITE_DONE) return failed("write " + std::string(kind) + " " + std::string(id));
        if (sqlite3_changes(db_) > 0) return;
        SqlStatement insert(db_, first ? "INSERT INTO kept SELECT ?, ?, coalesce(min(position), 0) - 1, ? FROM kept WHERE kind = ?1"
                                    : "INSERT INTO kept SELECT ?, ?, coalesce(max(position), 0) + 1, ? FROM kept WHERE kind = ?1");
        insert.bind(1, kind).bind(2, id).bind(3, value);
        if (insert.step() != SQLITE_DONE) failed("write " + std::string(kind) + " " + std::string(id));
    });
}

void StackState::remove(std::string_view kind, std::string_view id) {
    std::lock_guard guard(lock_);
    SqlStatement erase(db_, "DELETE FROM kept WHERE kind = ? AND id = ?");
    erase.bind(1, kind).bind(2, id);
    if (erase.step() != SQLITE_DONE) failed("remove " + std::string(kind) + " " + std::string(id));
}

void StackState::removeAll(std::string_view kind) {
    std::lock_guard guard(lock_);
    SqlStatement erase(db_, "DELETE FROM kept WHERE kind = ?");
    erase.bind(1, kind);
    if (erase.step() != SQLITE_DONE) failed("remove every " + std::string(kind));
}

void StackState::transaction(const std::function<void()>& changes) {
    std::lock_guard guard(lock_);
    if (depth_ == 0) {
        if (!exec("BEGIN IMMEDIATE")) return failed("begin a change");
        rollback_ = false;
    }
    ++depth_;
    try {
        changes();
    } catch (...) {
        rollback_ = true;
        if (--depth_ == 0) exec("ROLLBACK");
        throw;
    }
    if (--depth_ > 0) return;
    if (rollback_) {
        exec("ROLLBACK");
        return;
    }
    if (!exec("COMMIT")) {
        failed("commit a change");
        exec("ROLLBACK");
    }
}

std::string StackState::writeError() const {
    std::lock_guard guard(lock_);
    return writeError_;
}

bool StackState::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Under lock_. The stack goes on answering from memory; the first failure is said once.
void StackState::failed(const std::string& what) {
    if (depth_ > 0) rollback_ = true;
    if (!writeError_.empty()) return;
    writeError_ = "cannot " + what + " in " + file_.string() + ": " + sqliteError(db_);
    std::cerr << "local stack: " << writeError_ << "; what changes from now on may be lost at a restart\n";
}

} // namespace velmora::test
