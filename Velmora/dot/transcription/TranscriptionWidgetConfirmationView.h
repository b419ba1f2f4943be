#pragma once
// The banner under the recording card once a stopped recording has an
// outcome: saved, deleted, or discarded for being too short. It offers
// "Dismiss" and clears the outcome by itself 3 seconds after it appeared.
#include <functional>
#include <optional>
#include <string_view>

#include <QString>
#include <QWidget>

#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/ClockTimer.h"

namespace velmora::app {

class Text;
class VmButton;

// What became of a stopped recording.
enum class SaveOrDelete { saved, deleted, discarded };

class TranscriptionWidgetConfirmationView : public QWidget {
public:
    static constexpr double dismissAfterSeconds = 3.0;
    static constexpr int height = 56;

    TranscriptionWidgetConfirmationView(SaveOrDelete type, Binding<std::optional<SaveOrDelete>> saveOrDeletePressed,
                                        std::function<void()> onDismiss, QWidget* parent = nullptr);

    // Icon, colour and title of an outcome.
    static const char* iconName(SaveOrDelete type);
    static const char* colorName(SaveOrDelete type);
    static QString title(SaveOrDelete type);
    // A number as its shortest decimal text with at least one digit after the point: 120 -> "120.0".
    static QString decimalText(double value);

    SaveOrDelete type() const { return type_; }
    Text* titleView() const { return title_; }
    VmButton* dismissButton() const { return dismiss_; }
    bool timerRunning() const { return timer_.isValid(); }

    // "Dismiss": clears the outcome, stops the timer, runs onDismiss.
    void dismiss();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearOutcome();

    SaveOrDelete type_;
    Binding<std::optional<SaveOrDelete>> saveOrDeletePressed_;
    std::function<void()> onDismiss_;
    Text* title_ = nullptr;
    VmButton* dismiss_ = nullptr;
    bool appeared_ = false;
    ClockTimer timer_;
};

} // namespace velmora::app
