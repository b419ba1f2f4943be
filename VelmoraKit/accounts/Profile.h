#pragma once
// The signed-in user as the rest of the system sees it, and the features the
// backend grants them.
//
//   auto current = Profile::current().load()->value();   // null while signed out
//   if (current && current->hasFeatureAccess(Profile::Feature::threads)) ...
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <QUrl>

#include "VelmoraKit/accounts/Session.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {

class Profile {
public:
    // Features the backend may grant.
    enum class Feature { displayPrompt, optOutStream, threads };
    static std::string_view rawValue(Feature feature);
    // Exact, case-sensitive.
    static std::optional<Feature> featureFromRaw(std::string_view raw);

    using Subject = CurrentValueSubject<std::shared_ptr<Profile>>;

private:
    // What a refetch writes, shared with the availability subscription that
    // refetches: a refetch still under way when the profile goes (replaced
    // from inside another subscriber, which cannot wait for it) writes into
    // state that is still there.
    struct Access {
        CurrentValueSubject<std::set<std::string>> granted{std::set<std::string>{}};
        // setAccess sends the whole set: it and a refetch must not interleave.
        std::mutex lock;
    };
    const std::shared_ptr<Access> access_ = std::make_shared<Access>();

public:

    // The signed-in user's profile, null while nobody is signed in. Take the
    // subject under the holder's lock, then read or subscribe:
    //   auto profile = Profile::current().load()->value();
    static Atomic<std::shared_ptr<Subject>>& current();

    // Follows the authentication state from now on (replacing an earlier
    // subscription): signed in builds and publishes the profile, signed out
    // empties the feature-flag cache, then the profile.
    static void subscribeToAuthState();
    // Publishes a profile of `record`; nothing when the record has no id.
    static void setCurrent(const UserProfile& record);

    // Fetches the feature access before returning (blocks: never on the GUI
    // thread) and refetches it whenever the backend becomes available.
    Profile(std::string id, std::string firstName, std::optional<std::string> lastName, std::optional<QUrl> picture,
            std::optional<std::string> email, std::optional<std::string> name, std::optional<std::string> timezone,
            bool dogfoodOptIn);
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    const std::string id;
    const std::string firstName;
    const std::optional<std::string> lastName;
    const std::optional<QUrl> picture;
    const std::optional<std::string> email;
    const std::optional<std::string> name;
    const bool dogfoodOptIn;

    std::optional<std::string> timezone() const;
    // Kept locally; the caller updates the backend's record itself.
    void updateTimezone(const std::string& timezone);

    // The raw names of the granted features.
    CurrentValueSubject<std::set<std::string>>& featureAccess = access_->granted;
    bool hasFeatureAccess(Feature feature) const;
    // Grants or withdraws locally, then on the backend (blocks for the request);
    // a failed request keeps the local change.
    void setAccess(Feature feature, bool enabled);
    // Refetches the granted features (blocks for the request).
    void updateFeatureAccess();

    bool operator==(const Profile& other) const { return id == other.id; }

private:
    static void refetch(Access& access);

    mutable std::mutex timezoneLock_;
    std::optional<std::string> timezone_;
    Cancellable serviceAvailabilitySubscription_;
};

} // namespace velmora
