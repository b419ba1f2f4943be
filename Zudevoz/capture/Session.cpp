#include "Zudevoz/capture/Session.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace zudevoz::session {

namespace {
std::atomic<bool> gSignedIn{false};
std::mutex gLock;
std::vector<std::weak_ptr<std::function<void(bool)>>> gObservers;
} // namespace

bool isSignedIn() { return gSignedIn.load(); }

std::shared_ptr<void> observe(std::function<void(bool)> changed) {
    auto holder = std::make_shared<std::function<void(bool)>>(std::move(changed));
    std::lock_guard g(gLock);
    gObservers.push_back(holder);
    return holder;
}

void setSignedInForTesting(bool signedIn) {
    if (gSignedIn.exchange(signedIn) == signedIn) return;
    std::vector<std::shared_ptr<std::function<void(bool)>>> live;
    {
        std::lock_guard g(gLock);
        for (auto& w : gObservers)
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    for (auto& f : live) (*f)(signedIn);
}

} // namespace zudevoz::session
