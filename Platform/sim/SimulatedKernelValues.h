#pragma once
// Kernel variables held in memory, each with its bytes or an errno to fail with.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "Platform/KernelValues.h"

namespace velmora::platform::sim {

class SimulatedKernelValues final : public KernelValues {
public:
    // Creates one, installs it as `KernelValues::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedKernelValues> install();

    std::expected<std::vector<std::int8_t>, int> data(std::span<const std::int32_t> keys) override;
    std::expected<std::vector<std::int32_t>, int> keys(std::string_view name) override;

    // A variable answering with `bytes`, or failing with an errno value.
    void set(std::string name, std::vector<std::int32_t> keys, std::variant<std::vector<std::int8_t>, int> value);
    void setText(std::string name, std::vector<std::int32_t> keys, const std::string& text);
    void reset();

private:
    struct Variable {
        std::vector<std::int32_t> keys;
        std::variant<std::vector<std::int8_t>, int> value;
    };
    mutable std::mutex lock_;
    std::map<std::string, Variable, std::less<>> variables_;
};

} // namespace velmora::platform::sim
