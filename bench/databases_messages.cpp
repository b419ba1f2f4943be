// Message history on a chat.db of 100,000 messages and 5,000 handles: the 10
// newest messages of 20 chats, half of them with only an archived body; the
// archived-body reader's throughput; and a long run of randomly damaged
// archives through that reader (1,000,000 inputs).
#include <benchmark/benchmark.h>

#include <random>

#include <sqlite3.h>

#include "Zudevoz/databases/AddressBookDB.h"
#include "Zudevoz/databases/AppleMessagesDB.h"
#include "Zudevoz/databases/AppleMessagesTable.h"
#include "Zudevoz/databases/TypedStream.h"
#include "support/FixtureDatabase.h"
#include "support/TypedStreamArchive.h"

using namespace zudevoz;
using velmora::test::TypedStreamArchive;

namespace {

constexpr int handles = 5000;
constexpr int chats = 1000;
constexpr int messages = 100000;

std::unique_ptr<velmora::test::SimulatedHome> gHome;
std::vector<std::int64_t> gChats;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void setUp() {
    if (gHome) return;
    gHome = std::make_unique<velmora::test::SimulatedHome>();
    const auto chatDB = MessagesDB::location();
    velmora::test::makeDatabase(chatDB, velmora::test::databaseFixture("chat.sql"));
    sqlite3* db = nullptr;
    sqlite3_open(chatDB.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO handle (ROWID, id, service) VALUES (?, ?, 'iMessage')", -1, &s, nullptr);
    for (int h = 1; h <= handles; ++h) {
        const auto id = h % 5 == 0 ? "person" + std::to_string(h) + "@example.com" : "+1555" + std::to_string(1000000 + h);
        sqlite3_bind_int(s, 1, h);
        sqlite3_bind_text(s, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (?, ?, ?)", -1, &s, nullptr);
    for (int c = 1; c <= chats; ++c) {
        const auto guid = "chat" + std::to_string(c);
        sqlite3_bind_int(s, 1, c);
        sqlite3_bind_text(s, 2, guid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, guid.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_stmt* m = nullptr;
    sqlite3_stmt* j = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO message (ROWID, guid, text, handle_id, date, date_read, is_from_me, attributedBody) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &m, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO chat_message_join VALUES (?, ?, ?)", -1, &j, nullptr);
    std::mt19937 random(7);
    for (int i = 1; i <= messages; ++i) {
        const int chat = (i % chats) + 1;
        const std::string text = "Message " + std::to_string(i) + " about the plan for the week, with a few more words in it";
        const std::int64_t date = 700000000000000000LL + std::int64_t(i) * 1000000000LL;
        sqlite3_bind_int(m, 1, i);
        sqlite3_bind_text(m, 2, ("guid-" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        if (i % 2 == 0) {
            sqlite3_bind_null(m, 3);
            const auto body = TypedStreamArchive::attributedString(text);
            sqlite3_bind_blob(m, 8, body.data(), int(body.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_text(m, 3, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_null(m, 8);
        }
        sqlite3_bind_int(m, 4, int(random() % handles) + 1);
        sqlite3_bind_int64(m, 5, date);
        sqlite3_bind_int64(m, 6, date + 5000);
        sqlite3_bind_int(m, 7, 0);
        check(sqlite3_step(m), db);
        sqlite3_reset(m);
        sqlite3_bind_int(j, 1, chat);
        sqlite3_bind_int(j, 2, i);
        sqlite3_bind_int64(j, 3, date);
        check(sqlite3_step(j), db);
        sqlite3_reset(j);
    }
    sqlite3_finalize(m);
    sqlite3_finalize(j);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // A small address book, so that sender names are looked up as in use.
    std::string book = velmora::test::databaseFixture("addressbook.sql") + "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (1, 'Ann', 'Lee');";
    for (int h = 1; h <= 200; ++h) {
        book += "INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER) VALUES (1, '+1 555 " + std::to_string(1000000 + h) + "');";
    }
    velmora::test::makeDatabase(AddressBookDB::addressBookDirectory() / AddressBookDB::storeFileName, book);
    for (int c = 1; c <= 20; ++c) gChats.push_back(c * 37 % chats + 1);
}

void BM_MessageHistory(benchmark::State& state) {
    setUp();
    std::size_t found = 0;
    for (auto _ : state) {
        auto result = AppleMessagesTable::shared().getMostRecentMessages(10, gChats);
        found += result ? result->size() : 0;
    }
    state.counters["messages_per_call"] = double(found) / double(state.iterations());
    state.counters["per_chat"] = benchmark::Counter(double(state.iterations() * gChats.size()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MessageHistory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchivedBodyDecode(benchmark::State& state) {
    std::vector<TypedStreamArchive::Bytes> bodies;
    for (int n : {20, 200, 2000, 20000}) bodies.push_back(TypedStreamArchive::attributedString(std::string(std::size_t(n), 'w')));
    std::size_t bytes = 0, i = 0;
    for (auto _ : state) {
        const auto& b = bodies[i++ % bodies.size()];
        benchmark::DoNotOptimize(typedstream::decodeString(b));
        bytes += b.size();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_ArchivedBodyDecode);

// The reader against 1,000,000 randomly damaged archives: nothing may crash.
void BM_ArchivedBodyDamaged(benchmark::State& state) {
    const auto seeds = TypedStreamArchive::seeds();
    std::mt19937_64 random(99);
    std::size_t decoded = 0, inputs = 0;
    for (auto _ : state) {
        for (int n = 0; n < 1000000; ++n, ++inputs) {
            const auto b = TypedStreamArchive::damaged(seeds[random() % seeds.size()], random);
            decoded += typedstream::decodeString(b).has_value();
        }
    }
    state.counters["inputs"] = double(inputs);
    state.counters["decoded"] = double(decoded);
}
BENCHMARK(BM_ArchivedBodyDamaged)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
