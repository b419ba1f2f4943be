#pragma once
// Benchmarks of accessibility walks: the simulated tree behind a facility
// that also counts the distinct elements whose attributes were read.
#include <memory>
#include <mutex>
#include <unordered_set>

#include "Platform/sim/SimulatedAccessibility.h"

namespace bench {

using velmora::platform::AccessibilityElement;
using velmora::platform::AXValue;
using velmora::platform::sim::SimulatedAccessibility;

// Counts the distinct elements whose attributes were read, in front of the simulated tree.
class VisitCounting final : public velmora::platform::Accessibility {
public:
    explicit VisitCounting(std::shared_ptr<SimulatedAccessibility> sim) : sim_(std::move(sim)) {}
    std::size_t visited() {
        std::lock_guard g(lock_);
        return seen_.size();
    }
    void clear() {
        std::lock_guard g(lock_);
        seen_.clear();
    }
    std::optional<AccessibilityElement> applicationElement(std::int32_t p) override { return sim_->applicationElement(p); }
    std::expected<AXValue, velmora::platform::AXError> attribute(const AccessibilityElement& e, std::string_view n) override {
        {
            std::lock_guard g(lock_);
            seen_.insert(e.node());
        }
        return sim_->attribute(e, n);
    }
    std::expected<std::vector<std::string>, velmora::platform::AXError> attributeNames(const AccessibilityElement& e) override {
        return sim_->attributeNames(e);
    }
    std::expected<AXValue, velmora::platform::AXError> parameterizedAttribute(const AccessibilityElement& e, std::string_view n,
                                                                             const AXValue& p) override {
        return sim_->parameterizedAttribute(e, n, p);
    }
    velmora::platform::AXError setAttribute(const AccessibilityElement& e, std::string_view n, const AXValue& v) override {
        return sim_->setAttribute(e, n, v);
    }
    std::expected<std::int32_t, velmora::platform::AXError> processIdentifier(const AccessibilityElement& e) override {
        return sim_->processIdentifier(e);
    }
    std::expected<std::uint32_t, velmora::platform::AXError> windowNumber(const AccessibilityElement& e) override {
        return sim_->windowNumber(e);
    }
    std::string describe(const AccessibilityElement& e) override { return sim_->describe(e); }
    std::expected<std::shared_ptr<velmora::platform::AccessibilityObserver>, velmora::platform::AXError> createObserver(
        std::int32_t p, velmora::platform::AccessibilityObserver::Callback c) override {
        return sim_->createObserver(p, std::move(c));
    }

private:
    std::shared_ptr<SimulatedAccessibility> sim_;
    std::mutex lock_;
    std::unordered_set<std::uint64_t> seen_;
};

} // namespace bench
