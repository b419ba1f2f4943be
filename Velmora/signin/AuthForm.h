#pragma once
// What the sign-in and sign-up forms share: their frame (header, question,
// one large text field, a row under it, and a footer with the step
// indicator, the account row and the back and next buttons), buttons that
// are rebuilt when their look changes, and the delays of the sign-in screens.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

#include "Velmora/ui/controls/ButtonWithTitle.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Telemetry.h"

class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace velmora::app {

class AuthProgressBarView;
class Text;
class VmButton;

namespace signin {

// Every delay of the sign-in screens and pages is multiplied by this (tests
// shorten them); 1 in the program.
double timeScale();
void setTimeScaleForTesting(double scale);
// `seconds` scaled, in whole milliseconds.
int delayMs(double seconds);

// The characters a person sees (grapheme clusters), each as its text.
std::vector<QString> characters(const QString& text);

// One usage event with the single metadata pair `source`.
void recordSource(telemetry::Command command, telemetry::MDValues source);

} // namespace signin

// The variant of the host's choice page, which the forms can change.
enum class LoginTypeScreen { registerLogin, loginMode, registerMode };

// What a ButtonWithTitle shows; two equal looks draw the same button.
struct ButtonLook {
    QString title;
    std::optional<std::string> icon;
    double iconSize = 24;
    ButtonWithTitle::TextPosition position = ButtonWithTitle::TextPosition::rightButton;
    std::optional<double> height;
    bool enabled = true;
    ButtonWithTitle::Colors colors;
    QString accessibleName; // for buttons without a title

    bool operator==(const ButtonLook& other) const;
};

// "dark-headings" on clear, bordered "dark", "neutral-75" under the pointer.
ButtonWithTitle::Colors plainButtonColors();

// The next button's colours: "plum" while enabled, plain and greyed otherwise.
ButtonWithTitle::Colors nextButtonColors(bool enabled);

// A button drawn as `look` says, named `name`.
ButtonWithTitle* makeButton(const ButtonLook& look, std::function<void()> action, const QString& name, QWidget* parent);

// A place for one ButtonWithTitle, rebuilt when its look changes. The button
// carries the slot's object name; the action is the slot's.
class ButtonSlot : public QWidget {
public:
    ButtonSlot(const QString& name, std::function<void()> action, QWidget* parent = nullptr);
    void set(const ButtonLook& look);
    ButtonWithTitle* button() const { return button_; }
    const std::optional<ButtonLook>& look() const { return look_; }

private:
    std::function<void()> action_;
    std::optional<ButtonLook> look_;
    ButtonWithTitle* button_ = nullptr;
    QHBoxLayout* layout_;
};

// "Don't have an account?" / "Already have an account?" with its link, which
// turns "links" under the pointer.
class AccountRow : public QWidget {
public:
    AccountRow(const QString& prompt, const QString& link, std::function<void()> action, QWidget* parent = nullptr);
    QLabel* promptLabel() const;
    VmButton* linkButton() const { return button_; }
    QLabel* linkLabel() const { return linkLabel_; }

private:
    Text* prompt_;
    QLabel* linkLabel_;
    VmButton* button_;
};

// The frame of a form. Subclasses fill it and react to the field.
class AuthFormView : public QWidget {
public:
    const QString& query() const { return query_; }
    VmTextField* textField() const { return field_; }
    QLabel* titleLabel() const;
    QLabel* questionLabel() const;
    AuthProgressBarView* progressBar() const { return progress_; }
    ButtonSlot* backSlot() const { return back_; }
    ButtonSlot* nextSlot() const { return next_; }
    QWidget* underField() const { return under_; }
    QWidget* headerAccessory() const { return accessory_; }

    // Sets the field's text as if typed: the typing rules run on the next turn of the main queue.
    void setQuery(const QString& query);

protected:
    AuthFormView(int segments, QWidget* parent);

    // The typing rules, run inside the shared animation after each change of the query.
    virtual void queryChanged() = 0;
    virtual void nextClicked() = 0;
    virtual void backClicked() = 0;

    void setTitle(const QString& title);
    void setQuestion(const QString& question);
    // The field's placeholder and whether it hides its text; the field is
    // rebuilt only when hiding changes.
    void setField(const QString& placeholder, bool secure, bool submitEnabled);
    void setProgress(bool shown, int percent, int currentStep);
    // Replaces the content of the header's right side or of the row under
    // the field when `key` differs from the last one; `make` builds it into
    // the given parent (nothing: empty).
    void setAccessory(const QString& key, const std::function<void(QWidget*)>& make);
    void setUnderField(const QString& key, const std::function<void(QWidget*)>& make);
    void setAccountRow(AccountRow* row);
    // The field takes the keyboard focus now, and again each time `focusSoon` is called, half a second later.
    void focusField();
    void focusSoon();

    void showEvent(QShowEvent* event) override;
    // First appearance, after the field took focus.
    virtual void appeared() {}

    // The builders of the rows under the field.
    static QWidget* errorLine(const std::optional<ErrorMessage>& error, QWidget* parent);
    static QWidget* spacer40(QWidget* parent);
    // `view` inside a box that adds `padding` before it.
    static QWidget* paddedLeading(QWidget* view, int padding, QWidget* parent);

private:
    void replace(QWidget* holder, std::optional<QString>& lastKey, const QString& key,
                 const std::function<void(QWidget*)>& make);

    QString query_;
    bool submitEnabled_ = false;
    bool secure_ = false;
    bool appeared_ = false;
    Text* title_ = nullptr;
    Text* question_ = nullptr;
    QWidget* fieldHolder_ = nullptr;
    VmTextField* field_ = nullptr;
    QWidget* accessory_ = nullptr;
    std::optional<QString> accessoryKey_;
    QWidget* under_ = nullptr;
    std::optional<QString> underKey_;
    AuthProgressBarView* progress_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    AccountRow* accountRow_ = nullptr;
    ButtonSlot* back_ = nullptr;
    ButtonSlot* next_ = nullptr;
    QTimer* focusTimer_ = nullptr;
};

} // namespace velmora::app
