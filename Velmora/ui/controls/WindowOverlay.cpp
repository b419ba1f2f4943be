#include "Velmora/ui/controls/WindowOverlay.h"

#include <QEvent>

namespace velmora::app {

WindowOverlay::WindowOverlay(QWidget& anchor, std::function<QPoint(QWidget&)> place)
    : QObject(&anchor), anchor_(&anchor), place_(std::move(place)) {
    anchor.installEventFilter(this);
}

WindowOverlay::~WindowOverlay() {
    if (overlay_) delete overlay_.data();
}

void WindowOverlay::show(QWidget* overlay) {
    clear();
    if (!anchor_ || !overlay) return;
    QWidget* host = anchor_->window() != anchor_ ? anchor_->window() : anchor_->parentWidget();
    if (!host) {
        delete overlay;
        return;
    }
    if (window_ != host) {
        if (window_) window_->removeEventFilter(this);
        window_ = host;
        host->installEventFilter(this);
    }
    overlay_ = overlay;
    overlay->setParent(host);
    overlay->adjustSize();
    reposition();
    overlay->setVisible(anchor_->isVisible());
    overlay->raise();
}

void WindowOverlay::clear() {
    if (!overlay_) return;
    overlay_->hide();
    overlay_->deleteLater();
    overlay_ = nullptr;
}

void WindowOverlay::reposition() {
    if (overlay_ && anchor_) overlay_->move(place_(*overlay_));
}

bool WindowOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        reposition();
        break;
    case QEvent::Show:
        if (watched == anchor_ && overlay_) {
            reposition();
            overlay_->show();
            overlay_->raise();
        }
        break;
    case QEvent::Hide:
        if (watched == anchor_ && overlay_) overlay_->hide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora::app
