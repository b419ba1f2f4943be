#pragma once
// The application's own questions to the user: an alert in the application's
// look above ordinary windows (a sheet over the main window while that shows),
// whose answer arrives by callback (never a nested event loop), with a way for
// tests to answer in the user's place.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "Velmora/ui/controls/Sheet.h"

class QLabel;

namespace velmora::app {

class VmPillButton;

struct AlertQuestion {
    QString message;
    QString informativeText; // empty: none
    QStringList buttons;     // the first is the default
    bool warning = false;    // shown with the warning sign
    bool operator==(const AlertQuestion&) const = default;
};

// An alert on screen: the message, its explanation, and a pill per answer,
// the default last on the right. Return gives the default answer; Escape the
// only one, or none (-1) when there are several.
class AlertWindow : public SheetWindow {
public:
    AlertWindow(const AlertQuestion& question, QWidget* window, std::function<void(int button)> answered);

    QLabel* message() const { return message_; }
    QLabel* informativeText() const { return informative_; }
    // In the question's order.
    const std::vector<VmPillButton*>& buttons() const { return buttons_; }

    void reject() override;

    static constexpr int width = 380;

private:
    void answer(int button);
    QLabel* message_ = nullptr;
    QLabel* informative_ = nullptr;
    std::vector<VmPillButton*> buttons_;
    std::function<void(int)> answered_;
};

class Alerts {
public:
    static constexpr const char* objectName = "velmoraAlert";

    // Main thread. `answered` gets the index of the chosen button (-1 when closed otherwise).
    static void ask(const AlertQuestion& question, std::function<void(int button)> answered);
    // A message with one button, nothing to answer.
    static void tell(const QString& message);

    // Tests: the next questions are answered with these buttons, in order, without showing anything.
    static void answerNextWith(std::vector<int> buttons);
    // Every question asked so far (tests).
    static std::vector<AlertQuestion> asked();
    static void clearAsked();
};

} // namespace velmora::app
