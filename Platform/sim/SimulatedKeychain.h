#pragma once
// An in-memory keychain for the simulated desktop, with injectable failures
// and a count of the operations it served.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/Keychain.h"

namespace velmora::platform::sim {

class SimulatedKeychain final : public Keychain {
public:
    enum class Operation { contains, read, write, remove };

    struct Item {
        std::string value;
        ItemAttributes attributes;
    };

    // Creates one, installs it as `Keychain::shared()` and registers it with
    // the simulated desktop.
    static std::shared_ptr<SimulatedKeychain> install();

    std::expected<bool, Error> contains(const std::string& service, const std::string& account) override;
    std::expected<std::optional<std::string>, Error> readString(const std::string& service,
                                                                const std::string& account) override;
    std::expected<void, Error> addOrReplace(const std::string& service, const std::string& account,
                                            const std::string& value, const ItemAttributes& attributes) override;
    std::expected<void, Error> remove(const std::string& service, const std::string& account) override;

    // Test driving.
    std::optional<Item> item(const std::string& service, const std::string& account) const;
    void setItem(const std::string& service, const std::string& account, Item item);
    // Every later call of the operation fails with `error` until cleared with nothing.
    void setFailure(Operation operation, std::optional<Error> error);
    // How many calls of the operation were made, failed ones included.
    int count(Operation operation) const;
    void reset();

private:
    std::optional<Error> failureLocked(Operation operation);
    using Key = std::pair<std::string, std::string>;
    mutable std::mutex lock_;
    std::map<Key, Item> items_;
    std::map<Operation, Error> failures_;
    std::map<Operation, int> counts_;
};

} // namespace velmora::platform::sim
