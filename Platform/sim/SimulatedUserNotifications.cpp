#include "Platform/sim/SimulatedUserNotifications.h"

#include <algorithm>
#include <atomic>

#include <QJsonObject>

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/ThreadName.h"

namespace velmora::platform::sim {

namespace {

// {"event": "notificationAction", "action": "START_RECORDING", "title": "Transcribe this meeting?"}:
// the user answers the latest notification shown (with that title, when given).
SimulatedScenario::Result answerNotification(const QJsonObject& event) {
    auto notifications = std::dynamic_pointer_cast<SimulatedUserNotifications>(UserNotifications::shared());
    if (!notifications) return std::unexpected("the notifications are not simulated");
    const auto action = event["action"].toString().toStdString();
    if (action.empty()) return std::unexpected("notificationAction needs an \"action\"");
    const auto title = event["title"].toString().toStdString();
    const auto shown = notifications->delivered();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if (!title.empty() && it->content.title != title) continue;
        notifications->respond(action, *it);
        return {};
    }
    return std::unexpected("no notification " + (title.empty() ? std::string("was shown") : "titled \"" + title + "\" was shown"));
}

} // namespace

SimulatedUserNotifications::SimulatedUserNotifications() : worker_([this] {
    nameThisThread("SimulatedNotes");
    run();
}) {
    static std::once_flag once;
    std::call_once(once, [] { SimulatedScenario::shared().registerEvent("notificationAction", answerNotification); });
}

SimulatedUserNotifications::~SimulatedUserNotifications() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

std::shared_ptr<SimulatedUserNotifications> SimulatedUserNotifications::install() {
    auto notifications = std::make_shared<SimulatedUserNotifications>();
    UserNotifications::install(notifications);
    std::weak_ptr<SimulatedUserNotifications> weak = notifications;
    SimulatedDesktop::shared().registerFacility("UserNotifications", [weak] {
        if (auto n = weak.lock()) n->reset();
    });
    return notifications;
}

