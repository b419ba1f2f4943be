#pragma once
// The application's own questions to the user: a message box above ordinary
// windows whose answer arrives by callback (never a nested event loop), with
// a way for tests to answer in the user's place.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::app {

struct AlertQuestion {
    QString message;
    QString informativeText; // empty: none
    QStringList buttons;     // the first is the default
    bool warning = false;    // shown with the warning sign
    bool operator==(const AlertQuestion&) const = default;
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
