// Finding the message Mail shows by subject and sender when the subject text
// matches 50 subject rows and the sender text 50 address rows: one messages
// query per pair (2,500), in an Envelope Index of 100,000 messages.
#include <benchmark/benchmark.h>

#include "Zudevoz/databases/AddressesTable.h"
#include "Zudevoz/databases/MailDB.h"
#include "Zudevoz/databases/SubjectTable.h"
#include "support/FixtureDatabase.h"

using namespace zudevoz;

namespace {

std::unique_ptr<velmora::test::SimulatedHome> gHome;

void setUp() {
    if (gHome) return;
    gHome = std::make_unique<velmora::test::SimulatedHome>();
    const std::string sql = velmora::test::databaseFixture("mail-v9.sql") + velmora::test::databaseFixture("mail-v9-large.sql");
    velmora::test::makeDatabase(MailDB::location(9), sql);
}

void BM_MailLookup(benchmark::State& state) {
    setUp();
    std::size_t found = 0, queries = 0;
    for (auto _ : state) {
        auto subjects = SubjectsTable::shared().rows("Weekly report");
        auto senders = AddressesTable::shared().rows("Team Bot");
        auto mail = MailDB::shared();
        for (const auto& subject : subjects) {
            for (const auto& sender : senders) {
                found += mail->messagesTable.rows(*sender.get(AddressesTable::shared().colRowId), *subject.get(SubjectsTable::shared().colRowId)).size();
                ++queries;
            }
        }
    }
    state.counters["queries_per_lookup"] = double(queries) / double(state.iterations());
    state.counters["messages_per_lookup"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_MailLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
