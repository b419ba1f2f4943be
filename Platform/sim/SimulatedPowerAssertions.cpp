#include "Platform/sim/SimulatedPowerAssertions.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedPowerAssertions> SimulatedPowerAssertions::install() {
    auto assertions = std::make_shared<SimulatedPowerAssertions>();
    PowerAssertions::install(assertions);
    std::weak_ptr<SimulatedPowerAssertions> weak = assertions;
    SimulatedDesktop::shared().registerFacility("PowerAssertions", [weak] {
        if (auto a = weak.lock()) a->reset();
    });
    return assertions;
}

std::uint32_t SimulatedPowerAssertions::create(const std::string& type, std::uint32_t level, const std::string& name) {
    std::lock_guard guard(lock_);
    if (failing_) return 0;
    const auto id = next_++;
    held_.push_back({id, type, level, name});
    ++created_;
    return id;
}

void SimulatedPowerAssertions::release(std::uint32_t identifier) {
    std::lock_guard guard(lock_);
    std::erase_if(held_, [&](const auto& a) { return a.identifier == identifier; });
}

std::vector<SimulatedPowerAssertions::Assertion> SimulatedPowerAssertions::held() const {
    std::lock_guard guard(lock_);
    return held_;
}

int SimulatedPowerAssertions::createdCount() const {
    std::lock_guard guard(lock_);
    return created_;
}

void SimulatedPowerAssertions::setFailing(bool failing) {
    std::lock_guard guard(lock_);
    failing_ = failing;
}

void SimulatedPowerAssertions::reset() {
    std::lock_guard guard(lock_);
    held_.clear();
    created_ = 0;
    failing_ = false;
}

} // namespace velmora::platform::sim
