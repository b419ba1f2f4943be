#pragma once
// Accessibility trees of simulated applications, held in memory. Tests and
// scenarios build the trees, post notifications and script how the other
// application behaves: slow or hanging calls, refused registrations.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Accessibility.h"

namespace velmora::platform::sim {

class SimulatedAccessibility final : public Accessibility, public std::enable_shared_from_this<SimulatedAccessibility> {
public:
    using Attributes = std::vector<std::pair<std::string, AXValue>>;

    SimulatedAccessibility() = default;

    // Creates one, installs it as `Accessibility::shared()` and registers it
    // with the simulated desktop.
    static std::shared_ptr<SimulatedAccessibility> install();
    // The simulated facility in use; installs one when another kind is in use.
    static std::shared_ptr<SimulatedAccessibility> current();

    // -- Accessibility
    std::optional<AccessibilityElement> applicationElement(std::int32_t pid) override;
    std::expected<AXValue, AXError> attribute(const AccessibilityElement& element, std::string_view name) override;
    std::expected<std::vector<std::string>, AXError> attributeNames(const AccessibilityElement& element) override;
    std::expected<AXValue, AXError> parameterizedAttribute(const AccessibilityElement& element, std::string_view name,
                                                           const AXValue& parameter) override;
    AXError setAttribute(const AccessibilityElement& element, std::string_view name, const AXValue& value) override;
    std::expected<std::int32_t, AXError> processIdentifier(const AccessibilityElement& element) override;
    std::expected<std::uint32_t, AXError> windowNumber(const AccessibilityElement& element) override;
    std::string describe(const AccessibilityElement& element) override;
    std::expected<std::shared_ptr<AccessibilityObserver>, AXError> createObserver(std::int32_t pid,
                                                                                  AccessibilityObserver::Callback callback) override;

    // -- Building trees (no latency, no scripted errors)
    // The application element of `pid`, made when missing.
    AccessibilityElement addApplication(std::int32_t pid);
    // Removes the application's tree; its elements become invalid.
    void removeApplication(std::int32_t pid);
    AccessibilityElement addElement(const AccessibilityElement& parent, const Attributes& attributes);
    // Detaches the element; it and everything below it become invalid.
    void removeElement(const AccessibilityElement& element);
    void set(const AccessibilityElement& element, const std::string& name, AXValue value);
    void unset(const AccessibilityElement& element, const std::string& name);
    std::optional<AXValue> peek(const AccessibilityElement& element, const std::string& name) const;
    std::vector<AccessibilityElement> childrenOf(const AccessibilityElement& element) const;
    std::optional<AccessibilityElement> parentOf(const AccessibilityElement& element) const;
    bool isValid(const AccessibilityElement& element) const;
    // The window number that `windowNumber` answers; none makes it fail.
    void setWindowNumber(const AccessibilityElement& element, std::optional<std::uint32_t> number);
    // Text markers over the element's "AXValue" (web text); plain ranges always work.
    void setTextMarkers(const AccessibilityElement& element, bool enabled);
    // A name that scenarios and the control channel use for the element.
    void setReference(const AccessibilityElement& element, const std::string& reference);
    std::optional<AccessibilityElement> element(const std::string& reference) const;
    // Elements of `pid` whose attribute `name` equals `value`, in tree order.
    std::vector<AccessibilityElement> elementsWhere(std::int32_t pid, const std::string& name, const AXValue& value) const;

    // Sends a notification from `element`: every observer of its process that
    // registered it for the element or one of its ancestors gets it.
    void post(const AccessibilityElement& element, const std::string& notification);

    // -- Scripted behaviour of one application
    // Every call into the application first waits this long.
    void setLatency(std::int32_t pid, std::chrono::microseconds latency);
    // While hanging, calls into the application wait until released: every
    // call, or only the registrations of notifications.
    enum class Calls { all, registrations };
    void setHanging(std::int32_t pid, bool hanging, Calls calls = Calls::all);
    // The next registrations of `notification` fail with these errors, one per attempt.
    void scriptAddNotificationErrors(std::int32_t pid, const std::string& notification, std::vector<AXError> errors);
    void scriptRemoveNotificationErrors(std::int32_t pid, const std::string& notification, std::vector<AXError> errors);
    void setObserverCreationError(std::int32_t pid, std::optional<AXError> error);
    void setSetAttributeError(std::int32_t pid, const std::string& name, std::optional<AXError> error);

    // -- What happened
    // Observers holding a registration of `notification` for `element`.
    int registrationCount(const AccessibilityElement& element, const std::string& notification) const;
    // All registrations held by observers of `pid`.
    int registrationCount(std::int32_t pid) const;
    int addNotificationAttempts(std::int32_t pid, const std::string& notification) const;
    int liveObservers(std::int32_t pid) const;
    // Every value written through setAttribute, in order.
    std::vector<std::pair<std::string, AXValue>> writes(const AccessibilityElement& element) const;
    std::uint64_t attributeReads() const;

    void reset();

private:
    struct Node {
        std::int32_t pid = 0;
        std::uint64_t parent = 0;
        std::vector<std::uint64_t> children;
        Attributes attributes;
        bool valid = true;
        bool textMarkers = false;
        std::optional<std::uint32_t> windowNumber;
        std::string reference;
        std::vector<std::pair<std::string, AXValue>> writes;
    };
    struct App {
        std::uint64_t root = 0;
        std::chrono::microseconds latency{0};
        bool hanging = false;
        Calls hangingCalls = Calls::all;
        std::map<std::string, std::deque<AXError>> addErrors;
        std::map<std::string, std::deque<AXError>> removeErrors;
        std::map<std::string, int> addAttempts;
        std::optional<AXError> observerError;
        std::map<std::string, AXError> setErrors;
    };
    class Observer;
    friend class Observer;

    // Waits as the application `pid` is scripted to (outside the lock).
    void waitForApplication(std::int32_t pid, Calls call = Calls::all);
    const Node* findNode(std::uint64_t id) const;
    Node* findNode(std::uint64_t id);
    std::optional<AXValue> readLocked(const Node& node, std::uint64_t id, std::string_view name) const;
    std::string textOf(std::uint64_t id) const;
    void invalidateLocked(std::uint64_t id);
    AccessibilityElement ref(std::uint64_t id) const;

    mutable std::mutex lock_;
    std::condition_variable hangReleased_;
    std::uint64_t generation_ = 0;
    std::uint64_t nextNode_ = 1;
    std::unordered_map<std::uint64_t, Node> nodes_;
    std::map<std::int32_t, App> apps_;
    std::map<std::string, std::uint64_t> references_;
    std::vector<std::weak_ptr<Observer>> observers_;
    std::uint64_t reads_ = 0;
};

} // namespace velmora::platform::sim
