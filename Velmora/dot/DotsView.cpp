#include "Velmora/dot/DotsView.h"

#include <algorithm>

#include <QPointer>
#include <QTimer>

#include "Velmora/app/PillNotification.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/InvokedDot.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

DotPanelContent* makeDotsView(const std::shared_ptr<DotsViewModel>& model, QWidget* parent) {
    return new DotsView(model, PillNotificationHandler::shared(), AudioRecorderManager::shared(), parent);
}

DotsView::DotsView(std::shared_ptr<DotsViewModel> dotsViewModel, PillNotificationHandler& pillNotificationHandler,
                   AudioRecorderManager& audioRecorderManager, QWidget* parent)
    : DotPanelContent(parent), dotsViewModel_(std::move(dotsViewModel)) {
    setObjectName("dotsView");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(int(DOTS_WINDOW_WIDTH), int(DOTS_WINDOW_HEIGHT));
    dot_ = new InvokedDot(dotsViewModel_, pillNotificationHandler, audioRecorderManager, this);
    dot_->onLayoutChanged = [this] { place(); };
    dot_->onHoverChanged = [this](bool hovering) { hoverChanged(hovering); };
    place();
}

DotsView::~DotsView() {
    if (const auto timer = dotsViewModel_->hideDraggingDotTimer.load()) timer->stop();
    dot_->onLayoutChanged = nullptr;
    dot_->onHoverChanged = nullptr;
}

QRect DotsView::dotBox() const { return dot_->box().translated(dot_->pos()); }

void DotsView::setPlacement(QPoint offset, QRect visibleArea) {
    offset_ = offset;
    visibleArea_ = visibleArea;
    place();
}

void DotsView::place() {
    const VeDotsAlignment alignment = dotsViewModel_->dotsAlignment.value();
    const bool right = isRightAlignment(alignment);
    const bool top = isTopAlignment(alignment);
    const QSize box = dot_->box().size();
    // In its corner, where the window's side puts it...
    int x = (right ? width() - edgePadding - sidePadding - box.width() : edgePadding + sidePadding) + offset_.x();
    int y = (top ? edgePadding : height() - edgePadding - box.height()) + offset_.y();
    // ...unless that leaves the screen: then the dot, the pill or the card shifts
    // to stay whole, its own corner's edges first where it cannot fit at all.
    const QRect area = (visibleArea_.isValid() ? visibleArea_ : rect()).adjusted(edgePadding, edgePadding, -edgePadding, -edgePadding);
    const auto keep = [](int at, int length, int low, int high, bool keepHigh) {
        if (length > high - low) return keepHigh ? high - length : low;
        return std::clamp(at, low, high - length);
    };
    x = keep(x, box.width(), area.left(), area.right() + 1, right);
    y = keep(y, box.height(), area.top(), area.bottom() + 1, false);
    dot_->move(QPoint(x, y) - dot_->box().topLeft());
    inputRegionChanged();
}

QRegion DotsView::inputRegion() const { return dot_->drawnRegion().translated(dot_->pos()); }

void DotsView::hoverChanged(bool hovering) {
    draggingDotOnHover_ = hovering;
    if (hovering) {
        QPointer<DotsView> self(this);
        Activity::animateOnMain([self] {
            if (self) self->draggingDotVisible_ = true;
        });
        return;
    }
    if (const auto timer = dotsViewModel_->hideDraggingDotTimer.load()) timer->stop();
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    QPointer<DotsView> self(this);
    QObject::connect(timer.get(), &QTimer::timeout, this, [self] {
        if (self) self->hideDraggingDotIfIdle();
    });
    timer->start(int(hideDraggingDotDelay * 1000));
    dotsViewModel_->hideDraggingDotTimer.store(timer);
}

void DotsView::hideDraggingDotIfIdle() {
    if (draggingDotOnHover_) return;
    if (dotsViewModel_->draggingDotIsHolding.value()) return;
    QPointer<DotsView> self(this);
    Activity::animateOnMain([self] {
        if (self) self->draggingDotVisible_ = false;
    });
    dotsViewModel_->hideDraggingDotTimer.store(nullptr);
}

} // namespace velmora::app
