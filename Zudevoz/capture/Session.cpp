#include "Zudevoz/capture/Session.h"

#include "VelmoraKit/accounts/AuthRepository.h"

namespace zudevoz::session {

bool isSignedIn() { return velmora::AuthRepository::shared().authState.value().isSignedIn(); }

std::shared_ptr<void> observe(std::function<void(bool)> changed) {
    // The current value arrives first; only changes are passed on.
    struct State {
        std::optional<bool> last;
        std::function<void(bool)> changed;
        velmora::Cancellable token;
    };
    auto state = std::make_shared<State>();
    state->changed = std::move(changed);
    std::weak_ptr<State> weak = state;
    state->token = velmora::AuthRepository::shared().authState.sink([weak](const velmora::AuthState& s) {
        auto st = weak.lock();
        if (!st) return;
        const bool in = s.isSignedIn();
        const bool first = !st->last;
        const bool changedNow = st->last && *st->last != in;
        st->last = in;
        if (!first && changedNow) st->changed(in);
    });
    return state;
}

void setSignedInForTesting(bool signedIn) {
    velmora::AuthRepository::shared().authState.send(signedIn ? velmora::AuthState::signedIn()
                                                              : velmora::AuthState::notSignedIn());
}

} // namespace zudevoz::session
