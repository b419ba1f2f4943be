#include "Platform/sim/SimulatedKernelValues.h"

#include <algorithm>
#include <cerrno>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedKernelValues> SimulatedKernelValues::install() {
    auto values = std::make_shared<SimulatedKernelValues>();
    KernelValues::install(values);
    std::weak_ptr<SimulatedKernelValues> weak = values;
    SimulatedDesktop::shared().registerFacility("kernelValues", [weak] {
        if (auto v = weak.lock()) v->reset();
    });
    return values;
}

std::expected<std::vector<std::int8_t>, int> SimulatedKernelValues::data(std::span<const std::int32_t> keys) {
    std::lock_guard guard(lock_);
    for (const auto& [name, v] : variables_) {
        if (!std::equal(v.keys.begin(), v.keys.end(), keys.begin(), keys.end())) continue;
        if (auto* err = std::get_if<int>(&v.value)) return std::unexpected(*err);
        return std::get<std::vector<std::int8_t>>(v.value);
    }
    return std::unexpected(ENOENT);
}

std::expected<std::vector<std::int32_t>, int> SimulatedKernelValues::keys(std::string_view name) {
    std::lock_guard guard(lock_);
    auto it = variables_.find(name);
    if (it == variables_.end()) return std::unexpected(ENOENT);
    return it->second.keys;
}

void SimulatedKernelValues::set(std::string name, std::vector<std::int32_t> keys,
                                std::variant<std::vector<std::int8_t>, int> value) {
    std::lock_guard guard(lock_);
    variables_[std::move(name)] = Variable{std::move(keys), std::move(value)};
}

void SimulatedKernelValues::setText(std::string name, std::vector<std::int32_t> keys, const std::string& text) {
    std::vector<std::int8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    set(std::move(name), std::move(keys), std::move(bytes));
}

void SimulatedKernelValues::reset() {
    std::lock_guard guard(lock_);
    variables_.clear();
}

} // namespace velmora::platform::sim
