#pragma once
// SQLite files for tests of the code that reads other applications' databases:
// made from SQL text (the schemas live in tests/fixtures/databases), changed
// afterwards as their owner would, and a simulated home folder to hold them.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace velmora::test {

// The text of tests/fixtures/databases/<name>.
std::string databaseFixture(std::string_view name);

// Creates the database at `path` (and its folders) from SQL; an existing file
// is replaced. Throws on an SQL error.
void makeDatabase(const std::filesystem::path& path, std::string_view sql);
// Runs SQL against an existing database. Throws on an SQL error.
void runSQL(const std::filesystem::path& path, std::string_view sql);

// Holds a write lock on a database (as its owner does while it writes) until destroyed.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& path);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A fresh home folder installed as the simulated user's, the real one restored after.
class SimulatedHome {
public:
    SimulatedHome();
    ~SimulatedHome();
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& relative) const { return dir_.path() / relative; }

private:
    TempDir dir_;
};

} // namespace velmora::test
