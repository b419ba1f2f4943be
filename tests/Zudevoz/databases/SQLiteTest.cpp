#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include <sqlite3.h>

#include "DatabaseTesting.h"
#include "Platform/Sqlite.h"
#include "support/OwnProcess.h"

namespace sqlite_test {

using namespace zudevoz;
using namespace zudevoz::db;
using zudevoz::test::DatabaseTest;

namespace {

const Table people("people");
const Table pets("pets");
const Column<std::int64_t> rowId("ROWID");
const Column<std::string> name("name");
const Column<std::optional<std::string>> nickname("nickname");
const Column<std::optional<std::int64_t>> owner("owner");
const Column<double> weight("weight");
const Column<std::optional<Blob>> photo("photo");

class ConnectionTest : public DatabaseTest {
protected:
    ConnectionTest() {
        velmora::test::makeDatabase(file, R"(
            CREATE TABLE people (ROWID INTEGER PRIMARY KEY, name TEXT, nickname TEXT, weight REAL, photo BLOB);
            CREATE TABLE pets (ROWID INTEGER PRIMARY KEY, name TEXT, owner INTEGER);
            INSERT INTO people VALUES (1, 'Ann', NULL, 61.5, x'0102'), (2, 'Bob''s', 'B', 80, NULL),
                                      (3, 'x'' OR ''1''=''1', NULL, NULL, NULL), (4, 'Quote"d', NULL, 1, NULL);
            INSERT INTO pets VALUES (10, 'Rex', 1), (11, 'Tom', 2), (12, 'Stray', NULL);
        )");
        connection = *Connection::openReadOnly(file);
    }
    std::filesystem::path file = home / "store.db";
    std::shared_ptr<Connection> connection;
};

} // namespace

TEST(QueryText, EachFormStandsForItsSQLWithEveryValueBound) {
    struct Case {
        Query query;
        std::string sql;
        std::vector<Value> bindings;
    };
    const std::vector<Case> cases = {
        {Query(people), R"(SELECT * FROM "people")", {}},
        {Query(people).select({rowId, name}).filter(equals(name, std::string("Ann"))),
         R"(SELECT "ROWID", "name" FROM "people" WHERE "name" = ?)",
         {std::string("Ann")}},
        {Query(people).filter(equals(Value(std::int64_t(3)), rowId)), R"(SELECT * FROM "people" WHERE ? = "ROWID")", {std::int64_t(3)}},
        {Query(people).filter(either(equals(name, std::string("a")), equals(nickname, std::string("a")))),
         R"(SELECT * FROM "people" WHERE ("name" = ?) OR ("nickname" = ?))",
         {std::string("a"), std::string("a")}},
        {Query(people).filter(equals(name, std::string("a"))).filter(equals(rowId, std::int64_t(1))),
         R"(SELECT * FROM "people" WHERE ("name" = ?) AND ("ROWID" = ?))",
         {std::string("a"), std::int64_t(1)}},
        {Query(pets).filter(isIn(owner, {std::int64_t(1), std::int64_t(2)})), R"(SELECT * FROM "pets" WHERE "owner" IN (?, ?))",
         {std::int64_t(1), std::int64_t(2)}},
        {Query(pets).filter(isIn(owner, {})), R"(SELECT * FROM "pets" WHERE "owner" IN ())", {}},
        {Query(pets)
             .join(JoinType::leftOuter, people, equals(owner.qualified(pets), rowId.qualified(people)))
             .order(name.qualified(pets), Order::descending)
             .limit(2),
         R"(SELECT * FROM "pets" LEFT OUTER JOIN "people" ON "pets"."owner" = "people"."ROWID" ORDER BY "pets"."name" DESC LIMIT ?)",
         {std::int64_t(2)}},
        {Query(people).select({concatenated(name, Column<std::string>("name"))}).order(rowId, Order::ascending),
         R"(SELECT "name" || "name" FROM "people" ORDER BY "ROWID" ASC)",
         {}},
        {Query(Table("odd\"table")).select({Column<std::string>("odd\"column")}), R"(SELECT "odd""column" FROM "odd""table")", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.query.sql(), c.sql);
        EXPECT_EQ(c.query.bindings(), c.bindings) << c.sql;
    }
}

TEST_F(ConnectionTest, ValuesAreComparedExactlyAndNeverBecomeSQL) {
    const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases = {
        {"Ann", {1}},
        {"ann", {}},
        {"Ann ", {}},
        {"Bob's", {2}},
        {"x' OR '1'='1", {3}},
        {"' OR 1=1 --", {}},
        {"Quote\"d", {4}},
    };
    for (const auto& [text, ids] : cases) {
        auto rows = connection->rows(Query(people).select({rowId}).filter(equals(name, text)));
        ASSERT_TRUE(rows) << text;
        std::vector<std::int64_t> found;
        for (const auto& row : *rows) found.push_back(*row.get(rowId));
        EXPECT_EQ(found, ids) << text;
    }
}

TEST_F(ConnectionTest, TypedReadsFollowTheStorageClassAndNullOnlyIntoOptionals) {
    auto rows = connection->rows(Query(people).order(rowId, Order::ascending));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 4u);
    const auto& ann = (*rows)[0];
    const auto& bob = (*rows)[1];
    EXPECT_EQ(ann.get(name), "Ann");
    EXPECT_EQ(ann.get(weight), 61.5);
    EXPECT_EQ(ann.get(photo).value(), (Blob{{1, 2}}));
    EXPECT_EQ(ann.get(nickname).value(), std::nullopt);
    EXPECT_EQ(bob.get(nickname).value(), "B");
    // 80 was stored in a REAL column, so it reads as a double.
    EXPECT_EQ(bob.get(weight), 80.0);
    EXPECT_EQ(bob.get(Column<std::int64_t>("weight")).error(), ReadError::typeMismatch);
    EXPECT_EQ(ann.get(Column<std::string>("nickname")).error(), ReadError::unexpectedNull);
    EXPECT_EQ(ann.get(Column<std::int64_t>("name")).error(), ReadError::typeMismatch);
    EXPECT_EQ(ann.get(Column<std::string>("missing")).error(), ReadError::noSuchColumn);
    EXPECT_EQ(ann.optional(Column<std::string>("missing")), std::nullopt);
    EXPECT_EQ((*rows)[2].get(weight).error(), ReadError::unexpectedNull);
}

