#include "Platform/Keychain.h"

#include <mutex>

#include "Platform/sim/SimulatedKeychain.h"

namespace velmora::platform {
namespace keychain_impl {
namespace {
std::mutex installLock;
std::shared_ptr<Keychain>& installed() {
    static auto* keychain = new std::shared_ptr<Keychain>; // never destroyed: used by workers during exit
    return *keychain;
}
} // namespace
} // namespace keychain_impl

std::shared_ptr<Keychain> Keychain::shared() {
    std::lock_guard guard(keychain_impl::installLock);
    auto& current = keychain_impl::installed();
    if (!current) current = std::make_shared<sim::SimulatedKeychain>();
    return current;
}

void Keychain::install(std::shared_ptr<Keychain> keychain) {
    std::lock_guard guard(keychain_impl::installLock);
    keychain_impl::installed() = std::move(keychain);
}

} // namespace velmora::platform
