#include "support/CloudTestSupport.h"

#include <thread>

#include "Platform/Bundle.h"
#include "VelmoraKit/cloud/UploadRequest.h"
#include "VelmoraKit/system/Config.h"

namespace velmora::test {

void FakeAuth::accessToken(std::function<void(Token)> done) {
    if (hang_) return;
    std::optional<std::string> token, failure;
    {
        std::lock_guard guard(lock_);
        token = token_;
        failure = failure_;
    }
    // Like the real provider, answer from another thread.
    std::thread([done, token, failure] {
        if (failure) {
            done(std::unexpected(*failure));
        } else {
            done(token);
        }
    }).detach();
}

void FakeAuth::signOut() {
    ++signOutRequests_;
    signOutNow();
}

Cancellable FakeAuth::observeSignedIn(std::function<void(bool)> changed) {
    return state_.sink([changed](const bool& v) { changed(v); });
}

void FakeAuth::signIn(std::optional<std::string> token) {
    setToken(std::move(token));
    signedIn_ = true;
    state_.send(true);
}

void FakeAuth::signOutNow() {
    setToken(std::nullopt);
    signedIn_ = false;
    state_.send(false);
}

void FakeAuth::setToken(std::optional<std::string> token) {
    std::lock_guard guard(lock_);
    token_ = std::move(token);
}

void FakeAuth::failTokens(std::optional<std::string> failure) {
    std::lock_guard guard(lock_);
    failure_ = std::move(failure);
}

bool FakeAuth::waitForSignOutRequests(int count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (signOutRequests_.load() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

CloudEnvironment::CloudEnvironment(const std::string& extraYaml, bool select) {
    configText = "stacks:\n"
                 "  auth0:\n"
                 "    client_id: cid\n"
                 "    success_url: http://127.0.0.1/done\n"
                 "    api: https://idp.example/api\n"
                 "    domain: idp.example\n"
                 "  local:\n"
                 "    api: " +
                 backend.baseUrl().toStdString() + "\n    approot: " + appRoot.path().string() + "\n" + extraYaml;
    resources.write("config.yaml", configText);
    platform::Bundle::setResourcesDirectory(resources.path());
    Config::resetForTesting();
    cloud::DownloadRequest::setCacheDirectoryForTesting(QString::fromStdString((appRoot.path() / "cache").string()));
    Cloud::shared().setAuth(auth);
    if (select) Cloud::shared().configure("local");
}

CloudEnvironment::~CloudEnvironment() {
    platform::Bundle::setResourcesDirectory(std::nullopt);
    Config::resetForTesting();
}

} // namespace velmora::test
