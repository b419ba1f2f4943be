#pragma once
// Per-user switches of internal features, decided in the client: each feature
// has a rollout table of groups (a condition on the profile and the share of
// admitted users), and a stable hash of the user id and feature name decides
// who falls inside the share, the same on every launch and machine. Answers
// are cached per feature until sign-out.
//
//   if (Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings)) showInternalSettings();
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/Atomic.h"

namespace velmora {

class Profile;

class Gatekeeper {
public:
    enum class Feature { internal_settings, dor_inspector, debug_accessibility, beta_software, toggle_auto_update };
    // The case name, which is hashed.
    static std::string_view name(Feature feature);

    struct Condition {
        enum class Kind { any, employee, listed_user, partner_domain, dogfood_opt_in, debug_build, everyone, none };
        Kind kind = Kind::none;
        std::vector<Condition> conditions; // for `any`, tried in order

        static Condition any(std::vector<Condition> list) { return {Kind::any, std::move(list)}; }
        static Condition of(Kind kind) { return {kind, {}}; }

        // `employee` and `partner_domain` compare the address's domain (after
        // its last "@") exactly, ignoring case; `listed_user` the whole address.
        bool allow(const Profile& profile) const;
    };

    struct Group {
        Condition condition;
        double pass_rate = 0;
    };

    static const std::vector<Group>& groups(Feature feature);
    // The uncached decision for one profile: the first admitting group's share.
    static bool isEnabled(Feature feature, const Profile& profile);
    static bool isEnabled(const std::vector<Group>& groups, std::string_view featureName, const Profile& profile);

    // The answer for the current profile; false (and nothing cached) while signed out.
    static bool isEnabled(Feature feature);
    // Forgets every answer; called when the user signs out.
    static void reset();

    // h = 5381; h = (h & 0x00FFFFFFFFFFFFFF) * 127 + byte, over the UTF-8 bytes.
    static std::uint64_t consistentHash(std::string_view text);

    static Atomic<std::shared_ptr<Gatekeeper>>& shared();
    bool check(Feature feature);

private:
    std::mutex cacheLock_;
    std::map<Feature, bool> cache_;
};

} // namespace velmora
