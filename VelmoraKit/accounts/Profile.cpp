#include "VelmoraKit/accounts/Profile.h"

namespace velmora {

Atomic<std::shared_ptr<Profile::Subject>>& Profile::current() {
    static auto* current =
        new Atomic<std::shared_ptr<Subject>>(std::make_shared<Subject>(std::optional<Profile>{}));
    return *current;
}

} // namespace velmora