void SimulatedUserNotifications::enqueue(std::function<void()> task) {
    {
        std::lock_guard guard(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SimulatedUserNotifications::run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return; // stopping, nothing left
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        guard.unlock();
        task();
        guard.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}

bool SimulatedUserNotifications::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return idle_.wait_for(guard, timeout, [&] { return tasks_.empty() && !busy_; });
}

void SimulatedUserNotifications::requestAuthorization(unsigned options, AuthorizationCompletion completion) {
    std::lock_guard guard(lock_);
    authorizationRequests_.push_back(options);
    bool granted = false;
    std::optional<NotificationError> error = answerError_;
    if (!error) {
        if (status_ == NotificationAuthorizationStatus::notDetermined)
            status_ = answerGranted_ ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
        granted = status_ == NotificationAuthorizationStatus::authorized ||
                  status_ == NotificationAuthorizationStatus::provisional;
    }
    tasks_.push_back([completion = std::move(completion), granted, error] {
        if (completion) completion(granted, error);
    });
    wake_.notify_one();
}

void SimulatedUserNotifications::getNotificationSettings(SettingsCompletion completion) {
    std::lock_guard guard(lock_);
    NotificationSettings settings{status_};
    tasks_.push_back([completion = std::move(completion), settings] {
        if (completion) completion(settings);
    });
    wake_.notify_one();
}

void SimulatedUserNotifications::add(NotificationRequest request, AddCompletion completion) {
    std::lock_guard guard(lock_);
    auto error = addError_;
    if (!error) delivered_.push_back(request);
    tasks_.push_back([this, completion = std::move(completion), error, request = std::move(request)] {
        if (completion) completion(error);
        if (error) return;
        std::function<void(const NotificationRequest&)> observer;
        {
            std::lock_guard guard(lock_);
            // Withdrawn before it could be shown: it never shows.
            const bool shown = std::any_of(delivered_.begin(), delivered_.end(), [&](const auto& d) { return d.identifier == request.identifier; });
            if (shown) observer = observer_;
        }
        if (observer) observer(request);
    });
    wake_.notify_one();
}

void SimulatedUserNotifications::removeAllNotifications() {
    std::lock_guard guard(lock_);
    // Delivery here is at once: nothing waits for a trigger.
    delivered_.clear();
    ++withdrawals_;
    tasks_.push_back([this] {
        WithdrawalObserver observer;
        {
            std::lock_guard guard(lock_);
            observer = withdrawalObserver_;
        }
        if (observer) observer(std::nullopt);
    });
    wake_.notify_one();
}

void SimulatedUserNotifications::removeNotifications(std::vector<std::string> identifiers) {
    // In the facility's order, after the adds asked for before it.
    enqueue([this, identifiers = std::move(identifiers)] {
        WithdrawalObserver observer;
        {
            std::lock_guard guard(lock_);
            std::erase_if(delivered_, [&](const NotificationRequest& r) {
                return std::find(identifiers.begin(), identifiers.end(), r.identifier) != identifiers.end();
            });
            observer = withdrawalObserver_;
        }
        if (observer) observer(identifiers);
    });
}

void SimulatedUserNotifications::setWithdrawalObserver(WithdrawalObserver observer) {
    std::lock_guard guard(lock_);
    withdrawalObserver_ = std::move(observer);
}

int SimulatedUserNotifications::withdrawals() const {
    std::lock_guard guard(lock_);
    return withdrawals_;
}

void SimulatedUserNotifications::setDeliveryObserver(std::function<void(const NotificationRequest&)> observer) {
    std::lock_guard guard(lock_);
    observer_ = std::move(observer);
}

void SimulatedUserNotifications::setNotificationCategories(std::vector<NotificationCategory> categories) {
    std::lock_guard guard(lock_);
    categories_ = std::move(categories);
    ++categoryRegistrations_;
}

void SimulatedUserNotifications::setDelegate(std::weak_ptr<UserNotificationsDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

void SimulatedUserNotifications::respond(std::string actionIdentifier, NotificationRequest request) {
    enqueue([this, response = NotificationResponse{std::move(actionIdentifier), std::move(request)}] {
        std::shared_ptr<UserNotificationsDelegate> delegate;
        {
            std::lock_guard guard(lock_);
            delegate = delegate_.lock();
        }
        if (!delegate) return;
        auto calls = std::make_shared<std::atomic<int>>(0);
        delegate->didReceive(response, [this, calls] {
            std::lock_guard guard(lock_);
            if (calls->fetch_add(1) == 0) ++completed_;
            else ++repeated_;
        });
    });
}

void SimulatedUserNotifications::setAuthorizationStatus(NotificationAuthorizationStatus status) {
    std::lock_guard guard(lock_);
    status_ = status;
}

NotificationAuthorizationStatus SimulatedUserNotifications::authorizationStatus() const {
    std::lock_guard guard(lock_);
    return status_;
}

void SimulatedUserNotifications::setAuthorizationAnswer(bool granted, std::optional<NotificationError> error) {
    std::lock_guard guard(lock_);
    answerGranted_ = granted;
    answerError_ = std::move(error);
}

std::vector<unsigned> SimulatedUserNotifications::authorizationRequests() const {
    std::lock_guard guard(lock_);
    return authorizationRequests_;
}

void SimulatedUserNotifications::setAddError(std::optional<NotificationError> error) {
    std::lock_guard guard(lock_);
    addError_ = std::move(error);
}

std::vector<NotificationCategory> SimulatedUserNotifications::categories() const {
    std::lock_guard guard(lock_);
    return categories_;
}

int SimulatedUserNotifications::categoryRegistrations() const {
    std::lock_guard guard(lock_);
    return categoryRegistrations_;
}

std::vector<NotificationRequest> SimulatedUserNotifications::delivered() const {
    std::lock_guard guard(lock_);
    return delivered_;
}

bool SimulatedUserNotifications::hasDelegate() const {
    std::lock_guard guard(lock_);
    return !delegate_.expired();
}

int SimulatedUserNotifications::completedResponses() const {
    std::lock_guard guard(lock_);
    return completed_;
}

int SimulatedUserNotifications::repeatedCompletions() const {
    std::lock_guard guard(lock_);
    return repeated_;
}

void SimulatedUserNotifications::reset() {
    std::lock_guard guard(lock_);
    status_ = NotificationAuthorizationStatus::notDetermined;
    answerGranted_ = true;
    answerError_.reset();
    authorizationRequests_.clear();
    addError_.reset();
    categories_.clear();
    categoryRegistrations_ = 0;
    delivered_.clear();
    withdrawals_ = 0;
    completed_ = 0;
    repeated_ = 0;
}

} // namespace velmora::platform::sim
