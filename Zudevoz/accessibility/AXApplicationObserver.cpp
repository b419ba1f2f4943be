#include "Zudevoz/accessibility/AXApplicationObserver.h"

#include <QDateTime>
#include <algorithm>
#include <thread>

#include "Platform/Workspace.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace zudevoz {

using velmora::DispatchQueue;
using velmora::Log;

namespace axlog {
std::string line(std::string_view key, const std::vector<std::string>& fields) {
    std::string out(key);
    for (const auto& f : fields) out += f + "|";
    out += velmora::iso8601(QDateTime::currentDateTime());
    return out;
}
} // namespace axlog

namespace {
constexpr auto registrationRetryPause = std::chrono::seconds(1);
constexpr int registrationAttempts = 3;
} // namespace

// ---- The wrapper's observer

std::expected<std::shared_ptr<AXNotificationObserver>, AXError> AXNotificationObserver::create(std::int32_t pid, AXCallback callback) {
    auto made = std::make_shared<AXNotificationObserver>();
    std::weak_ptr<AXNotificationObserver> weak = made;
    auto platform = velmora::platform::Accessibility::shared()->createObserver(
        pid, [weak, callback = std::move(callback)](velmora::platform::AccessibilityObserver&,
                                                    const velmora::platform::AccessibilityElement& element,
                                                    const std::string& notification) {
            auto self = weak.lock();
            if (self && callback) callback(*self, AXElement(element), notification);
        });
    if (!platform) return std::unexpected(platform.error());
    made->observer_ = std::move(*platform);
    return made;
}

AXError AXNotificationObserver::add(const AXElement& element, const std::string& notification) const {
    return observer_->addNotification(element.platformElement(), notification);
}

AXError AXNotificationObserver::remove(const AXElement& element, const std::string& notification) const {
    return observer_->removeNotification(element.platformElement(), notification);
}

void AXNotificationObserver::addNotifications(const std::vector<std::string>& notifications, const AXElement& element) const {
    for (const auto& n : notifications) {
        if (const auto error = add(element, n); error != AXError::success) {
            Log::error("failedToAddNotification" + n, [&] {
                return "failed to add notification " + n + " to element for app " + element.bundleIdentifier().value_or("N/A") +
                       ". Error: " + velmora::platform::axErrorDescription(error);
            });
        }
    }
}

void AXNotificationObserver::removeNotifications(const std::vector<std::string>& notifications, const AXElement& element) const {
    for (const auto& n : notifications) {
        if (const auto error = remove(element, n); error != AXError::success) {
            Log::error("failedToRemoveNotification" + n, [&] {
                return "failed to remove notification " + n + " to element for app " + element.bundleIdentifier().value_or("N/A") +
                       ". Error: " + velmora::platform::axErrorDescription(error);
            });
        }
    }
}

// ---- Element observer

AXElementObserver::AXElementObserver(std::string application, AXElement element, AXElement appElement, bool active,
                                     bool listenWhenBackground)
    : element_(std::move(element)), appElement_(std::move(appElement)), isActive_(active), application_(std::move(application)), listenWhenBackground_(listenWhenBackground) {}

std::shared_ptr<AXElementObserver> AXElementObserver::make(const std::string& application, const AXElement& element,
                                                           bool listenWhenBackground) {
    const auto running = velmora::platform::Workspace::shared()->firstApplication(application);
    const auto appElement = running ? AXElement::application(running->processIdentifier) : std::nullopt;
    if (!running || !appElement) {
        Log::debug([&] { return axlog::line("failSubscribeFindApplication|", {application}); });
        return nullptr;
    }
    std::shared_ptr<AXElementObserver> self(new AXElementObserver(application, element, *appElement, running->active, listenWhenBackground));
    std::weak_ptr<AXElementObserver> weak = self;
    // Made on the main thread, so that every notification arrives there.
    auto created = DispatchQueue::main().sync([&] {
        return AXNotificationObserver::create(running->processIdentifier,
                                              [weak](AXNotificationObserver& o, const AXElement& sender, const std::string& n) {
                                                  if (auto s = weak.lock()) s->handle(o, sender, n);
                                              });
    });
    if (!created) {
        Log::debug([&] { return axlog::line("failSubscribeCreateElementObserver|", {application}); });
        return nullptr;
    }
    for (const char* n : {"AXApplicationActivated", "AXApplicationDeactivated"}) {
        if (const auto error = (*created)->add(*appElement, n); error != AXError::success) {
            Log::debug([&] { return axlog::line("failAppActivateDeactivateNotification|", {application, velmora::platform::axErrorDescription(error)}); });
            break;
        }
    }
    self->observer_.store(std::move(*created));
    return self;
}

AXElementObserver::~AXElementObserver() {
    auto observer = observer_.mutate([](auto& o) { return std::exchange(o, nullptr); });
    if (!observer) return;
    if (DispatchQueue::isMainThread()) {
        observer.reset();
    } else {
        DispatchQueue::main().sync([&] { observer.reset(); });
    }
}

bool AXElementObserver::registeredApart(const std::string& notification) const {
    return element_ == appElement_ && (notification == "AXApplicationActivated" || notification == "AXApplicationDeactivated");
}

