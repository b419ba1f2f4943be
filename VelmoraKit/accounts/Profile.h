#pragma once
// The signed-in user's profile.
#include <memory>
#include <optional>
#include <string>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {

struct Profile {
    std::optional<std::string> email;
    bool operator==(const Profile&) const = default;

    using Subject = CurrentValueSubject<std::optional<Profile>>;

    // The profile of the signed-in user, nothing while nobody is signed in.
    // Take the subject under the lock, then read its value:
    //   auto subject = Profile::current().load();
    //   auto email = subject->value() ? subject->value()->email : std::nullopt;
    static Atomic<std::shared_ptr<Subject>>& current();
};

} // namespace velmora
