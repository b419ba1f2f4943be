#include "Velmora/shell/SimulatedHands.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <mutex>

#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedScenario.h"

// The window system's entry points for input, as Qt's own test library uses them.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

namespace velmora::app {

namespace {

using platform::sim::SimulatedScenario;
using Result = SimulatedScenario::Result;

// Far enough apart that no two clicks count as a double click.
int nextTimestamp() {
    static int stamp = 0;
    return stamp += 1000;
}

QString shownText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return text->toPlainText();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) return text->toPlainText();
    return {};
}

bool showable(const QWidget* w) { return w->isVisible() && w->width() > 0 && w->height() > 0; }

std::vector<QWidget*> visibleWindows() {
    std::vector<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (showable(top) && top->windowHandle()) out.push_back(top);
    }
    return out;
}

// Every visible widget of the visible windows, the active window's first.
std::vector<QWidget*> visibleWidgets() {
    auto windows = visibleWindows();
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return w->isActiveWindow(); });
    std::vector<QWidget*> out;
    for (QWidget* top : windows) {
        out.push_back(top);
        for (QWidget* child : top->findChildren<QWidget*>()) {
            if (showable(child)) out.push_back(child);
        }
    }
    return out;
}

bool matches(const QWidget* w, const QJsonObject& event) {
    if (event.contains("widget") && w->objectName() != event["widget"].toString()) return false;
    if (event.contains("class") && !w->inherits(event["class"].toString().toLatin1().constData())) return false;
    if (event.contains("text") && !event.contains("row")) {
        const QString text = event["text"].toString();
        if (shownText(w) != text && w->accessibleName() != text) return false;
    }
    return true;
}

bool takesKeys(const QWindow* window) {
    return window && window->isVisible() && !(window->flags() & Qt::WindowDoesNotAcceptFocus);
}

// The window the keys went to last: a window that never takes the keyboard
// (a notice) can still become the focus window of the offscreen platform when
// shown, and stay it once hidden; the keys stay where they were.
QPointer<QWindow>& lastKeyWindow() {
    static QPointer<QWindow> window;
    return window;
}

// Whether the pointer at `local` of `target`'s window is over `target`: a
// widget shown but cut off by a parent's bounds or shape (a card still
// growing to its new height shows its top last) is out of reach; a press
// there would go to whatever lies under the pointer instead.
bool reaches(QWidget* target, QPoint local) {
    QWidget* top = target->window();
    for (QWidget* w = target; w; w = w->parentWidget()) {
        const QPoint at = w == top ? local : w->mapFrom(top, local);
        if (!w->rect().contains(at)) return false;
        if (const QRegion shape = w->mask(); !shape.isEmpty() && !shape.contains(at)) return false;
        if (w == top) break;
    }
    return true;
}

// The pointer moved to `at`, and pressed there unless it only hovers; an
// error, and nothing done, when `target` is not under the pointer there.
Result click(QWidget* target, QPoint at, bool press = true) {
    QWidget* top = target->window();
    QWindow* window = top->windowHandle();
    const QPointF local = target->mapTo(top, at);
    if (!reaches(target, local.toPoint())) {
        return std::unexpected("\"" + target->objectName().toStdString() + "\" is shown but not where the pointer can reach it");
    }
    const QPointF global = target->mapToGlobal(at);
    top->activateWindow();
    if (press && takesKeys(window)) lastKeyWindow() = window;
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier, nextTimestamp());
    if (!press) return {};
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier, nextTimestamp());
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier, nextTimestamp());
    return {};
}

Result pointerEvent(const QJsonObject& event, bool press) {
    if (!event.contains("widget") && !event.contains("text") && !event.contains("class")) {
        return std::unexpected(std::string("click needs a \"widget\", a \"class\" or a \"text\""));
    }
    int skip = event["index"].toInt(0);
    for (QWidget* w : visibleWidgets()) {
        if (!matches(w, event) || skip-- > 0) continue;
        if (!event.contains("row")) return click(w, w->rect().center(), press);
        auto* view = qobject_cast<QAbstractItemView*>(w);
        if (!view || !view->model()) return std::unexpected("\"" + w->objectName().toStdString() + "\" has no rows");
        const auto* model = view->model();
        int row = -1;
        if (event["row"].isDouble()) {
            row = event["row"].toInt();
        } else {
            for (int r = 0; r < model->rowCount(); ++r) {
                if (model->data(model->index(r, 0), Qt::DisplayRole).toString() == event["row"].toString()) row = r;
                if (row >= 0) break;
            }
        }
        if (row < 0 || row >= model->rowCount()) return std::unexpected("no such row in \"" + w->objectName().toStdString() + "\"");
        const QModelIndex index = model->index(row, 0);
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        // A tile at its middle; a list's row near its top: its title, clear of dividers and gaps below.
        const auto* list = qobject_cast<QListView*>(view);
        const bool tiles = list && list->viewMode() == QListView::IconMode;
        QPoint at = tiles ? rect.center() : QPoint(rect.center().x(), rect.top() + std::min(12, rect.height() / 2));
        // {"at": {"x": -40}}: a point of the row's own, such as a button drawn
        // on it; x counted from the right edge when negative, y from the top
        // (the row's middle when absent).
        if (event["at"].isObject()) {
            const auto point = event["at"].toObject();
            const int x = point["x"].toInt();
            at = QPoint(x < 0 ? rect.right() + 1 + x : rect.left() + x,
                        point.contains("y") ? rect.top() + point["y"].toInt() : rect.center().y());
        }
        return click(view->viewport(), at, press);
    }
    // A menu's item, by its text.
    if (event.contains("text") && !event.contains("widget") && !event.contains("class")) {
        for (QWidget* top : visibleWindows()) {
            auto* menu = qobject_cast<QMenu*>(top);
            if (!menu) continue;
            for (QAction* action : menu->actions()) {
                if (action->isVisible() && action->text() == event["text"].toString()) {
                    return click(menu, menu->actionGeometry(action).center(), press);
                }
            }
        }
    }
    return std::unexpected(std::string("no visible widget matches the click"));
}

