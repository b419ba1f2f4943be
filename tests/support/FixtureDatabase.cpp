#include "support/FixtureDatabase.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sqlite3.h>

#include "Platform/sim/SimulatedUserLibrary.h"

namespace velmora::test {

namespace {

sqlite3* openWritable(const std::filesystem::path& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.string() + ": " + message);
    }
    return db;
}

void exec(sqlite3* db, std::string_view sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error("SQL failed: " + message);
    }
}

} // namespace

std::string databaseFixture(std::string_view name) {
    std::ifstream in(std::filesystem::path(VELMORA_FIXTURES_DIR) / "databases" / std::string(name));
    if (!in) throw std::runtime_error("no fixture " + std::string(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void makeDatabase(const std::filesystem::path& path, std::string_view sql) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::remove(path);
    sqlite3* db = openWritable(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A fixture needs no durability: skip the syncs.
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, sql);
    sqlite3_close(db);
}

void runSQL(const std::filesystem::path& path, std::string_view sql) {
    sqlite3* db = openWritable(path, SQLITE_OPEN_READWRITE);
    exec(db, "PRAGMA synchronous = OFF");
    exec(db, sql);
    sqlite3_close(db);
}

struct WriteLock::State {
    sqlite3* db = nullptr;
};

WriteLock::WriteLock(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
    state_->db = openWritable(path, SQLITE_OPEN_READWRITE);
    exec(state_->db, "BEGIN EXCLUSIVE");
}

WriteLock::~WriteLock() {
    sqlite3_exec(state_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(state_->db);
}

SimulatedHome::SimulatedHome() { platform::sim::SimulatedUserLibrary::current()->setHomeDirectory(dir_.path()); }

SimulatedHome::~SimulatedHome() { platform::sim::SimulatedUserLibrary::current()->setHomeDirectory(std::nullopt); }

} // namespace velmora::test