TEST_F(ConnectionTest, JoinedRowsNameEachColumnWithItsTable) {
    auto rows = connection->rows(
        Query(pets).join(JoinType::leftOuter, people, equals(owner.qualified(pets), rowId.qualified(people))).order(rowId.qualified(pets), Order::ascending));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    const auto& rex = (*rows)[0];
    EXPECT_EQ(rex.get(rowId).error(), ReadError::ambiguousColumn);
    EXPECT_EQ(rex.get(name).error(), ReadError::ambiguousColumn);
    EXPECT_EQ(rex.get(rowId.qualified(pets)), 10);
    EXPECT_EQ(rex.get(rowId.qualified(people)), 1);
    EXPECT_EQ(rex.get(name.qualified(people)), "Ann");
    // A name only one table has resolves unqualified.
    EXPECT_EQ(rex.get(weight), 61.5);
    EXPECT_EQ(rex.get(owner).value(), 1);
    // The outer join keeps the pet without an owner; its owner's columns are NULL.
    EXPECT_EQ((*rows)[2].get(Column<std::optional<std::string>>("name").qualified(people)).value(), std::nullopt);
    EXPECT_EQ((*rows)[2].get(weight).error(), ReadError::unexpectedNull);

    // A select list names its columns as written.
    auto selected = connection->firstRow(Query(pets)
                                             .select({name.qualified(pets), name.qualified(people)})
                                             .join(JoinType::inner, people, equals(owner.qualified(pets), rowId.qualified(people)))
                                             .filter(equals(rowId.qualified(pets), std::int64_t(11))));
    ASSERT_TRUE(selected && *selected);
    EXPECT_EQ((*selected)->columnNames().names(), (std::vector<std::string>{R"("pets"."name")", R"("people"."name")"}));
    EXPECT_EQ((*selected)->get(name.qualified(people)), "Bob's");
}

