#pragma once
// Counts the paints of a widget that cover the whole of it, once installed
// as its event filter: a repaint of the whole view, not of one part.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QWidget>

namespace velmora::test {

struct WholePaints : QObject {
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->rect().contains(widget->rect())) ++count;
        return false;
    }
};

} // namespace velmora::test
