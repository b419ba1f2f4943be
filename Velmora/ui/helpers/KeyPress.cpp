#include "Velmora/ui/helpers/KeyPress.h"

#include <QAbstractScrollArea>
#include <QShortcut>

#include "Velmora/ui/helpers/Styles.h"

namespace velmora::app {

HandleKeyPress::HandleKeyPress(Qt::Key key, Qt::KeyboardModifiers modifiers, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent), key_(key), modifiers_(modifiers), action_(std::move(action)) {
    Styles::transparentButton(*this);
    // The window's shortcut, live while this control is part of a shown screen.
    shortcut_ = new QShortcut(sequence(), this);
    shortcut_->setContext(Qt::WindowShortcut);
    shortcut_->setAutoRepeat(false);
    QObject::connect(shortcut_, &QShortcut::activated, this, [this] {
        if (action_) action_();
    });
}

HandleKeyPress::HandleKeyPress(QChar key, Qt::KeyboardModifiers modifiers, std::function<void()> action,
                               QWidget* parent)
    : HandleKeyPress(static_cast<Qt::Key>(key.toUpper().unicode()), modifiers, std::move(action), parent) {}

QKeySequence HandleKeyPress::sequence() const { return QKeySequence(QKeyCombination(modifiers_, Qt::Key(key_))); }

void HandleKeyPress::setModifiers(Qt::KeyboardModifiers modifiers) {
    modifiers_ = modifiers;
    shortcut_->setKey(sequence());
}

void hideListIndicators(QAbstractScrollArea& list) {
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

} // namespace velmora::app
