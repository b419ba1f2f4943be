#include "Velmora/settings/ShortcutRecorder.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <unordered_map>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/LayoutHelpers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

namespace {

// A click this close outside the field still counts as inside.
constexpr int kClickSlop = 3;

// The action behind the field's own clear button.
constexpr const char* kClearActionName = "_q_qlineeditclearaction";

// Qt keys to the virtual key codes shortcuts are stored with (a US layout;
// shifted symbols give their key's code).
const std::unordered_map<int, std::uint16_t>& keyCodes() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<int, std::uint16_t>{
            {Qt::Key_A, 0},  {Qt::Key_S, 1},  {Qt::Key_D, 2},  {Qt::Key_F, 3},  {Qt::Key_H, 4},  {Qt::Key_G, 5},
            {Qt::Key_Z, 6},  {Qt::Key_X, 7},  {Qt::Key_C, 8},  {Qt::Key_V, 9},  {Qt::Key_B, 11}, {Qt::Key_Q, 12},
            {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15}, {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_O, 31},
            {Qt::Key_U, 32}, {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_K, 40},
            {Qt::Key_N, 45}, {Qt::Key_M, 46},
            {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_5, 23}, {Qt::Key_6, 22},
            {Qt::Key_7, 26}, {Qt::Key_8, 28}, {Qt::Key_9, 25}, {Qt::Key_0, 29},
            {Qt::Key_Exclam, 18}, {Qt::Key_At, 19}, {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21}, {Qt::Key_Percent, 23},
            {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26}, {Qt::Key_Asterisk, 28}, {Qt::Key_ParenLeft, 25},
            {Qt::Key_ParenRight, 29},
            {Qt::Key_Equal, 24}, {Qt::Key_Plus, 24}, {Qt::Key_Minus, 27}, {Qt::Key_Underscore, 27},
            {Qt::Key_BracketRight, 30}, {Qt::Key_BraceRight, 30}, {Qt::Key_BracketLeft, 33}, {Qt::Key_BraceLeft, 33},
            {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_Semicolon, 41}, {Qt::Key_Colon, 41},
            {Qt::Key_Backslash, 42}, {Qt::Key_Bar, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Less, 43}, {Qt::Key_Slash, 44},
            {Qt::Key_Question, 44}, {Qt::Key_Period, 47}, {Qt::Key_Greater, 47}, {Qt::Key_QuoteLeft, 50},
            {Qt::Key_AsciiTilde, 50},
            {Qt::Key_Return, 36}, {Qt::Key_Enter, 76}, {Qt::Key_Tab, 48}, {Qt::Key_Backtab, 48}, {Qt::Key_Space, 49},
            {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53}, {Qt::Key_Delete, 117}, {Qt::Key_Help, 114},
            {Qt::Key_Home, 115}, {Qt::Key_End, 119}, {Qt::Key_PageUp, 116}, {Qt::Key_PageDown, 121},
            {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125}, {Qt::Key_Up, 126}, {Qt::Key_Clear, 71},
        };
        const std::uint16_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (int i = 0; i < 20; ++i) (*t)[Qt::Key_F1 + i] = functionKeys[i];
        return t;
    }();
    return *table;
}

// Keys of the numeric pad, when Qt marks the press as coming from it.
const std::unordered_map<int, std::uint16_t>& keypadCodes() {
    static const std::unordered_map<int, std::uint16_t> table = {
        {Qt::Key_0, 82}, {Qt::Key_1, 83}, {Qt::Key_2, 84},        {Qt::Key_3, 85},        {Qt::Key_4, 86},
        {Qt::Key_5, 87}, {Qt::Key_6, 88}, {Qt::Key_7, 89},        {Qt::Key_8, 91},        {Qt::Key_9, 92},
        {Qt::Key_Period, 65}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69}, {Qt::Key_Minus, 78}, {Qt::Key_Slash, 75},
        {Qt::Key_Equal, 81}, {Qt::Key_Enter, 76},
    };
    return table;
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

