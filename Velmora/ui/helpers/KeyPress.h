#pragma once
// An invisible control that runs an action when its key combination is
// pressed in its window, and a switch that hides a list's scroll indicators.
#include <functional>

#include <QKeySequence>
#include <QWidget>

class QAbstractScrollArea;
class QShortcut;

namespace velmora::app {

class HandleKeyPress : public QWidget {
public:
    // `key` alone when `modifiers` is empty (Qt::ControlModifier stands for Command).
    HandleKeyPress(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> action,
                   QWidget* parent = nullptr);
    // A character key such as 'F'.
    HandleKeyPress(QChar key, Qt::KeyboardModifiers modifiers, std::function<void()> action,
                   QWidget* parent = nullptr);

    Qt::KeyboardModifiers modifiers() const { return modifiers_; }
    void setModifiers(Qt::KeyboardModifiers modifiers);
    QKeySequence sequence() const;

private:
    int key_;
    Qt::KeyboardModifiers modifiers_;
    std::function<void()> action_;
    QShortcut* shortcut_;
};

// Hides both scroll indicators of the list.
void hideListIndicators(QAbstractScrollArea& list);

} // namespace velmora::app