TEST_F(ConnectionTest, FirstRowStopsAfterOneAndNoRowIsNotAFailure) {
    auto first = connection->firstRow(Query(people).order(rowId, Order::descending));
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->get(rowId), 4);
    auto none = connection->firstRow(Query(people).filter(equals(rowId, std::int64_t(99))));
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    auto empty = connection->rows(Query(people).filter(equals(rowId, std::int64_t(99))));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(ConnectionTest, AMissingTableOrColumnFailsThePreparation) {
    auto table = connection->rows(Query(Table("nothing")));
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error().localizedDescription(), "no such table: nothing (code 1)");
    auto column = connection->rows(Query(people).select({Column<std::string>("nothing")}));
    ASSERT_FALSE(column);
    EXPECT_EQ(column.error().message, "no such column: nothing");
    auto strict = connection->rowsUntilFailure(Query(Table("nothing")));
    EXPECT_TRUE(strict.rows.empty());
    EXPECT_TRUE(strict.error);
}

TEST_F(ConnectionTest, OpeningNeverCreatesAndRefusesWhatIsNotADatabase) {
    const auto missing = home / "missing.db";
    auto opened = Connection::openReadOnly(missing);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(missing));

    std::ofstream(home / "notes.txt") << "this is not a database, only some text that is long enough to have a header";
    auto text = Connection::openReadOnly(home / "notes.txt");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "file is not a database");

    EXPECT_FALSE(Connection::openReadOnly(home.path()));
}

TEST_F(ConnectionTest, NothingIsWrittenThroughAReadOnlyConnection) {
    // The layer only builds SELECTs; even SQL run on the raw handle cannot write.
    char* error = nullptr;
    EXPECT_NE(sqlite3_exec(connection->handle(), "DELETE FROM people", nullptr, nullptr, &error), SQLITE_OK);
    sqlite3_free(error);
    EXPECT_EQ(connection->rows(Query(people))->size(), 4u);
}

TEST_F(ConnectionTest, ARowThatCannotBeReadWhileSteppingIsAnErrorWithTheRowsBefore) {
    const auto big = home / "big.db";
    velmora::test::makeDatabase(big, R"(
        PRAGMA page_size = 1024;
        CREATE TABLE t (x TEXT);
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)
        INSERT INTO t SELECT printf('%0100d', i) FROM n;
    )");
    // Spoil the last page, which holds the table's last rows.
    const auto size = std::filesystem::file_size(big);
    {
        std::fstream f(big, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(size - 1024));
        const std::string garbage(1024, '\xEE');
        f.write(garbage.data(), std::streamsize(garbage.size()));
    }
    auto c = Connection::openReadOnly(big);
    ASSERT_TRUE(c);
    const Table t("t");
    auto all = (*c)->rows(Query(t));
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().code, SQLITE_CORRUPT);
    auto partial = (*c)->rowsUntilFailure(Query(t));
    ASSERT_TRUE(partial.error);
    EXPECT_GT(partial.rows.size(), 100u);
    EXPECT_LT(partial.rows.size(), 400u);
}

namespace {

// Counts SQLite's sleeps, which are how a busy handler waits for a lock,
// while it is installed as the default file system.
class SleepCounter {
public:
    SleepCounter() {
        base_ = sqlite3_vfs_find(nullptr);
        // A copy of the default, its own data kept: only the sleep is counted.
        vfs_ = *base_;
        vfs_.zName = "sleep-counter";
        vfs_.xSleep = [](sqlite3_vfs* vfs, int microseconds) {
            sleeps_.fetch_add(1);
            return base_->xSleep(vfs, microseconds);
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SleepCounter() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    static int sleeps() { return sleeps_.load(); }

private:
    static inline sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_;
    static inline std::atomic<int> sleeps_{0};
};

} // namespace

TEST_F(ConnectionTest, TheOwnersWriteLockFailsAStatementAtOnceAndIsNotTakenForNoRows) {
    SleepCounter counter;
    auto locked = Connection::openReadOnly(file);
    ASSERT_TRUE(locked);
    const int before = SleepCounter::sleeps();
    {
        velmora::test::WriteLock lock(file);
        auto rows = (*locked)->rows(Query(people));
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error().code, SQLITE_BUSY);
        auto first = (*locked)->firstRow(Query(people));
        ASSERT_FALSE(first);
        EXPECT_EQ(first.error().code, SQLITE_BUSY);
    }
    EXPECT_EQ(SleepCounter::sleeps(), before);
    // Once the owner lets go, the same connection reads again.
    auto rows = (*locked)->rows(Query(people));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 4u);
}

