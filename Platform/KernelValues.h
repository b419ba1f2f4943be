#pragma once
// Named kernel variables, addressed by a management information base key (a
// list of integers) or by a dotted name such as "kern.boottime". Values come as
// raw bytes: text NUL-terminated, integers and time values in host byte order.
// Failures carry the errno value.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace velmora::platform {

class KernelValues {
public:
    // The most integers a key may have.
    static constexpr std::size_t maxKeyLength = 12;

    virtual ~KernelValues() = default;

    virtual std::expected<std::vector<std::int8_t>, int> data(std::span<const std::int32_t> keys) = 0;
    virtual std::expected<std::vector<std::int32_t>, int> keys(std::string_view name) = 0;

    // The kernel of this machine unless another is installed.
    static std::shared_ptr<KernelValues> shared();
    static void install(std::shared_ptr<KernelValues> values);
};

} // namespace velmora::platform
