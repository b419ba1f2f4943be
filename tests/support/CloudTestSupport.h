#pragma once
// A backend client pointed at a fake backend, with a scripted signed-in user.
//
//   CloudEnvironment env;                 // "local" stack -> env.backend, selected
//   env.auth->signIn("token-1");
//   auto r = offMain([] { return Cloud::user().callSync(); });
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/cloud/TransferLimits.h"
#include "support/FakeBackend.h"
#include "support/TempDir.h"

namespace velmora::test {

class FakeAuth final : public CloudAuth {
public:
    bool isSignedIn() const override { return signedIn_.load(); }
    void accessToken(std::function<void(Token)> done) override;
    void signOut() override;
    Cancellable observeSignedIn(std::function<void(bool)> changed) override;

    // Publishes the new state (the client reacts synchronously).
    void signIn(std::optional<std::string> token = std::string("token-1"));
    void signOutNow();
    void setToken(std::optional<std::string> token);
    // The token callback never runs (a hung provider).
    void hangTokens(bool hang) { hang_ = hang; }
    void failTokens(std::optional<std::string> failure);
    int signOutRequests() const { return signOutRequests_.load(); }
    bool waitForSignOutRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    mutable std::mutex lock_;
    std::optional<std::string> token_;
    std::optional<std::string> failure_;
    std::atomic<bool> hang_{false};
    std::atomic<bool> signedIn_{false};
    std::atomic<int> signOutRequests_{0};
    CurrentValueSubject<bool> state_{false};
};

class CloudEnvironment {
public:
    // Writes config.yaml whose "local" stack points at the fake backend (plus
    // `extraYaml` at the top level) and selects that stack.
    explicit CloudEnvironment(const std::string& extraYaml = "", bool select = true);
    ~CloudEnvironment();

    FakeBackend backend;
    TempDir resources;
    TempDir appRoot;
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();

    std::string configText;
};

// Installs a table of transfer limits for its scope: small ones let a test
// show a refusal with kilobytes instead of gigabytes.
class ScopedTransferLimits {
public:
    explicit ScopedTransferLimits(cloud::TransferLimits limits) : previous_(cloud::TransferLimits::replace(std::move(limits))) {}
    ~ScopedTransferLimits() { cloud::TransferLimits::replace(std::move(previous_)); }
    ScopedTransferLimits(const ScopedTransferLimits&) = delete;
    ScopedTransferLimits& operator=(const ScopedTransferLimits&) = delete;

private:
    cloud::TransferLimits previous_;
};

// Runs `f` on a thread of its own and returns its result (synchronous calls
// are refused on the main thread).
template <class F> auto offMain(F&& f) {
    return std::async(std::launch::async, std::forward<F>(f)).get();
}

} // namespace velmora::test
