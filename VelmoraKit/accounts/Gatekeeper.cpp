#include "VelmoraKit/accounts/Gatekeeper.h"

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/system/Config.h"

namespace velmora {

namespace {

std::optional<std::string> accountsSetting(const char* key) {
    auto value = Config::lookup("accounts")[key].text();
    if (!value || value->empty()) return std::nullopt;
    return value;
}

} // namespace

std::string_view Gatekeeper::name(Feature feature) {
    switch (feature) {
    case Feature::internal_settings: return "internal_settings";
    case Feature::dor_inspector: return "dor_inspector";
    case Feature::debug_accessibility: return "debug_accessibility";
    case Feature::beta_software: return "beta_software";
    case Feature::toggle_auto_update: return "toggle_auto_update";
    }
    return "";
}

bool Gatekeeper::Condition::allow(const Profile& profile) const {
    switch (kind) {
    case Kind::any:
        for (const auto& c : conditions) {
            if (c.allow(profile)) return true;
        }
        return false;
    case Kind::employee: {
        auto domain = staffEmailDomain();
        return profile.email && domain && emailHasDomain(*profile.email, *domain);
    }
    case Kind::listed_user: {
        auto listed = accountsSetting("listed_user");
        return profile.email && listed && *profile.email == *listed;
    }
    case Kind::partner_domain: {
        auto domain = accountsSetting("partner_email_domain");
        return profile.email && domain && emailHasDomain(*profile.email, *domain);
    }
    case Kind::dogfood_opt_in: return profile.dogfoodOptIn;
    case Kind::debug_build: return false;
    case Kind::everyone: return true;
    case Kind::none: return false;
    }
    return false;
}

const std::vector<Gatekeeper::Group>& Gatekeeper::groups(Feature) {
    static const std::vector<Group> staffOnly{Group{Condition::of(Condition::Kind::employee), 1.0}};
    return staffOnly;
}

std::uint64_t Gatekeeper::consistentHash(std::string_view text) {
    std::uint64_t h = 5381;
    for (unsigned char byte : text) h = (h & 0x00FFFFFFFFFFFFFFull) * 127 + byte;
    return h;
}

bool Gatekeeper::isEnabled(const std::vector<Group>& table, std::string_view featureName, const Profile& profile) {
    for (const auto& group : table) {
        if (!group.condition.allow(profile)) continue;
        const std::uint64_t sum = consistentHash(profile.id) + consistentHash(featureName);
        const double bucket = static_cast<double>(sum % 100000) / 100000.0;
        return bucket <= group.pass_rate;
    }
    return false;
}

bool Gatekeeper::isEnabled(Feature feature, const Profile& profile) { return isEnabled(groups(feature), name(feature), profile); }

Atomic<std::shared_ptr<Gatekeeper>>& Gatekeeper::shared() {
    static auto* holder = new Atomic<std::shared_ptr<Gatekeeper>>(std::make_shared<Gatekeeper>());
    return *holder;
}

bool Gatekeeper::isEnabled(Feature feature) { return shared().load()->check(feature); }

void Gatekeeper::reset() {
    auto gatekeeper = shared().load();
    std::lock_guard guard(gatekeeper->cacheLock_);
    gatekeeper->cache_.clear();
}

bool Gatekeeper::check(Feature feature) {
    {
        std::lock_guard guard(cacheLock_);
        if (auto it = cache_.find(feature); it != cache_.end()) return it->second;
    }
    const auto profile = Profile::current().load()->value();
    if (!profile) return false;
    std::lock_guard guard(cacheLock_);
    const bool answer = isEnabled(feature, *profile);
    cache_[feature] = answer;
    return answer;
}

} // namespace velmora
