#pragma once
// The user's keychain: generic-password items keyed by (service, account).
// Items never go to a plain file; the application installs a keychain backed
// by the desktop's secret store, and the in-memory one serves until then.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

class Keychain {
public:
    struct Error {
        std::int32_t code = 0;
        std::string localizedDescription;
        bool operator==(const Error&) const = default;
    };

    enum class Accessibility { whenUnlocked, afterFirstUnlock, always };

    struct ItemAttributes {
        Accessibility accessibility = Accessibility::afterFirstUnlock;
        bool synchronizable = false;
        bool operator==(const ItemAttributes&) const = default;
    };

    virtual ~Keychain() = default;

    // Whether an item exists; an absent item is no error.
    virtual std::expected<bool, Error> contains(const std::string& service, const std::string& account) = 0;
    // The item's data as text; nothing when there is no item.
    virtual std::expected<std::optional<std::string>, Error> readString(const std::string& service,
                                                                        const std::string& account) = 0;
    // Adds the item, or replaces the data and attributes of an existing one.
    virtual std::expected<void, Error> addOrReplace(const std::string& service, const std::string& account,
                                                    const std::string& value, const ItemAttributes& attributes) = 0;
    // Deleting an absent item is no error.
    virtual std::expected<void, Error> remove(const std::string& service, const std::string& account) = 0;

    // The keychain in use: an in-memory one until another is installed.
    static std::shared_ptr<Keychain> shared();
    // Installs another keychain; null goes back to a fresh in-memory one.
    static void install(std::shared_ptr<Keychain> keychain);
};

} // namespace velmora::platform
