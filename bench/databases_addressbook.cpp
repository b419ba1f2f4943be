// Address-book phone look-ups over 3 stores of 20,000 numbers each: 200
// handles, half of them in no store (never cached), from 4 threads at once.
// Reports the per-look-up latency percentiles once the stores' numbers are
// indexed in memory (goal: p99 at most 50 µs), and the first look-up, which
// reads and indexes every store.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "Zudevoz/databases/AddressBookDB.h"
#include "support/FixtureDatabase.h"

using namespace zudevoz;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int storesCount = 3;
constexpr int numbersPerStore = 20000;

std::unique_ptr<velmora::test::SimulatedHome> gHome;
std::vector<std::string> gHandles;

void setUp() {
    if (gHome) return;
    gHome = std::make_unique<velmora::test::SimulatedHome>();
    const auto folder = AddressBookDB::addressBookDirectory();
    for (int s = 0; s < storesCount; ++s) {
        const auto store = s == 0 ? folder / AddressBookDB::storeFileName
                                  : folder / "Sources" / ("source-" + std::to_string(s)) / AddressBookDB::storeFileName;
        std::string sql = velmora::test::databaseFixture("addressbook.sql") + "BEGIN;";
        for (int i = 0; i < numbersPerStore; ++i) {
            const int person = s * numbersPerStore + i;
            sql += "INSERT INTO ZABCDRECORD (Z_PK, ZFIRSTNAME, ZLASTNAME) VALUES (" + std::to_string(i + 1) + ", 'P" + std::to_string(person) + "', 'L');";
            // "<area><exchange><line>": a handle with the country code in front ends with it.
            const std::string line = std::to_string(10000 + i).substr(1);
            sql += "INSERT INTO ZABCDPHONENUMBER (ZOWNER, ZFULLNUMBER, ZLASTFOURDIGITS) VALUES (" + std::to_string(i + 1) + ", '" +
                   std::to_string(200 + s) + std::to_string(1000000 + i).substr(1, 3) + line + "', '" + line + "');";
        }
        velmora::test::makeDatabase(store, sql + "COMMIT;");
    }
    for (int h = 0; h < 200; ++h) {
        const int s = h % storesCount;
        const int i = (h * 97) % numbersPerStore;
        // Known: the stored number with the country code. Unknown: another area code.
        const int area = h % 2 == 0 ? 200 + s : 900;
        gHandles.push_back("+1" + std::to_string(area) + std::to_string(1000000 + i).substr(1, 3) + std::to_string(10000 + i).substr(1));
    }
}

void BM_PhoneLookup(benchmark::State& state) {
    setUp();
    const auto coldStart = Clock::now();
    AddressBookDB::getFullNameForPhoneNumber(gHandles.front());
    const double cold = std::chrono::duration<double, std::micro>(Clock::now() - coldStart).count();
    for (const auto& h : gHandles) AddressBookDB::getFullNameForPhoneNumber(h);

    std::vector<double> latencies;
    std::size_t named = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::vector<double> own;
                std::size_t found = 0;
                for (int round = 0; round < 50; ++round) {
                    for (std::size_t k = 0; k < gHandles.size(); ++k) {
                        const auto& h = gHandles[(k + std::size_t(t) * 53) % gHandles.size()];
                        const auto start = Clock::now();
                        found += AddressBookDB::getFullNameForPhoneNumber(h).has_value();
                        own.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                    }
                }
                std::lock_guard guard(lock);
                latencies.insert(latencies.end(), own.begin(), own.end());
                named += found;
            });
        }
        for (auto& t : threads) t.join();
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, std::size_t(q * double(latencies.size())))]; };
    state.counters["first_lookup_us"] = cold;
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latencies.back();
    state.counters["named_share"] = double(named) / double(latencies.size());
}
BENCHMARK(BM_PhoneLookup)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
