#include "Platform/Keychain.h"

#include <mutex>

#include "Platform/sim/SimulatedKeychain.h"

namespace velmora::platform {
namespace {
std::mutex installLock;
std::shared_ptr<Keychain>& installed() {
    static auto* keychain = new std::shared_ptr<Keychain>; // never destroyed: used by workers during exit
    return *keychain;
}
} // namespace

std::shared_ptr<Keychain> Keychain::shared() {
    std::lock_guard guard(installLock);
    auto& current = installed();
    if (!current) current = std::make_shared<sim::SimulatedKeychain>();
    return current;
}

void Keychain::install(std::shared_ptr<Keychain> keychain) {
    std::lock_guard guard(installLock);
    installed() = std::move(keychain);
}

} // namespace velmora::platform
