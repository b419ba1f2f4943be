#include "Platform/SecretServiceKeychain.h"

#include "Platform/Module.h"

#define VELMORA_SECRET_STORE_STRINGIFY_(x) #x
#define VELMORA_SECRET_STORE_STRINGIFY(x) VELMORA_SECRET_STORE_STRINGIFY_(x)

namespace velmora::platform {

namespace secret_store {
namespace {

Module<SecretStoreModule>& store() {
    // The keychain may be used while the statics are destroyed; so is this.
    static auto* m = new Module<SecretStoreModule>({"the secret store module", VELMORA_SECRET_STORE_MODULE_NAME,
                                                    VELMORA_SECRET_STORE_MODULE_FILE,
                                                    VELMORA_SECRET_STORE_STRINGIFY(VELMORA_SECRET_STORE_ENTRY), "gave no keychain"});
    return *m;
}

} // namespace
} // namespace secret_store

std::expected<std::shared_ptr<Keychain>, std::string> SecretServiceKeychain::connect(const std::optional<KeychainItemName>& first) {
    auto module = secret_store::store().shared();
    if (!module) return std::unexpected(module.error());
    return (*module)->connect(first);
}

void SecretServiceKeychain::setLocation(std::optional<std::string> file) { secret_store::store().setLocation(std::move(file)); }

} // namespace velmora::platform
