#include "support/AccountsEnvironment.h"

namespace velmora::test {

namespace {
std::string extraYaml(const FakeIdentityProvider& idp) {
    return idp.auth0Yaml(4) + "accounts:\n  staff_email_domain: " + AccountsEnvironment::staffDomain + "\n";
}
} // namespace

AccountsEnvironment::AccountsEnvironment() : cloud(extraYaml(idp)) {
    backend().on("POST", "/v1/register", FakeBackend::Reply::json(200, "{}"));
    backend().on("POST", "/v1/telemetry/hello", FakeBackend::Reply::json(200, "{}"));
    backend().on("GET", "/v1/", [this](const FakeBackend::Request& request) {
        const QByteArray auth = request.header("Authorization");
        if (!auth.startsWith("Bearer ") || !idp.isValidAccessToken(auth.mid(7).toStdString())) {
            return FakeBackend::Reply::json(401, R"({"error":"unauthorized"})");
        }
        std::lock_guard guard(recordLock_);
        return FakeBackend::Reply::json(200, QByteArray::fromStdString("{\"user\": " + record_ + "}"));
    });
}

void AccountsEnvironment::serveUser(const std::string& recordJSON) {
    std::lock_guard guard(recordLock_);
    record_ = recordJSON;
}

UserSession AccountsEnvironment::storeSession(const UserSession& session) {
    KeychainUserSessionDataStore store;
    return await(store.save(session)).value();
}

std::optional<UserSession> AccountsEnvironment::storedSession() {
    KeychainUserSessionDataStore store;
    return await(store.read()).value();
}

} // namespace velmora::test
