#include "Velmora/ui/controls/VmTextField.h"

#include <cmath>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "Velmora/ui/helpers/Fonts.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace {

constexpr double kFocusSettleSeconds = 0.1;

void applyColors(QLineEdit& field, const VmTextFieldOptions& o) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::Text, o.foregroundColor);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, o.textSelectionColor);
    palette.setColor(QPalette::HighlightedText, o.foregroundColor);
    palette.setColor(QPalette::PlaceholderText, o.placeholderColor.value_or(QColor(Qt::white)));
    field.setPalette(palette);
}

void setUp(QLineEdit& field, const VmTextFieldOptions& o) {
    field.setFrame(false);
    field.setAutoFillBackground(false);
    field.setFont(o.font);
    applyColors(field, o);
    field.setText(o.text.get ? o.text.get() : QString());
}

// The scroll area the field is laid out in, and the field's x in its content.
QScrollArea* enclosingScrollArea(const QWidget& widget) {
    for (QWidget* w = widget.parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    }
    return nullptr;
}

} // namespace

// ---- plain field -------------------------------------------------------------

VmInnerTextField::VmInnerTextField(VmTextField& owner, const VmTextFieldOptions& options) : owner_(owner) {
    setUp(*this, options);
    if (!options.canEdit) {
        // Neither editable nor selectable; later updates change only the editability.
        setReadOnly(true);
        setFocusPolicy(Qt::NoFocus);
        selectable_ = false;
    }
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        owner_.textEdited(text);
        scrollWhileTyping();
    });
}

bool VmInnerTextField::cursorAt(const std::optional<CursorPosition>& position) const {
    if (!position) return true;
    if (hasSelectedText()) return false;
    return *position == CursorPosition::start ? cursorPosition() == 0 : cursorPosition() == text().size();
}

QPointF VmInnerTextField::cursorPoint(int i, bool movingRight) const {
    if (i <= 0) return {0, 0};
    const double x = stringWidth(text().left(i), font()) + (movingRight ? 2 : 1);
    return {x, height() / 2.0};
}

void VmInnerTextField::scrollWhileTyping() {
    const auto& o = owner_.options_;
    QScrollArea* area = o.scrollX ? enclosingScrollArea(*this) : nullptr;
    if (!area || visibleRegion().boundingRect().width() >= width()) return;
    const double x0 = owner_.mapTo(area->widget(), QPoint(0, 0)).x();
    const double x = cursorPoint(cursorPosition(), true).x() + x0 - area->viewport()->width() + o.extraScrollOffset;
    if (x > area->horizontalScrollBar()->value()) area->horizontalScrollBar()->setValue(int(std::lround(x)));
}

void VmInnerTextField::scrollAfterMoveLeft() {
    QScrollArea* area = owner_.options_.scrollX ? enclosingScrollArea(*this) : nullptr;
    const int a = hasSelectedText() ? selectionStart() : cursorPosition();
    if (!area || a <= 0) return;
    const double x0 = owner_.mapTo(area->widget(), QPoint(0, 0)).x();
    const double x = cursorPoint(a - 1, false).x() + x0;
    if (x < area->horizontalScrollBar()->value()) area->horizontalScrollBar()->setValue(int(std::lround(x)));
}

void VmInnerTextField::scrollAfterMoveRight() {
    QScrollArea* area = owner_.options_.scrollX ? enclosingScrollArea(*this) : nullptr;
    const int a = hasSelectedText() ? selectionStart() : cursorPosition();
    if (!area || a >= text().size()) return;
    const double x0 = owner_.mapTo(area->widget(), QPoint(0, 0)).x();
    const double x = cursorPoint(a + 1, true).x() + x0 - area->viewport()->width();
    if (x > area->horizontalScrollBar()->value()) area->horizontalScrollBar()->setValue(int(std::lround(x)));
}

void VmInnerTextField::pasteOneLine() {
    if (isReadOnly()) return;
    const QString clip = QGuiApplication::clipboard()->text();
    if (clip.isNull()) {
        paste();
        return;
    }
    QString line = clip;
    line.remove(u'\n');
    insert(line);
    owner_.textEdited(text());
    scrollWhileTyping();
}

void VmInnerTextField::keyPressEvent(QKeyEvent* event) {
    const auto& o = owner_.options_;
    if (event->matches(QKeySequence::Paste)) {
        pasteOneLine();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        if (o.onDelete && o.onDelete->action && cursorAt(o.onDelete->executeIfCursorAt)) o.onDelete->action();
        break;
    case Qt::Key_Delete:
        if (o.onDeleteForward && o.onDeleteForward->action && cursorAt(o.onDeleteForward->executeIfCursorAt)) {
            o.onDeleteForward->action();
        }
        break;
    case Qt::Key_Left:
        scrollAfterMoveLeft();
        break;
    case Qt::Key_Right:
        scrollAfterMoveRight();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (o.onSubmit) o.onSubmit();
        break;
    default:
        break;
    }
    // The standard behaviour of every key follows.
    QLineEdit::keyPressEvent(event);
}