// Qt's portable modifiers stand for the Mac keys as Qt itself maps them:
// Control is the command key, Meta the control key.
std::int64_t carbonModifiers(Qt::KeyboardModifiers m) {
    std::int64_t bits = 0;
    if (m & Qt::ControlModifier) bits |= 0x100;
    if (m & Qt::ShiftModifier) bits |= 0x200;
    if (m & Qt::AltModifier) bits |= 0x800;
    if (m & Qt::MetaModifier) bits |= 0x1000;
    return bits;
}

bool noModifiers(Qt::KeyboardModifiers m) {
    return !(m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

KeyboardShortcuts::Recorder::Recorder(const Name& name, std::optional<CustomFont> customFont, OnChange onChange, QWidget* parent)
    : QLineEdit(parent), name_(name), customFont_(std::move(customFont)), onChange_(std::move(onChange)) {
    setObjectName("shortcutRecorder");
    setAccessibleName(LocalizedStrings::recordShortcut());
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setClearButtonEnabled(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    showText(LocalizedStrings::recordShortcut(), true);
    showStoredShortcut();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { textWasEdited(text); });
    QPointer<Recorder> self(this);
    nameChange_ = shortcutByNameDidChange().sink([self](const Name& changed) {
        if (self && changed.rawValue == self->name_.rawValue) self->showStoredShortcut();
    });
}

KeyboardShortcuts::Recorder::~Recorder() {
    if (recording_) {
        qApp->removeEventFilter(this);
        setHandlersSuspended(false);
    }
}

QWidget* KeyboardShortcuts::Recorder::labeled(const QString& title, const Name& name, OnChange onChange, QWidget* parent) {
    auto* label = new QLabel(title);
    label->setObjectName("recorderLabel");
    label->setTextFormat(Qt::PlainText);
    return labeled(name, std::move(onChange), label, parent);
}

QWidget* KeyboardShortcuts::Recorder::labeled(const Name& name, OnChange onChange, QWidget* label, QWidget* parent) {
    return formLabeled(new Recorder(name, std::nullopt, std::move(onChange)), label, parent);
}

void KeyboardShortcuts::Recorder::setShortcutName(const Name& name) {
    const bool changed = name.rawValue != name_.rawValue;
    name_ = name;
    if (changed) showStoredShortcut();
}

QString KeyboardShortcuts::Recorder::shortcutText(const Shortcut& shortcut) {
    return QString::fromStdString(shortcut.displayText());
}

std::optional<KeyboardShortcuts::Shortcut> KeyboardShortcuts::Recorder::shortcutFor(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        if (auto it = keypadCodes().find(qtKey); it != keypadCodes().end()) return Shortcut(it->second, carbonModifiers(modifiers));
    }
    auto it = keyCodes().find(qtKey);
    if (it == keyCodes().end()) return std::nullopt;
    return Shortcut(it->second, carbonModifiers(modifiers));
}

QSize KeyboardShortcuts::Recorder::sizeHint() const { return {minimumWidth, QLineEdit::sizeHint().height()}; }

void KeyboardShortcuts::Recorder::showText(const QString& text, bool asPlaceholder) {
    if (customFont_) {
        setFont(customFont_->first);
        style::setTextColor(*this, customFont_->second);
        QPalette palette = this->palette();
        palette.setColor(QPalette::All, QPalette::PlaceholderText, customFont_->second);
        // The text sits on its container's own colour.
        palette.setColor(QPalette::All, QPalette::Base, Qt::transparent);
        setPalette(palette);
    }
    if (asPlaceholder) {
        setPlaceholderText(text);
    } else {
        setText(text);
    }
}

void KeyboardShortcuts::Recorder::showStoredShortcut() {
    const auto stored = storedShortcut(name_);
    // The clear button shows exactly while there is text.
    showText(stored ? shortcutText(*stored) : QString(), false);
}

bool KeyboardShortcuts::Recorder::event(QEvent* event) {
    if (recording_ && event->type() == QEvent::ShortcutOverride) {
        // While recording every key is ours, not the menus'.
        event->accept();
        return true;
    }
    if (recording_ && event->type() == QEvent::KeyPress) {
        auto& key = static_cast<QKeyEvent&>(*event);
        // A plain Tab moves the focus on, which ends recording.
        if (key.key() == Qt::Key_Tab && noModifiers(key.modifiers())) return QLineEdit::event(event);
        recordKey(key);
        return true;
    }
    if (recording_ && event->type() == QEvent::KeyRelease) return true;
    return QLineEdit::event(event);
}

bool KeyboardShortcuts::Recorder::recordKey(QKeyEvent& key) {
    const int code = key.key();
    const bool plain = noModifiers(key.modifiers());
    if (code == Qt::Key_Escape && plain) {
        endEditing();
        if (onRecordingCancelled) onRecordingCancelled();
        return true;
    }
    if ((code == Qt::Key_Backspace || code == Qt::Key_Delete) && plain) {
        if (!text().isEmpty()) {
            QPointer<Recorder> self(this);
            emptiedByUser_ = false;
            if (auto* clearAction = findChild<QAction*>(kClearActionName)) clearAction->trigger();
            // The clear button reports the emptied field itself when it acts.
            if (self && !emptiedByUser_) {
                clear();
                textWasEdited(QString());
            }
        }
        return true;
    }
    if (isModifierKey(code)) return true;
    const auto shortcut = shortcutFor(code, key.modifiers());
    if (!shortcut) {
        QApplication::beep();
        return true;
    }
    showText(shortcutText(*shortcut), false);
    assignShortcut(*shortcut, name_);
    QPointer<Recorder> self(this);
    if (onChange_) onChange_(*shortcut);
    if (self) endEditing();
    return true;
}

void KeyboardShortcuts::Recorder::textWasEdited(const QString& text) {
    if (!text.isEmpty()) return;
    emptiedByUser_ = true;
    assignShortcut(std::nullopt, name_);
    QPointer<Recorder> self(this);
    if (onChange_) onChange_(std::nullopt);
    if (self && isVisible()) setFocus(Qt::OtherFocusReason);
}

void KeyboardShortcuts::Recorder::endEditing() {
    if (hasFocus()) {
        clearFocus();
    } else if (recording_) {
        stopRecording(false);
    }
}

void KeyboardShortcuts::Recorder::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        // A window that becomes active does not hand the recorder its focus.
        QPointer<Recorder> self(this);
        QMetaObject::invokeMethod(this, [self] {
            if (self && self->hasFocus() && !self->recording_) self->clearFocus();
        }, Qt::QueuedConnection);
        return;
    }
    startRecording();
}

