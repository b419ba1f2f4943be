#include "Velmora/ui/helpers/OnScreen.h"

#include <QEvent>
#include <QExposeEvent>
#include <QWidget>
#include <QWindow>

namespace velmora::app {

OnScreenWatch::OnScreenWatch(QWidget* view, std::function<void(bool)> changed)
    : QObject(view), view_(view), changed_(std::move(changed)) {
    view_->installEventFilter(this);
    recheck();
}

bool OnScreenWatch::eventFilter(QObject* watched, QEvent* event) {
    // Hiding a parent, a stack turning to another page and minimising the
    // window all reach the view as hide events (spontaneous ones leave it
    // "visible"); covering reaches only the window, as an expose event.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched == view_) recheck();
        break;
    case QEvent::Expose:
        if (watched == window_) {
            // A report of nothing to draw is how a covered window hears of it.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
            exposed_ = window_->isExposed() && !static_cast<QExposeEvent*>(event)->region().isEmpty();
QT_WARNING_POP
            recheck();
        }
        break;
    default:
        break;
    }
    return false;
}

void OnScreenWatch::recheck() {
    QWidget* top = view_->window();
    QWindow* handle = top->windowHandle();
    if (handle != window_) {
        if (window_) window_->removeEventFilter(this);
        window_ = handle;
        exposed_ = handle && handle->isExposed();
        if (handle) handle->installEventFilter(this);
    }
    const bool now = view_->isVisible() && !top->isMinimized() && handle && exposed_;
    if (now == onScreen_) return;
    onScreen_ = now;
    changed_(now);
}

} // namespace velmora::app