TEST_F(DatabaseTest, AHostileDatabaseIsBoundedByItsLimitsEachWithItsOwnError) {
    const auto file = home / "hostile.db";
    velmora::test::makeDatabase(file, R"(
        CREATE TABLE numbers (n INTEGER, t TEXT);
        WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000)
            INSERT INTO numbers SELECT x, 'row ' || x FROM c;
        CREATE TABLE texts (t TEXT);
        INSERT INTO texts VALUES (printf('%.*c', 2000000, 'a'));
        CREATE VIEW endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c WHERE x < 0;
    )");
    const Column<std::int64_t> n("n");
    const struct {
        const char* name;
        Table table;
        QueryLimits limits;
        std::string error; // empty: every row read
    } cases[] = {
        {"within the limits", Table("numbers"), QueryLimits{}, ""},
        {"rows", Table("numbers"), QueryLimits{.rows = 500}, "the query answered more than 500 rows"},
        {"bytes", Table("numbers"), QueryLimits{.bytes = 4000}, "the query answered more than 4000 bytes"},
        {"a long text", Table("texts"), QueryLimits{.valueLength = 1024 * 1024}, "a value is longer than 1048576 bytes"},
        {"a view that never ends", Table("endless"), QueryLimits{.duration = std::chrono::milliseconds(200)},
         "the query ran longer than 200 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Connection::openReadOnly(file);
        ASSERT_TRUE(connection) << connection.error().localizedDescription();
        (*connection)->setLimits(c.limits);
        const auto rows = (*connection)->rows(Query(c.table));
        if (c.error.empty()) {
            ASSERT_TRUE(rows) << rows.error().localizedDescription();
            EXPECT_EQ(rows->size(), 1000u);
        } else {
            ASSERT_FALSE(rows);
            EXPECT_EQ(rows.error().message, c.error);
        }
        // The connection stays usable for the next query.
        EXPECT_TRUE((*connection)->firstRow(Query(Table("numbers")).select({n})));
    }
}

TEST_F(DatabaseTest, AFIFOInPlaceOfTheDatabaseIsNeverOpened) {
    const auto fifo = home / "chat.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto opened = Connection::openReadOnly(fifo); // would block on the open
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, fifo.string() + " is not a regular file");
}

// Runs again in a process of its own, in which SQLite cannot be loaded.
class WithoutSQLite : public DatabaseTest {};

TEST_F(WithoutSQLite, OpeningADatabaseFailsWithTheReasonLoggedOnce) {
    const char* library = velmora::platform::Sqlite::builtAgainst();
    if (qEnvironmentVariable("VELMORA_REFUSED_LIBRARY") != library) {
        velmora::test::expectPassesInOwnProcess({{"LD_PRELOAD", VELMORA_REFUSE_LIBRARY_MODULE}, {"VELMORA_REFUSED_LIBRARY", library}});
        return;
    }

    const auto file = home / "store.db";
    velmora::test::makeDatabase(file, "CREATE TABLE t (x INTEGER);");
    const std::string reason = std::string("could not load ") + library +
                               ": cannot open shared object file: No such file or directory";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto opened = Connection::openReadOnly(file);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), (DatabaseError{SQLITE_CANTOPEN, "SQLite could not be loaded: " + reason}));
    }
    EXPECT_EQ(timesLogged("<sqliteUnavailable> SQLite is unavailable: " + reason), 1);
}

}  // namespace sqlite_test
