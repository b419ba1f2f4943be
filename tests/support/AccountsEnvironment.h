#pragma once
// The accounts code against a fake identity provider and a fake backend, with
// the session in the simulated keychain.
//
//   AccountsEnvironment env;
//   env.idp.addUser("ada@example.com", "Secret-1!", true);
//   env.serveUser(R"({"id": "u1", "identity_emails": ["ada@example.com"]})");
//   auto session = env.await(AuthRepository::shared().signin("ada@example.com", "Secret-1!"));
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/sim/SimulatedKeychain.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "support/CloudTestSupport.h"
#include "support/FakeIdentityProvider.h"

namespace velmora::test {

class AccountsEnvironment {
public:
    static constexpr const char* staffDomain = "velmora.test";

    AccountsEnvironment();

    FakeBackend idpServer;
    FakeIdentityProvider idp{idpServer};
    std::shared_ptr<platform::sim::SimulatedKeychain> keychain = platform::sim::SimulatedKeychain::install();
    CloudEnvironment cloud;

    FakeBackend& backend() { return cloud.backend; }
    // GET "/v1/" answers {"user": record} to a bearer the provider issued, 401 otherwise.
    void serveUser(const std::string& recordJSON);
    // A session stored directly, as a previous launch would have left it.
    UserSession storeSession(const UserSession& session);
    std::optional<UserSession> storedSession();

    template <class T> std::expected<T, AccountError> await(const Future<T, AccountError>& f) {
        auto r = f.wait(std::chrono::seconds(30));
        if (!r) return std::unexpected(AccountError(cloud::CloudError::unexpected("test wait timed out")));
        return *r;
    }

private:
    std::mutex recordLock_;
    std::string record_ = "{}";
};

} // namespace velmora::test
