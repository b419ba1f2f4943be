#pragma once
// The notices the program posts, on this machine's own screen: the simulated
// desktop has no notification centre a person can see, so a small window at
// the top right of the screen holds the newest few. Each shows its title and
// text and a button per action of its category; a click on its text answers
// it as a click on the notification, its × puts it away unanswered. Notices without
// actions go by themselves after a few seconds of the platform clock, others
// stay until answered. Main thread only.
//
//   NoticeWindow notices(categories, [](const std::string& action, const NotificationRequest& r) { ... });
//   notices.post(request);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Platform/UserNotifications.h"
#include "VelmoraKit/core/ClockTimer.h"

class QVBoxLayout;

namespace velmora::app {

class NoticeWindow : public QWidget {
public:
    static constexpr int width = 360;
    static constexpr int maxNotices = 4;
    // How long a notice without actions stays, in seconds.
    static constexpr double plainNoticeSeconds = 8;

    using Categories = std::function<std::vector<platform::NotificationCategory>()>;
    using Respond = std::function<void(const std::string& actionIdentifier, const platform::NotificationRequest& request)>;
    NoticeWindow(Categories categories, Respond respond, QWidget* parent = nullptr);
    ~NoticeWindow() override;

    // Shows the notice on top of the others; the oldest goes past `maxNotices`.
    void post(const platform::NotificationRequest& request);
    // Takes every notice away unanswered (the application withdrew them).
    void clear();
    // Takes away, unanswered, the notices of these requests.
    void withdraw(const std::vector<std::string>& identifiers);
    // The notices shown, newest first.
    std::vector<QWidget*> notices() const;

private:
    struct Notice;
    void remove(QWidget* card);
    void place();
    void fitToCards();

    Categories categories_;
    Respond respond_;
    QVBoxLayout* column_ = nullptr;
    std::vector<std::unique_ptr<Notice>> shown_; // newest first
};

} // namespace velmora::app
