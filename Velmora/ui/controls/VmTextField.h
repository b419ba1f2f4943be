#pragma once
// The shared single-line text field, plain or secure: colours of text,
// selection, caret and placeholder; focus requested by the owner; Return and
// delete-at-an-edge callbacks; pastes that stay on one line; and horizontal
// scrolling of a field wider than the scroll area that clips it. Positions
// are counted in UTF-16 units, as QString counts them.
//
//   VmTextFieldOptions o;
//   o.text = {[&] { return name; }, [&](QString t) { name = t; }};
//   o.onSubmit = [&] { save(); };
//   auto* field = new VmTextField(std::move(o), this);
//   ... the owner changed `name` or the focus flag: field->refresh();
#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QString>

#include "VelmoraKit/ui/VmToggle.h"

namespace velmora::app {

template <class T> struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

enum class CursorPosition { start, end };

// A delete action, run only with the caret at that edge when one is given.
struct DeleteAction {
    std::function<void()> action;
    std::optional<CursorPosition> executeIfCursorAt;
};

struct VmTextFieldOptions {
    Binding<QString> text;
    QColor foregroundColor;
    QFont font;
    QColor textSelectionColor;
    std::optional<QColor> caretColor;          // none: the system's
    std::optional<QString> placeholder;        // none: no placeholder
    std::optional<QColor> placeholderColor;    // none: white
    bool isSecured = false;
    bool scrollX = false;
    double extraScrollOffset = 0;
    bool canEdit = true;
    VmToggle::Binding isFocused;               // read only: the owner's focus request
    bool startWithFocus = false;
    std::function<void(QWidget* window)> onWindowFocus;
    std::function<void()> onSubmit;
    std::optional<DeleteAction> onDelete;
    std::optional<DeleteAction> onDeleteForward;
};

class VmTextField;

// The editing field of a plain VmTextField.
class VmInnerTextField : public QLineEdit {
public:
    VmInnerTextField(VmTextField& owner, const VmTextFieldOptions& options);

    // Where the caret stands before unit `i` of the text, for scrolling.
    QPointF cursorPoint(int i, bool movingRight) const;
    // Replaces the selection with the clipboard's plain text without its line
    // feeds; the clipboard itself is left as it was.
    void pasteOneLine();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class VmTextField;
    bool cursorAt(const std::optional<CursorPosition>& position) const;
    void scrollWhileTyping();
    void scrollAfterMoveLeft();
    void scrollAfterMoveRight();

    VmTextField& owner_;
    bool selectable_ = true; // fixed at creation
};

// The editing field of a secure VmTextField: Return on its release submits.
class VmInnerSecureTextField : public QLineEdit {
public:
    VmInnerSecureTextField(VmTextField& owner, const VmTextFieldOptions& options);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    VmTextField& owner_;
};

class VmTextField : public QWidget {
public:
    explicit VmTextField(VmTextFieldOptions options, QWidget* parent = nullptr);
    ~VmTextField() override;

    // Re-applies the owner's values: text, editability, colour, placeholder and focus.
    void refresh();
    // Replaces the options (the field keeps its kind) and refreshes.
    void setOptions(VmTextFieldOptions options);
    const VmTextFieldOptions& options() const { return options_; }

    QLineEdit* field() const { return field_; }
    bool isSecured() const { return options_.isSecured; }
    // True from 0.1 s after a focus request until the release.
    bool didFocus() const { return didFocus_; }

    // Sets the selection colour and caret colour and puts the caret at the end.
    void updateEditorAppearance();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class VmInnerTextField;
    friend class VmInnerSecureTextField;
    void applyPlaceholder();
    void applyFocus();
    void textEdited(const QString& text);

    VmTextFieldOptions options_;
    QLineEdit* field_ = nullptr;
    bool didFocus_ = false;
    bool focusPending_ = false;
    bool placedInWindow_ = false;
};

} // namespace velmora::app
