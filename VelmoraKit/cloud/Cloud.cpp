#include "VelmoraKit/cloud/Cloud.h"

#include <QCoreApplication>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringFormat.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/System.h"

namespace velmora {

namespace cloud_impl {
namespace {

constexpr FileId logFile{"VelmoraKit/Cloud"};
constexpr FileId requestLogFile{"VelmoraKit/BaseRequest"};

// Nobody is signed in until the accounts code installs its seam.
class SignedOut final : public CloudAuth {
public:
    bool isSignedIn() const override { return false; }
    void accessToken(std::function<void(Token)> done) override { done(std::optional<std::string>()); }
    void signOut() override {}
    Cancellable observeSignedIn(std::function<void(bool)> changed) override {
        changed(false);
        return {};
    }
};

std::string boolText(bool b) { return b ? "true" : "false"; }

std::shared_ptr<CurrentValueSubject<bool>> subjectOf(Atomic<std::shared_ptr<CurrentValueSubject<bool>>>& holder) {
    return holder.load();
}

// Sign-outs after a 401 start here, never on the thread that classified the answer.
DispatchQueue& signOutQueue() {
    static DispatchQueue queue("Cloud.signOut");
    return queue;
}

} // namespace
} // namespace cloud_impl

namespace cloud_impl {
namespace {
Cloud* liveCloud = nullptr;
}
} // namespace cloud_impl

Cloud& Cloud::shared() {
    // Never destroyed: transfers and probes may still run while the process ends.
    static Cloud* instance = [] {
        auto* c = new Cloud;
        cloud_impl::liveCloud = c;
        // While the application ends, a probe or hello that is running finishes
        // (the network has failed it by then) before the globals it uses go.
        cloud::Network::shared().addShutdownHook([] {
            cloud_impl::liveCloud->stopping_ = true;
            cloud_impl::liveCloud->monitorQueue_.sync([] {});
        });
        return c;
    }();
    return *instance;
}

Cloud::Cloud() : monitorQueue_("Cloud.monitor") {
    serverRetryInterval_ = Config::number(Config::lookup("server_retry_interval")).value_or(10.0);
    availableMirror_ = cloud_impl::subjectOf(serviceAvailable)->sink([](const bool& v) { availableFlag_.store(v, std::memory_order_release); });
    setAuth(std::make_shared<cloud_impl::SignedOut>());
}

std::optional<std::string> Cloud::activeStack() const {
    std::lock_guard guard(lock_);
    return activeStack_;
}

std::map<std::string, Cloud::QuarnelStackConfig> Cloud::apis() const {
    std::lock_guard guard(lock_);
    return apis_;
}

std::optional<std::string> Cloud::api() const {
    std::lock_guard guard(lock_);
    if (!activeStack_) return std::nullopt;
    auto it = apis_.find(*activeStack_);
    if (it == apis_.end()) return std::nullopt;
    return it->second.api;
}

std::optional<std::string> Cloud::approot() const {
    {
        std::lock_guard guard(lock_);
        if (activeStack_) {
            auto it = apis_.find(*activeStack_);
            if (it == apis_.end()) return std::nullopt;
            return it->second.approot;
        }
    }
    // Directories may be needed before launch selects the stack.
    const auto stacks = Config::lookup("stacks");
    const std::string name = stacks["default"].text().value_or("local");
    const auto stack = stacks[name];
    if (!stack.isMapping()) return std::nullopt;
    if (auto root = stack["approot"].text()) return root;
    return name;
}

std::optional<Cloud::Auth0Config> Cloud::auth0() const {
    std::lock_guard guard(lock_);
    if (!activeStack_) return std::nullopt;
    auto it = apis_.find(*activeStack_);
    if (it == apis_.end()) return std::nullopt;
    return it->second.auth0;
}

void Cloud::setAuth(std::shared_ptr<CloudAuth> auth) {
    {
        std::lock_guard guard(lock_);
        auth_ = auth;
    }
    authStateSubscriber_ = auth->observeSignedIn([this](bool signedIn) { authStateChanged(signedIn); });
}

std::shared_ptr<CloudAuth> Cloud::auth() const {
    std::lock_guard guard(lock_);
    return auth_;
}

bool Cloud::loadConfiguration() {
    const YamlNode stacks = Config::lookup("stacks");
    const YamlNode sharedAuth0 = stacks["auth0"];
    if (!stacks.isMapping()) {
        Log::logText(Log::Level::ERROR, "config missing stacks", cloud_impl::logFile);
        return false;
    }
    for (const std::string& key : stacks.keys()) {
        if (key == "auth0" || key == "default") continue;
        const YamlNode stack = stacks[key];
        auto fail = [&](const char* format) {
            Log::logText(Log::Level::ERROR, stringFormat(format, key), cloud_impl::logFile);
            return false;
        };
        const auto api = stack["api"].text();
        if (!api) return fail("stack %@ missing api");
        const std::string approot = stack["approot"].text().value_or(key);
        YamlNode auth0 = stack["auth0"];
        if (!auth0.isMapping()) {
            if (!sharedAuth0.isMapping()) return fail("stack %@ missing auth0");
            auth0 = sharedAuth0;
        }
        const auto clientId = auth0["client_id"].text();
        if (!clientId) return fail("stack %@ missing auth0/client_id");
        const auto successUrl = auth0["success_url"].text();
        if (!successUrl) return fail("stack %@ missing auth0/success_url stack");
        const auto auth0Api = auth0["api"].text();
        if (!auth0Api) return fail("stack %@ missing auth0/api");
        const auto domain = auth0["domain"].text();
        if (!domain) return fail("stack %@ missing auth0/domain");
        std::lock_guard guard(lock_);
        apis_[key] = QuarnelStackConfig{*api, approot, Auth0Config{*clientId, *domain, *auth0Api, *successUrl}};
    }
    Log::info("configuration loaded", cloud_impl::logFile);
    return true;
}

bool Cloud::configure(std::optional<std::string> stack) {
    cloud_impl::subjectOf(serviceAvailable)->send(false);
    if (!loadConfiguration()) {
        Log::error("loadConfiguration", [&] {
            return "failed to set stack " + stack.value_or("nil") + ": couldn't load configuration";
        }, cloud_impl::logFile);
        return false;
    }
    const std::string key = stack ? *stack : Config::lookup("stacks")["default"].text().value_or("local");
    std::unique_lock guard(lock_);
    if (!apis_.contains(key)) {
        guard.unlock();
        Log::error("stack", [&] { return "failed to set stack: " + key + " not present in config"; }, cloud_impl::logFile);
        return false;
    }
    const bool changed = activeStack_ && *activeStack_ != key;
    activeStack_ = key;
    auto auth = auth_;
    guard.unlock();
    Log::info([&] { return stringFormat("configured for stack %@", key); }, cloud_impl::logFile);
    // The session belongs to the stack it was made on; its token must not
    // travel to another stack's backend.
    if (changed && auth->isSignedIn()) auth->signOut();
    return true;
}

void Cloud::start() {
    serviceAvailabilitySubscription_ = cloud_impl::subjectOf(serviceAvailable)->sink([this](const bool& available) {
        monitorQueue_.async([this, available] {
            Log::info([&] { return stringFormat("service availability: %@ -> %@", cloud_impl::boolText(!available), cloud_impl::boolText(available)); },
                      cloud_impl::logFile);
            if (!available) scheduleServiceAvailabilityMonitor(false);
        });
    });
    scheduleServiceAvailabilityMonitor(true);
}

void Cloud::scheduleServiceAvailabilityMonitor(bool withoutDelay) {
    // Each schedule supersedes the chain before it, so start(), stack changes
    // and repeated "false" values never multiply the probes.
    const std::uint64_t generation = ++monitorGeneration_;
    monitorQueue_.asyncAfter(withoutDelay ? 0.0 : serverRetryInterval_, [this, generation] {
        if (generation != monitorGeneration_.load() || stopping_) return;
        checkServiceAvailability();
        if (!cloud_impl::subjectOf(serviceAvailable)->value() && generation == monitorGeneration_.load()) {
            scheduleServiceAvailabilityMonitor(false);
        }
    });
}

void Cloud::checkServiceAvailability() {
    if (!auth()->isSignedIn()) return;
    if (cloud_impl::subjectOf(serviceAvailable)->value()) return;
    auto answer = Request(Service::root, Method::GET, Endpoints::ping).skipResponseParsing().inBackground().callSync();
    // Any HTTP answer counts; a transport failure leaves the flag false.
    if (answer) {
        Log::info("ping successful", cloud_impl::logFile);
        markServiceAvailable();
    }
}

void Cloud::markServiceAvailable() {
    cloud_impl::subjectOf(serviceAvailable)->send(true);
    cloud_impl::subjectOf(serviceInitialized)->send(true);
}

void Cloud::markServiceGone() {
    if (!cloud_impl::subjectOf(serviceAvailable)->value()) return;
    Log::warn(std::nullopt, "service GONE", cloud_impl::logFile);
    cloud_impl::subjectOf(serviceAvailable)->send(false);
}

void Cloud::authStateChanged(bool signedIn) {
    this->signedIn.send(signedIn);
    if (!signedIn) {
        // Blobs fetched for one account are never handed to the next.
        if (hadSession_.exchange(false)) cloud_impl::signOutQueue().async([] { cloud::DownloadRequest::emptyCache(); });
        markServiceGone();
        return;
    }
    hadSession_ = true;
    markServiceAvailable();
    // The hello blocks until answered, so it never runs on the publishing thread.
    monitorQueue_.async([this] {
        if (stopping_) return;
        auto hello = sayHello();
        if (!hello) {
            Log::error("sayHelloFailed", [&] { return "Failed to send hello command " + hello.error().description(); },
                       cloud_impl::logFile);
            // No answer at all: the backend is gone, and the probe takes over.
            if (hello.error().gotNoResponse()) markServiceGone();
        }
    });
}

Cloud::Result Cloud::sayHello() {
    JSON::Dictionary platform;
    for (const auto& [k, v] : System::fullProfile()) platform[k] = JSON(v);
    JSON body = JSON::makeDictionary({
        {"device", JSON(System::deviceId())},
        {"platform", JSON(platform)},
        {"client", JSON(System::clientVersion())},
    });
    return Request(Service::user, Method::POST, Endpoints::hello, body).inBackground().callSync();
}

std::expected<void, Cloud::RegisterError> Cloud::registerUser(std::optional<std::string> identity, const std::string& firstName,
                                                              std::optional<std::string> lastName, const std::string& device,
                                                              std::optional<std::string> idToken) {
    if (!identity) {
        Log::logText(Log::Level::ERROR, "registerUser: userId is null - user needs to authenticate first", cloud_impl::logFile);
        return std::unexpected(RegisterError(VelmoraError::unexpectedNil()));
    }
    JSON body = JSON::makeDictionary({
        {"identity", JSON(*identity)},
        {"first_name", JSON(firstName)},
        {"last_name", lastName ? JSON(*lastName) : JSON()},
        {"device", JSON(device)},
        {"id_token", idToken ? JSON(*idToken) : JSON()},
    });
    auto answer = Request(Service::user, Method::POST, Endpoints::register_, body).callSync();
    if (!answer) return std::unexpected(RegisterError(answer.error()));
    return {};
}

Cloud::Result Cloud::uploadTelemetryEvents(const std::vector<JSON>& events) {
    if (!isServiceAvailable()) return std::unexpected(CloudError::serviceGone());
    JSON body = JSON::makeDictionary({{"events", JSON(JSON::Array(events))}});
    return Request(Service::user, Method::POST, Endpoints::telemetry, body).inBackground().callSync();
}

std::optional<int> Cloud::statusCode(std::optional<int> status) {
    if (!status) {
        Cloud::shared().markServiceGone();
        Log::warn("http_none", "", cloud_impl::requestLogFile);
        return std::nullopt;
    }
    if (*status == 422) Log::warn(std::nullopt, "Received 422 from server", cloud_impl::requestLogFile);
    if (*status == 401) {
        Log::warn(std::nullopt, "server said we were unauthorized; wiping credentials and re-initiating login",
                  cloud_impl::requestLogFile);
        auto auth = Cloud::shared().auth();
        cloud_impl::signOutQueue().async([auth] { auth->signOut(); });
    }
    return status;
}

std::expected<QByteArray, cloud::CloudError> Cloud::taskResult(const cloud::TransferResult& result) {
    const auto status = statusCode(result.status);
    if (!status) return std::unexpected(CloudError::serviceGone());
    if (*status < 200 || *status > 299) return std::unexpected(CloudError::httpError(*status));
    if (result.error) return std::unexpected(CloudError::wrapped(*result.error));
    if (result.hasData) return result.data;
    return std::unexpected(CloudError::dataNil());
}

} // namespace velmora
