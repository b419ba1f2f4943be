#pragma once
// Whether a user is signed in, and notice of every change, for the capture
// state that belongs to the signed-in user.
#include <functional>
#include <memory>

namespace zudevoz::session {

bool isSignedIn();
// Calls `changed(signedIn)` after each change of the signed-in state, on the
// thread that changed it. The observation lasts as long as the returned token.
std::shared_ptr<void> observe(std::function<void(bool)> changed);

// Tests without an authentication repository drive the state here.
void setSignedInForTesting(bool signedIn);

} // namespace zudevoz::session
