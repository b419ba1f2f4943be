#pragma once
// The keychain kept by the desktop's secret store (the Secret Service on this
// machine), reached through QtKeychain from a module of its own
// (libVelmoraSecretStore) that is loaded only when the store is asked for:
// a desktop without a session bus never loads QtKeychain. Its jobs run on a
// thread of their own and each call waits for its job.
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Keychain.h"

// The module's one entry: its interface, for the life of the process.
#define VELMORA_SECRET_STORE_ENTRY velmoraSecretStoreModule

namespace velmora::platform {

// An item of the keychain, by its keys.
struct KeychainItemName {
    std::string service;
    std::string account;
    bool operator==(const KeychainItemName&) const = default;
};

class SecretStoreModule {
public:
    virtual ~SecretStoreModule() = default;
    // Null when nobody serves the store. The look-up that tells is of `first`
    // when named, the item the program reads first: what it found answers the
    // keychain's first read of that item, unless the item was written or
    // removed through the keychain before. So does a contains() that found
    // its item for the item's next read.
    virtual std::shared_ptr<Keychain> connect(const std::optional<KeychainItemName>& first) = 0;
};

class SecretServiceKeychain {
public:
    // The store's keychain, null when the desktop has no secret store to talk
    // to (no session bus, nobody serving it): the caller keeps its in-memory
    // keychain then. An error when the module cannot be loaded. `first` is
    // read while connecting, as SecretStoreModule::connect says.
    static std::expected<std::shared_ptr<Keychain>, std::string> connect(const std::optional<KeychainItemName>& first = std::nullopt);

    // Where connect() loads the module from: by default beside the program,
    // else the one the build made. Tests name another.
    static void setLocation(std::optional<std::string> file);
};

} // namespace velmora::platform