Result clickEvent(const QJsonObject& event) { return pointerEvent(event, true); }
// The pointer brought over a widget or a row without a press, as over a tile that shows its controls on hover.
Result hoverEvent(const QJsonObject& event) { return pointerEvent(event, false); }

QWindow* keyboardWindow() {
    QWindow* focus = nullptr;
    if (QWidget* widget = QApplication::focusWidget()) focus = widget->window()->windowHandle();
    if (!focus) focus = QGuiApplication::focusWindow();
    if (takesKeys(focus)) return lastKeyWindow() = focus;
    if (takesKeys(lastKeyWindow())) return lastKeyWindow();
    return nullptr;
}

void key(QWindow* window, int code, Qt::KeyboardModifiers mods, const QString& text) {
    qt_handleKeyEvent(window, QEvent::KeyPress, code, mods, text, false, 1);
    qt_handleKeyEvent(window, QEvent::KeyRelease, code, mods, text, false, 1);
}

// A long text is typed a step at a time, the program's other work (painting,
// other clients of the channel) done between steps, as between a person's keys.
constexpr qint64 typingStepMs = 10;

Result typeEvent(const QJsonObject& event) {
    if (!event["text"].isString()) return std::unexpected(std::string("typeText needs a \"text\""));
    const QString text = event["text"].toString();
    QPointer<QWindow> window = keyboardWindow();
    if (!window) return std::unexpected(std::string("no window has the keyboard focus"));
    QElapsedTimer step;
    step.start();
    for (const QChar c : text) {
        if (step.hasExpired(typingStepMs)) {
            QCoreApplication::processEvents();
            step.restart();
            // The window may have gone meanwhile: the rest goes where the keys go now.
            if (!window) window = keyboardWindow();
            if (!window) return std::unexpected(std::string("no window has the keyboard focus"));
        }
        int code = c.unicode();
        if (c.isLetter() && c.toUpper().unicode() < 128) code = Qt::Key_A + (c.toUpper().unicode() - 'A');
        key(window, code, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
    return {};
}

Result keyEvent(const QJsonObject& event) {
    static const std::pair<const char*, int> names[] = {
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},   {"Space", Qt::Key_Space},
        {"Backspace", Qt::Key_Backspace}, {"Up", Qt::Key_Up},   {"Down", Qt::Key_Down}, {"Left", Qt::Key_Left},
        {"Right", Qt::Key_Right}};
    const QString name = event["key"].toString();
    int code = 0;
    for (const auto& [n, k] : names) {
        if (name == QLatin1String(n)) code = k;
    }
    if (!code && name.size() == 1 && name[0].isLetterOrNumber()) code = name[0].toUpper().unicode();
    if (!code) return std::unexpected("unknown key \"" + name.toStdString() + "\"");
    Qt::KeyboardModifiers mods;
    for (const auto& m : event["modifiers"].toArray()) {
        const QString modifier = m.toString();
        if (modifier == "control") mods |= Qt::ControlModifier;
        else if (modifier == "shift") mods |= Qt::ShiftModifier;
        else if (modifier == "alt" || modifier == "option") mods |= Qt::AltModifier;
        else if (modifier == "meta" || modifier == "command") mods |= Qt::MetaModifier;
        else return std::unexpected("unknown modifier \"" + modifier.toStdString() + "\"");
    }
    QWindow* window = keyboardWindow();
    if (!window) return std::unexpected(std::string("no window has the keyboard focus"));
    const QString text = code == Qt::Key_Return ? QStringLiteral("\r") : code == Qt::Key_Space ? QStringLiteral(" ")
                         : name.size() == 1 && mods == Qt::NoModifier ? name : QString();
    key(window, code, mods, text);
    return {};
}

QJsonValue screen() {
    QJsonArray windows;
    for (QWidget* top : visibleWindows()) {
        QJsonArray texts, widgets, rows;
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            for (QAction* action : menu->actions()) {
                if (action->isVisible() && !action->text().isEmpty()) texts.append(action->text());
            }
        }
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!showable(w)) continue;
            if (const QString t = shownText(w); !t.isEmpty()) texts.append(t);
            else if (!w->accessibleName().isEmpty()) texts.append(w->accessibleName());
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) widgets.append(w->objectName());
            if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model() && view->model()->rowCount() < 200) {
                for (int r = 0; r < view->model()->rowCount(); ++r) rows.append(view->model()->data(view->model()->index(r, 0)).toString());
            }
        }
        windows.append(QJsonObject{{"objectName", top->objectName()},
                                   {"title", top->windowTitle()},
                                   {"active", top->isActiveWindow()},
                                   {"frame", QJsonObject{{"x", top->frameGeometry().x()}, {"y", top->frameGeometry().y()},
                                                         {"width", top->frameGeometry().width()}, {"height", top->frameGeometry().height()}}},
                                   {"texts", texts},
                                   {"widgets", widgets},
                                   {"rows", rows}});
    }
    return windows;
}

} // namespace

void SimulatedHands::registerCommands() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& scenario = SimulatedScenario::shared();
        scenario.registerEvent("click", clickEvent);
        scenario.registerEvent("hover", hoverEvent);
        scenario.registerEvent("typeText", typeEvent);
        scenario.registerEvent("pressKey", keyEvent);
        platform::sim::SimulatedControlChannel::addStatePart("screen", screen);
    });
}

} // namespace velmora::app
