#pragma once
// Frame shorthands, an enabled switch, a hover cursor, a conditional
// transform, and actions run on a global shortcut's key events.
#include <functional>
#include <optional>

#include <QCursor>
#include <QWidget>

namespace velmora::app {

// A square of `side` (nothing fixed when empty).
void frame(QWidget& view, std::optional<double> side);
// At most `maxWidth` wide; exactly `height` high when given.
void frameMaxWidth(QWidget& view, double maxWidth, std::optional<double> height);
// Exactly `width` wide when given; at most `maxHeight` high.
void frameMaxHeight(QWidget& view, std::optional<double> width, double maxHeight);

// Disabled exactly when `isEnabled` is false (controls inside follow).
void enabled(QWidget& view, bool isEnabled);

// Shows `cursor` while the pointer is over the view: pushed once on entering
// (not again while it is already the current one), popped once on leaving.
void cursor(QWidget& view, const QCursor& cursor);

// `transform(view)` when `condition` holds, else the view itself. The two
// are different widgets: switching the condition replaces one with the other.
QWidget* applyIf(bool condition, QWidget* view, const std::function<QWidget*(QWidget*)>& transform);

// `label` then `view` in one row from the leading edge, the first text
// baselines of the two level with each other. Both become the row's children.
QWidget* formLabeled(QWidget* view, QWidget* label, QWidget* parent = nullptr);

enum class ShortcutEventType { keyDown, keyUp };
// Registers `yield` for a shortcut's key-down and key-up events and returns
// what removes the registration (KeyboardShortcuts' eventStream has this shape).
using ShortcutEventStream = std::function<std::function<void()>(std::function<void(ShortcutEventType)> yield)>;

// While the view is shown, runs `perform` on the main thread for every event
// of the shortcut, one at a time and in order; none is dropped.
void onShortcutEvent(QWidget& view, ShortcutEventStream stream, std::function<void(ShortcutEventType)> perform);
// The same for events of one type only.
void onShortcutEvent(QWidget& view, ShortcutEventStream stream, ShortcutEventType type, std::function<void()> perform);

} // namespace velmora::app
