#pragma once
// User notifications held in memory: a settable permission, the registered
// categories, the requests shown, and responses a test makes in the user's
// place. Completions and the delegate run on the facility's own thread, as on
// the desktop; `waitUntilIdle` waits for them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Platform/UserNotifications.h"

namespace velmora::platform::sim {

class SimulatedUserNotifications final : public UserNotifications {
public:
    SimulatedUserNotifications();
    ~SimulatedUserNotifications() override;

    // Creates one, installs it as `UserNotifications::shared()` and registers
    // it with the simulated desktop.
    static std::shared_ptr<SimulatedUserNotifications> install();

    void requestAuthorization(unsigned options, AuthorizationCompletion completion) override;
    void getNotificationSettings(SettingsCompletion completion) override;
    void add(NotificationRequest request, AddCompletion completion) override;
    void removeAllNotifications() override;
    void removeNotifications(std::vector<std::string> identifiers) override;
    void setNotificationCategories(std::vector<NotificationCategory> categories) override;
    void setDelegate(std::weak_ptr<UserNotificationsDelegate> delegate) override;

    // Test driving.
    void setAuthorizationStatus(NotificationAuthorizationStatus status);
    NotificationAuthorizationStatus authorizationStatus() const;
    // How the user answers while the status is not determined (the status then
    // becomes authorized or denied), or the error the request fails with
    // (the status stays as it is).
    void setAuthorizationAnswer(bool granted, std::optional<NotificationError> error = std::nullopt);
    // The options of every permission request, in order.
    std::vector<unsigned> authorizationRequests() const;
    // Every later add fails with `error` until cleared with nothing.
    void setAddError(std::optional<NotificationError> error);
    std::vector<NotificationCategory> categories() const;
    int categoryRegistrations() const;
    // The requests added without an error and not withdrawn since, in order.
    std::vector<NotificationRequest> delivered() const;
    // How many times every notification was withdrawn.
    int withdrawals() const;
    // Told of each request added without an error, on the facility's thread
    // after its completion (what shows the notices on screen); null stops.
    void setDeliveryObserver(std::function<void(const NotificationRequest&)> observer);
    // Told, on the facility's thread, of each withdrawal: the identifiers
    // withdrawn, or nothing when every notification was; null stops.
    using WithdrawalObserver = std::function<void(const std::optional<std::vector<std::string>>& identifiers)>;
    void setWithdrawalObserver(WithdrawalObserver observer);
    bool hasDelegate() const;
    // The user answers `request` with the action; the delegate receives the
    // response on the facility's thread.
    void respond(std::string actionIdentifier, NotificationRequest request);
    // How many completion handlers the delegate called, and how many were
    // called more than once.
    int completedResponses() const;
    int repeatedCompletions() const;
    // True once nothing is waiting or running on the facility's thread.
    bool waitUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The delegate stays: it belongs to a live object of the process.
    void reset();

private:
    void enqueue(std::function<void()> task);
    void run();

    mutable std::mutex lock_;
    NotificationAuthorizationStatus status_ = NotificationAuthorizationStatus::notDetermined;
    bool answerGranted_ = true;
    std::optional<NotificationError> answerError_;
    std::vector<unsigned> authorizationRequests_;
    std::optional<NotificationError> addError_;
    std::vector<NotificationCategory> categories_;
    int categoryRegistrations_ = 0;
    std::vector<NotificationRequest> delivered_;
    std::weak_ptr<UserNotificationsDelegate> delegate_;
    std::function<void(const NotificationRequest&)> observer_;
    WithdrawalObserver withdrawalObserver_;
    int withdrawals_ = 0;
    int completed_ = 0;
    int repeated_ = 0;

    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace velmora::platform::sim
