#include "Platform/sim/SimulatedKeychain.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedKeychain> SimulatedKeychain::install() {
    auto keychain = std::make_shared<SimulatedKeychain>();
    Keychain::install(keychain);
    std::weak_ptr<SimulatedKeychain> weak = keychain;
    SimulatedDesktop::shared().registerFacility("keychain", [weak] {
        if (auto k = weak.lock()) k->reset();
    });
    return keychain;
}

std::optional<Keychain::Error> SimulatedKeychain::failureLocked(Operation operation) {
    ++counts_[operation];
    auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    return it->second;
}

std::expected<bool, Keychain::Error> SimulatedKeychain::contains(const std::string& service,
                                                                 const std::string& account) {
    std::lock_guard guard(lock_);
    if (auto error = failureLocked(Operation::contains)) return std::unexpected(*error);
    return items_.contains({service, account});
}

std::expected<std::optional<std::string>, Keychain::Error> SimulatedKeychain::readString(const std::string& service,
                                                                                         const std::string& account) {
    std::lock_guard guard(lock_);
    if (auto error = failureLocked(Operation::read)) return std::unexpected(*error);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second.value};
}

std::expected<void, Keychain::Error> SimulatedKeychain::addOrReplace(const std::string& service,
                                                                     const std::string& account,
                                                                     const std::string& value,
                                                                     const ItemAttributes& attributes) {
    std::lock_guard guard(lock_);
    if (auto error = failureLocked(Operation::write)) return std::unexpected(*error);
    items_[{service, account}] = Item{value, attributes};
    return {};
}

std::expected<void, Keychain::Error> SimulatedKeychain::remove(const std::string& service, const std::string& account) {
    std::lock_guard guard(lock_);
    if (auto error = failureLocked(Operation::remove)) return std::unexpected(*error);
    items_.erase({service, account});
    return {};
}

std::optional<SimulatedKeychain::Item> SimulatedKeychain::item(const std::string& service,
                                                               const std::string& account) const {
    std::lock_guard guard(lock_);
    auto it = items_.find({service, account});
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void SimulatedKeychain::setItem(const std::string& service, const std::string& account, Item item) {
    std::lock_guard guard(lock_);
    items_[{service, account}] = std::move(item);
}

void SimulatedKeychain::setFailure(Operation operation, std::optional<Error> error) {
    std::lock_guard guard(lock_);
    if (error) failures_[operation] = *error;
    else failures_.erase(operation);
}

int SimulatedKeychain::count(Operation operation) const {
    std::lock_guard guard(lock_);
    auto it = counts_.find(operation);
    return it == counts_.end() ? 0 : it->second;
}

void SimulatedKeychain::reset() {
    std::lock_guard guard(lock_);
    items_.clear();
    failures_.clear();
    counts_.clear();
}

} // namespace velmora::platform::sim
