#include "VelmoraKit/accounts/Profile.h"

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora {

namespace profile_impl {
namespace {

constexpr FileId logFile{"VelmoraKit/Profile"};

Atomic<Cancellable>& authStateSubscription() {
    static auto* slot = new Atomic<Cancellable>();
    return *slot;
}

// Availability reports may come from the network thread, where a blocking
// request is refused; the refetch runs here instead.
DispatchQueue& refreshQueue() {
    static auto* queue = new DispatchQueue("Profile.featureAccess");
    return *queue;
}

std::string listed(const std::set<std::string>& names) {
    std::string out = "[";
    for (const auto& n : names) {
        if (out.size() > 1) out += ", ";
        out += "\"" + n + "\"";
    }
    return out + "]";
}

} // namespace
} // namespace profile_impl

std::string_view Profile::rawValue(Feature feature) {
    switch (feature) {
    case Feature::displayPrompt: return "display_prompt";
    case Feature::optOutStream: return "opt_out_stream";
    case Feature::threads: return "threads";
    }
    return "";
}

std::optional<Profile::Feature> Profile::featureFromRaw(std::string_view raw) {
    for (Feature f : {Feature::displayPrompt, Feature::optOutStream, Feature::threads}) {
        if (rawValue(f) == raw) return f;
    }
    return std::nullopt;
}

Atomic<std::shared_ptr<Profile::Subject>>& Profile::current() {
    static auto* current = new Atomic<std::shared_ptr<Subject>>(std::make_shared<Subject>(std::shared_ptr<Profile>()));
    return *current;
}

void Profile::subscribeToAuthState() {
    Cancellable subscription = AuthRepository::shared().authState.sink([](const AuthState& state) {
        if (const auto* signedIn = state.signedInState()) {
            setCurrent(signedIn->profile);
        } else {
            Gatekeeper::reset();
            current().load()->send(nullptr);
        }
    });
    profile_impl::authStateSubscription().mutate([&](Cancellable& slot) { slot = std::move(subscription); });
}

void Profile::setCurrent(const UserProfile& record) {
    if (!record.id) return;
    const std::string first = record.firstName.value_or("");
    const std::string last = record.lastName.value_or("");
    std::string display;
    if (record.name && !record.name->empty()) {
        display = *record.name;
    } else if (const std::string joined = first + " " + last; QString::fromStdString(joined).size() >= 2) {
        display = joined;
    }
    if (display.empty()) Log::error("missingUserName", "the user is missing a valid name", profile_impl::logFile);
    // The address stays out of analytics: the id and name identify the user there.
    Telemetry::setIdentity(*record.id, display, std::nullopt);
    auto profile = std::make_shared<Profile>(*record.id, first, last, record.picture, record.primaryEmail, display,
                                             record.timezone, record.dogfoodOptIn.value_or(false));
    current().load()->send(profile);
}

Profile::Profile(std::string id, std::string firstName, std::optional<std::string> lastName, std::optional<QUrl> picture,
                 std::optional<std::string> email, std::optional<std::string> name, std::optional<std::string> timezone,
                 bool dogfoodOptIn)
    : id(std::move(id)), firstName(std::move(firstName)), lastName(std::move(lastName)), picture(std::move(picture)),
      email(std::move(email)), name(std::move(name)), dogfoodOptIn(dogfoodOptIn), timezone_(std::move(timezone)) {
    updateFeatureAccess();
    auto available = Cloud::shared().serviceAvailable.load();
    // The subscription owns what it writes into: the profile may go while a
    // refetch runs (cancelling from inside another subscriber does not wait).
    serviceAvailabilitySubscription_ = available->sink(profile_impl::refreshQueue(), [access = access_](const bool& isAvailable) {
        if (!isAvailable) return;
        Log::debug("refreshing feature access on network access", profile_impl::logFile);
        refetch(*access);
    });
}

std::optional<std::string> Profile::timezone() const {
    std::lock_guard guard(timezoneLock_);
    return timezone_;
}

void Profile::updateTimezone(const std::string& timezone) {
    std::lock_guard guard(timezoneLock_);
    timezone_ = timezone;
}

bool Profile::hasFeatureAccess(Feature feature) const {
    return featureAccess.value().count(std::string(rawValue(feature))) > 0;
}

void Profile::updateFeatureAccess() { refetch(*access_); }

void Profile::refetch(Access& access) {
    std::lock_guard guard(access.lock);
    auto answer = Cloud::getFeatureAccess().callSync();
    if (!answer) {
        Log::warn("failGetFeatureAccess", [&] { return "failed to get feature access for user " + answer.error().description(); },
                  profile_impl::logFile);
        return;
    }
    std::set<std::string> names;
    if (auto list = (*answer)["feature_access"].array()) {
        for (const auto& element : *list) {
            if (auto text = element.string()) names.insert(*text);
        }
    }
    access.granted.send(names);
    Log::info([&] { return "user feature access: " + profile_impl::listed(names); }, profile_impl::logFile);
}

void Profile::setAccess(Feature feature, bool enabled) {
    std::lock_guard guard(access_->lock);
    const std::string raw(rawValue(feature));
    std::set<std::string> names = featureAccess.value();
    if ((names.count(raw) > 0) == enabled) return;
    if (enabled) {
        names.insert(raw);
    } else {
        names.erase(raw);
    }
    featureAccess.send(names);
    JSON::Array list;
    for (const auto& n : names) list.emplace_back(n);
    auto answer = Cloud::patchUser(id, JSON::makeDictionary({{"feature_access", JSON(std::move(list))}})).callSync();
    if (!answer) {
        Log::error("failPatchUserFeatureAccess",
                   [&] { return "failed to patch user feature access - " + answer.error().description(); }, profile_impl::logFile);
        return;
    }
    Log::debug([&] { return "updated user feature access for " + raw + " to " + (enabled ? "true" : "false"); }, profile_impl::logFile);
}

} // namespace velmora
