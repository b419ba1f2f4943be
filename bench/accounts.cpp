// The account code's hot paths: cached feature flags (asked while menus are
// built and on the capture engine's error paths), the per-request token look-up
// (one keychain read), and the stored session's property-list coding.
#include <benchmark/benchmark.h>

#include <QTimeZone>

#include "Platform/sim/SimulatedKeychain.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/accounts/UserSessionPropertyListCoder.h"

using namespace velmora;

namespace {

UserSession sampleSession() {
    UserProfile profile;
    profile.id = "u-1234567890";
    profile.name = "Ada Lovelace";
    profile.identityEmails = std::vector<std::string>{"ada@example.com", "ada@work.example"};
    profile.primaryEmail = "ada@example.com";
    profile.picture = QUrl("https://img.example/ada.png");
    profile.timezone = "Europe/London";
    return UserSession{Session{std::string(900, 'a'), std::string(1200, 'i'), "auth0|1234567890",
                               QDateTime::currentDateTimeUtc().addDays(30), "Bearer", std::string(64, 'r'), true},
                       profile};
}

void BM_GatekeeperCachedCheck(benchmark::State& state) {
    if (state.thread_index() == 0) {
        static auto profile = std::make_shared<Profile>("u1", "Ada", std::nullopt, std::nullopt, "dev@velmora.app", "Ada",
                                                        std::nullopt, false);
        Profile::current().load()->send(profile);
        Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings);
    }
    for (auto _ : state) benchmark::DoNotOptimize(Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings));
}
BENCHMARK(BM_GatekeeperCachedCheck)->Threads(1)->Threads(4);

void BM_ConsistentHash(benchmark::State& state) {
    const std::string id = "6f1c2d3e-4b5a-6978-8a9b-0c1d2e3f4a5b";
    for (auto _ : state) benchmark::DoNotOptimize(Gatekeeper::consistentHash(id));
}
BENCHMARK(BM_ConsistentHash);

void BM_SessionPropertyListRoundTrip(benchmark::State& state) {
    const UserSessionPropertyListCoder coder;
    const UserSession session = sampleSession();
    for (auto _ : state) benchmark::DoNotOptimize(coder.decode(coder.encode(session)));
}
BENCHMARK(BM_SessionPropertyListRoundTrip);

// What every backend request pays for its token when no renewal is due.
void BM_AccessTokenFromStoredSession(benchmark::State& state) {
    platform::sim::SimulatedKeychain::install();
    KeychainUserSessionDataStore store;
    (void)store.save(sampleSession()).wait(std::chrono::seconds(10));
    auto& repository = AuthRepository::shared();
    for (auto _ : state) benchmark::DoNotOptimize(repository.accessToken().wait(std::chrono::seconds(10)));
}
BENCHMARK(BM_AccessTokenFromStoredSession);

} // namespace