void VmInnerTextField::mousePressEvent(QMouseEvent* event) {
    if (selectable_) QLineEdit::mousePressEvent(event); else event->ignore();
}

void VmInnerTextField::mouseMoveEvent(QMouseEvent* event) {
    if (selectable_) QLineEdit::mouseMoveEvent(event); else event->ignore();
}

void VmInnerTextField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (selectable_) QLineEdit::mouseDoubleClickEvent(event); else event->ignore();
}

void VmInnerTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    owner_.updateEditorAppearance();
}

void VmInnerTextField::focusOutEvent(QFocusEvent* event) {
    owner_.updateEditorAppearance();
    QLineEdit::focusOutEvent(event);
}

void VmInnerTextField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste")) continue;
        action->disconnect();
        connect(action, &QAction::triggered, this, [this] { pasteOneLine(); });
    }
    menu->popup(event->globalPos());
}

// ---- secure field ------------------------------------------------------------

VmInnerSecureTextField::VmInnerSecureTextField(VmTextField& owner, const VmTextFieldOptions& options) : owner_(owner) {
    setUp(*this, options);
    setEchoMode(QLineEdit::Password);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { owner_.textEdited(text); });
}

void VmInnerSecureTextField::keyPressEvent(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

void VmInnerSecureTextField::keyReleaseEvent(QKeyEvent* event) {
    // Return only; the keypad's Enter does not submit.
    if (event->key() == Qt::Key_Return && owner_.options_.onSubmit) owner_.options_.onSubmit();
}

void VmInnerSecureTextField::focusOutEvent(QFocusEvent* event) {
    owner_.updateEditorAppearance();
    QLineEdit::focusOutEvent(event);
}

// ---- the field ---------------------------------------------------------------

VmTextField::VmTextField(VmTextFieldOptions options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    if (options_.isSecured) {
        field_ = new VmInnerSecureTextField(*this, options_);
    } else {
        field_ = new VmInnerTextField(*this, options_);
    }
    field_->setObjectName("field");
    setFocusProxy(field_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(field_);
    applyPlaceholder();
}

void VmTextField::setOptions(VmTextFieldOptions options) {
    options.isSecured = options_.isSecured;
    options_ = std::move(options);
    refresh();
}

void VmTextField::refresh() {
    const QString text = options_.text.get ? options_.text.get() : QString();
    if (field_->text() != text) field_->setText(text);
    field_->setReadOnly(!options_.canEdit);
    applyColors(*field_, options_);
    applyPlaceholder();
    applyFocus();
}

void VmTextField::applyPlaceholder() {
    field_->setPlaceholderText(options_.placeholder.value_or(QString()));
    if (options_.placeholder) field_->setAccessibleName(*options_.placeholder);
}

void VmTextField::applyFocus() {
    const bool requested = options_.isFocused.get && options_.isFocused.get();
    QPointer<VmTextField> self(this);
    if (requested && !didFocus_) {
        field_->setFocus(Qt::OtherFocusReason);
        if (focusPending_) return;
        focusPending_ = true;
        DispatchQueue::main().asyncAfter(kFocusSettleSeconds, [self] {
            if (!self) return;
            self->focusPending_ = false;
            self->didFocus_ = true;
            self->applyFocus(); // a release asked for meanwhile is carried out now
        });
    } else if (!requested && didFocus_) {
        DispatchQueue::main().async([self] {
            if (!self) return;
            self->field_->clearFocus();
            self->didFocus_ = false;
            self->applyFocus();
        });
    }
}

void VmTextField::textEdited(const QString& text) {
    if (options_.text.set) options_.text.set(text);
}

// The field reports losing focus to this owner: it goes first, while the
// owner is still whole, not from QWidget's destructor.
VmTextField::~VmTextField() { delete field_; }

void VmTextField::updateEditorAppearance() {
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Highlight, options_.textSelectionColor);
    field_->setPalette(palette);
    if (options_.caretColor) NSTextField::customizeCaretColor(*field_, *options_.caretColor);
    field_->deselect();
    field_->setCursorPosition(field_->text().size());
}

void VmTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (placedInWindow_ || options_.isSecured) return;
    placedInWindow_ = true;
    QWidget* win = window();
    bool madeKey = false;
    if (options_.startWithFocus) {
        options_.startWithFocus = false;
        if (!win->isActiveWindow()) win->activateWindow();
        field_->setFocus(Qt::OtherFocusReason);
        madeKey = true; // activation lands later; the window was asked to become key
    }
    if ((madeKey || win->isActiveWindow()) && options_.onWindowFocus) options_.onWindowFocus(win);
}

} // namespace velmora::app