void AXElementObserver::handle(AXNotificationObserver& observer, const AXElement& sender, const std::string& notification) {
    if (notification == "AXApplicationActivated") {
        isActive_.store(true);
        Log::debug([&] { return application_ + " activated"; });
    } else if (notification == "AXApplicationDeactivated") {
        isActive_.store(false);
        Log::debug([&] { return application_ + " de-activated"; });
    }
    // A subscriber that listens in the background hears everything; nobody does so far.
    if (!listenWhenBackground_ && !isActive_.load()) return;
    for (const auto& [id, subscription] : subscriptions_.load()) {
        const auto& list = subscription.notifications;
        if (std::find(list.begin(), list.end(), notification) != list.end() && subscription.callback) {
            subscription.callback(observer, sender, notification);
        }
    }
}

std::optional<std::string> AXElementObserver::subscribe(const std::vector<std::string>& notifications, AXCallback callback) {
    std::lock_guard lock(registrationLock_);
    auto observer = observer_.load();
    if (!observer) return std::nullopt;
    std::vector<std::string> toRegister;
    const auto counts = notificationCounts_.load();
    for (const auto& n : notifications) {
        if (!counts.contains(n) && !registeredApart(n) && std::find(toRegister.begin(), toRegister.end(), n) == toRegister.end()) {
            toRegister.push_back(n);
        }
    }
    std::vector<std::string> registered;
    for (const auto& n : toRegister) {
        for (int attempt = 1; attempt <= registrationAttempts; ++attempt) {
            const auto error = observer->add(element_, n);
            if (error == AXError::success) {
                registered.push_back(n);
                break;
            }
            if (error == AXError::cannotComplete) {
                Log::debug([&] { return axlog::line("failAttachElementNotificationRetry|", {application_, n}); });
                std::this_thread::sleep_for(registrationRetryPause);
                continue;
            }
            Log::debug([&] {
                return axlog::line("failAttachElementNotification|", {application_, n, velmora::platform::axErrorDescription(error)});
            });
            break;
        }
    }
    if (registered.size() != toRegister.size()) {
        for (const auto& n : registered) {
            if (const auto error = observer->remove(element_, n); error != AXError::success) {
                Log::debug([&] {
                    return axlog::line("failFallbackRemoveElementNotification|", {application_, n, velmora::platform::axErrorDescription(error)});
                });
            }
        }
        return std::nullopt;
    }
    notificationCounts_.mutate([&](auto& c) {
        for (const auto& n : notifications) ++c[n];
    });
    auto id = velmora::VelmoraKit::Util::generateBase62(12);
    subscriptions_.mutate([&](auto& s) { s[id] = Subscription{notifications, std::move(callback)}; });
    return id;
}

bool AXElementObserver::unsubscribe(const std::string& subscriptionId) {
    std::lock_guard lock(registrationLock_);
    const auto subscriptions = subscriptions_.load();
    auto it = subscriptions.find(subscriptionId);
    if (it == subscriptions.end()) return false;
    const auto& list = it->second.notifications;
    auto observer = observer_.load();
    if (!element_.roleString()) {
        // The element is gone, and its registrations with it.
        notificationCounts_.store({});
    } else {
        for (const auto& n : list) {
            const bool last = notificationCounts_.mutate([&](auto& c) {
                auto count = c.find(n);
                if (count == c.end()) return false;
                if (--count->second > 0) return false;
                c.erase(count);
                return true;
            });
            if (last && observer && !registeredApart(n)) {
                if (const auto error = observer->remove(element_, n); error != AXError::success) {
                    Log::debug([&] {
                        return axlog::line("failRemoveElementNotification|",
                                           {application_, subscriptionId, velmora::platform::axErrorDescription(error)});
                    });
                }
            }
        }
    }
    subscriptions_.mutate([&](auto& s) { s.erase(subscriptionId); });
    return true;
}

bool AXElementObserver::holds(const std::string& subscriptionId) const { return subscriptions_.load().contains(subscriptionId); }

bool AXElementObserver::hasSubscriptions() const { return !subscriptions_.load().empty(); }

// ---- Application observer

std::optional<std::string> AXApplicationObserver::subscribe(const AXElement& element, const std::vector<std::string>& notifications,
                                                            bool listenWhenBackground, AXCallback callback) {
    for (const auto& existing : elementObservers_.load()) {
        if (existing->element() == element) return existing->subscribe(notifications, std::move(callback));
    }
    auto made = AXElementObserver::make(application_, element, listenWhenBackground);
    if (!made) return std::nullopt;
    auto [inSet, inserted] = elementObservers_.mutate([&](auto& set) {
        for (const auto& existing : set) {
            if (existing->element() == element) return std::pair{existing, false};
        }
        set.push_back(made);
        return std::pair{made, true};
    });
    if (application_ == "us.zoom.xos") {
        Log::info([&] {
            return "observer " + std::to_string(reinterpret_cast<std::uintptr_t>(inSet.get())) + " " + element.description() +
                   (inserted ? " inserted in set" : " already in set");
        });
    }
    return inSet->subscribe(notifications, std::move(callback));
}

bool AXApplicationObserver::unsubscribe(const std::string& subscriptionId) {
    std::shared_ptr<AXElementObserver> holder;
    for (const auto& existing : elementObservers_.load()) {
        if (existing->holds(subscriptionId)) {
            holder = existing;
            break;
        }
    }
    if (!holder) {
        Log::debug([&] { return axlog::line("failUnsubscribeElementObserverNotFound|", {application_, subscriptionId}); });
        return false;
    }
    const bool removed = holder->unsubscribe(subscriptionId);
    if (!holder->hasSubscriptions()) {
        elementObservers_.mutate([&](auto& set) { std::erase(set, holder); });
    }
    return removed;
}

} // namespace zudevoz