void KeyboardShortcuts::Recorder::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!recording_) return;
    const bool windowResigned = event->reason() == Qt::ActiveWindowFocusReason;
    QPointer<Recorder> self(this);
    stopRecording(windowResigned);
    // Coming back to the window does not start recording again.
    if (self && windowResigned) clearFocus();
}

void KeyboardShortcuts::Recorder::startRecording() {
    if (recording_) return;
    recording_ = true;
    showText(LocalizedStrings::recordShortcut(), false);
    deselect();
    // No caret while recording: keys are taken as a shortcut, never typed,
    // and a read-only field draws none. Its clear button still clears.
    setReadOnly(true);
    if (auto* clearAction = findChild<QAction*>(kClearActionName)) clearAction->setEnabled(true);
    setHandlersSuspended(true);
    qApp->installEventFilter(this);
}

void KeyboardShortcuts::Recorder::stopRecording(bool windowResigned) {
    if (!recording_) return;
    recording_ = false;
    qApp->removeEventFilter(this);
    setReadOnly(false);
    // Recording that took no new shortcut shows the stored one again.
    showStoredShortcut();
    setHandlersSuspended(false);
    if (onRecordingEnded) onRecordingEnded(windowResigned);
}

bool KeyboardShortcuts::Recorder::eventFilter(QObject* watched, QEvent* event) {
    if (recording_ && event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        const auto& mouse = static_cast<QMouseEvent&>(*event);
        const QPoint at = mapFromGlobal(mouse.globalPosition().toPoint());
        const bool inside = rect().adjusted(-kClickSlop, -kClickSlop, kClickSlop, kClickSlop).contains(at);
        if (!inside && (target == this || !isAncestorOf(target))) {
            QPointer<Recorder> self(this);
            endEditing();
            (void)self;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

} // namespace velmora::app
