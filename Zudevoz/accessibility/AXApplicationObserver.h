#pragma once
// What carries every accessibility subscription that AXObserver hands out:
// one application observer per bundle identifier, one element observer per
// observed element, and the wrapper's observer object of each element
// observer. Only AXObserver and tests use these directly.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Accessibility.h"
#include "VelmoraKit/core/Atomic.h"
#include "Zudevoz/accessibility/AXElement.h"

namespace zudevoz {

class AXNotificationObserver;
// (observer, sending element, notification); runs on the main thread.
using AXCallback = std::function<void(AXNotificationObserver&, const AXElement&, const std::string&)>;

// The wrapper's observer for one application process.
class AXNotificationObserver {
public:
    // Notifications arrive on the creating thread's event loop.
    static std::expected<std::shared_ptr<AXNotificationObserver>, AXError> create(std::int32_t pid, AXCallback callback);

    AXError add(const AXElement& element, const std::string& notification) const;
    AXError remove(const AXElement& element, const std::string& notification) const;
    // Each notification in turn; failures are logged and the rest still go.
    void addNotifications(const std::vector<std::string>& notifications, const AXElement& element) const;
    void removeNotifications(const std::vector<std::string>& notifications, const AXElement& element) const;

private:
    std::shared_ptr<velmora::platform::AccessibilityObserver> observer_;
};

class AXElementObserver : public std::enable_shared_from_this<AXElementObserver> {
public:
    struct Subscription {
        std::vector<std::string> notifications;
        AXCallback callback;
    };

    // None when the application is not running or no observer can be made.
    // Creates the wrapper's observer on the main queue, waiting for it.
    static std::shared_ptr<AXElementObserver> make(const std::string& application, const AXElement& element,
                                                   bool listenWhenBackground);
    // Releases the wrapper's observer on the main thread.
    ~AXElementObserver();

    std::optional<std::string> subscribe(const std::vector<std::string>& notifications, AXCallback callback);
    bool unsubscribe(const std::string& subscriptionId);

    const AXElement& element() const { return element_; }
    const std::string& application() const { return application_; }
    bool holds(const std::string& subscriptionId) const;
    bool hasSubscriptions() const;
    std::map<std::string, int> notificationCounts() const { return notificationCounts_.load(); }
    bool isActive() const { return isActive_.load(); }

private:
    AXElementObserver(std::string application, AXElement element, AXElement appElement, bool active, bool listenWhenBackground);
    // The activation notifications of the application element are registered
    // once at creation; subscriptions never register or remove them again.
    bool registeredApart(const std::string& notification) const;
    void handle(AXNotificationObserver& observer, const AXElement& sender, const std::string& notification);

    AXElement element_;
    AXElement appElement_;
    velmora::Atomic<std::shared_ptr<AXNotificationObserver>> observer_;
    velmora::Atomic<std::map<std::string, Subscription>> subscriptions_;
    velmora::Atomic<std::map<std::string, int>> notificationCounts_;
    velmora::Atomic<bool> isActive_;
    std::string application_;
    bool listenWhenBackground_;
    // Checking the counts and registering must be one step: two subscribers
    // racing on a fresh notification would both register it, and the second
    // one would fail as already registered.
    std::mutex registrationLock_;
};

class AXApplicationObserver {
public:
    explicit AXApplicationObserver(std::string application) : application_(std::move(application)) {}

    std::optional<std::string> subscribe(const AXElement& element, const std::vector<std::string>& notifications,
                                         bool listenWhenBackground, AXCallback callback);
    bool unsubscribe(const std::string& subscriptionId);

    const std::string& application() const { return application_; }
    std::vector<std::shared_ptr<AXElementObserver>> elementObservers() const { return elementObservers_.load(); }
    bool operator==(const AXApplicationObserver& other) const { return application_ == other.application_; }

private:
    std::string application_;
    velmora::Atomic<std::vector<std::shared_ptr<AXElementObserver>>> elementObservers_;
};

namespace axlog {
// "<key><field>|<field>|...|<date>" as the accessibility layer's debug lines read.
std::string line(std::string_view key, const std::vector<std::string>& fields);
} // namespace axlog

} // namespace zudevoz
