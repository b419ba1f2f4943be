#include "Velmora/dot/InvokedDot.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include "Velmora/dot/DotVisuals.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/InvokedCardView.h"
#include "Velmora/dot/PillNotificationView.h"
#include "Velmora/dot/RecordingWatch.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace {

constexpr int kDot = int(DOT_SIZE);
// Padding of the dot on its corner's side, and the card's padding while closed.
constexpr int kDotEdgePadding = 10;
constexpr int kClosedCardPadding = 16;
// In the pill state the dot sits a little higher (top corners) or lower
// (bottom corners), so it is centred on the pill.
constexpr int kPillTopPadding = 3;
constexpr int kPillBottomPadding = -7;
// What the ring and the shadows add around the dot's frame, for the drawn region.
constexpr int kRingOutset = 2;
constexpr int kShadowReach = 8;

} // namespace

InvokedDot::InvokedDot(std::shared_ptr<DotsViewModel> dotsVM, PillNotificationHandler& pillNotificationHandler,
                       AudioRecorderManager& audioRecorder, QWidget* parent)
    : QWidget(parent), dotsVM_(std::move(dotsVM)), pills_(pillNotificationHandler), audioRecorder_(audioRecorder) {
    setObjectName("invokedDot");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);

    card_ = new InvokedCardView(dotsVM_, this);
    // The card reads left to right whichever side it grows toward.
    card_->setLayoutDirection(Qt::LeftToRight);
    card_->hide();
    card_->onSizeChanged = [this] { relayout(); };
    cardLayer_.view = card_;
    cardLayer_.scale = 0;

    dot_ = new DotMainView(false, this);
    dotLayer_.view = dot_;

    dotTap_ = new TapHandlerView([this] { openCard(); }, this);
    dotTap_->setObjectName("dotTap");
    dotTap_->setCursor(Qt::PointingHandCursor);
    pillTap_ = new TapHandlerView([this] {
        if (shownPill_) openCard(*shownPill_);
    }, this);
    pillTap_->setObjectName("pillTap");
    pillTap_->setCursor(Qt::PointingHandCursor);
    pillTap_->hide();

    for (Layer* layer : {&cardLayer_, &dotLayer_}) {
        layer->animation = new QVariantAnimation(this);
        Activity::configure(*layer->animation);
        connect(layer->animation, &QVariantAnimation::valueChanged, this, [this, layer](const QVariant& v) {
            layer->scale = v.toDouble();
            update();
        });
        connect(layer->animation, &QVariantAnimation::finished, this, [this, layer] {
            layer->view->setVisible(layer->scale >= 1);
            layer->picture = QImage();
            update();
            if (onLayoutChanged) onLayoutChanged();
        });
    }

    dotsVM_->invokedCardState.sink(DispatchQueue::main(), [this](InvokedCardState) { render(); }).store(subs_);
    dotsVM_->dotsAlignment.sink(DispatchQueue::main(), [this](VeDotsAlignment) { render(); }).store(subs_);
    bool first = true;
    pills_.activeNotification
        .sink(DispatchQueue::main(),
              [this, first](const std::optional<PillNotificationType>& notification) mutable {
                  // Only changes count; the first showing looks at the value itself.
                  if (!first) activeNotificationChanged(notification);
                  first = false;
                  render();
              })
        .store(subs_);
    audioRecorder_.recordingSession
        .sink(DispatchQueue::main(), [this](const RecordingSessionPtr& s) { followSession(s); })
        .store(subs_);
    style::whenBlendingChanges(*this, [this] {
        update();
        if (onLayoutChanged) onLayoutChanged();
    });
    render();
}

InvokedDot::~InvokedDot() {
    sessionState_ = Cancellable();
    subs_.clear();
}

void InvokedDot::followSession(const RecordingSessionPtr& session) {
    // Only a running recording turns the halo.
    sessionState_ = watchRecordingState(session, [this, weak = std::weak_ptr(session)] {
        dot_->setAnimate(isRecordingStarted(weak.lock()));
    });
    dot_->setAnimate(isRecordingStarted(session));
}

void InvokedDot::activeNotificationChanged(const std::optional<PillNotificationType>& notification) {
    if (dotsVM_->invokedCardState.value() == InvokedCardState::card) return;
    dotsVM_->setInvokedCardState(notification ? InvokedCardState::pill : InvokedCardState::dot, telemetry::MDValues::na);
}

void InvokedDot::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    if (dotsVM_->invokedCardState.value() != InvokedCardState::card && pills_.activeNotification.value()) {
        dotsVM_->setInvokedCardState(InvokedCardState::pill, telemetry::MDValues::na);
    }
}

void InvokedDot::openCard() { dotsVM_->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::click); }

void InvokedDot::openCard(const PillNotificationType& pill) {
    pill.recordClicked();
    dotsVM_->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::click);
    if (std::holds_alternative<PillNotificationType::Summarize>(pill.value)) {
        dotsVM_->setInvokedCardWidget(InvokedCardWidget::Kind::summarizeContent);
    }
}

void InvokedDot::render() {
    const InvokedCardState previous = state_;
    state_ = dotsVM_->invokedCardState.value();
    alignment_ = dotsVM_->dotsAlignment.value();
    const bool mirrored = isRightAlignment(alignment_);
    if (mirrored != mirrored_ || layoutDirection() != (mirrored ? Qt::RightToLeft : Qt::LeftToRight)) {
        mirrored_ = mirrored;
        setLayoutDirection(mirrored_ ? Qt::RightToLeft : Qt::LeftToRight);
    }
    const bool isCard = state_ == InvokedCardState::card;
    const bool isPill = state_ == InvokedCardState::pill;

    // The pill shows on this dot when it is about this dot's application, or about a recording.
    std::optional<PillNotificationType> shown;
    if (isPill) {
        const auto active = pills_.activeNotification.value();
        if (active && (active->isTranscription() || active->bundleIdentifier() == dotsVM_->bundleIdentifier)) {
            shown = active;
        }
    }
    if (shown != shownPill_) {
        delete pill_;
        pill_ = nullptr;
        shownPill_ = shown;
        if (shownPill_) {
            pill_ = new PillNotificationView(*shownPill_, this);
            pill_->show();
        }
    }
    pillTap_->setVisible(pill_ != nullptr);

    // Leaving the card: its picture shrinks away once the widget is gone.
    if (previous == InvokedCardState::card && !isCard && card_->isShowing() && Activity::animationsEnabled() && style::windowsBlend()) {
        cardLayer_.picture = card_->grab().toImage();
        cardLayer_.pictureRect = card_->geometry();
    }
    card_->setShowing(isCard);
    dot_->setShadowed(!isPill);
    scaleLayer(cardLayer_, isCard ? 1 : 0);
    scaleLayer(dotLayer_, isCard ? 0 : 1);
    dotTap_->setVisible(!isCard);
    relayout();
}

void InvokedDot::scaleLayer(Layer& layer, double target) {
    const bool running = layer.animation->state() == QAbstractAnimation::Running;
    if (!running && layer.scale == target) {
        layer.view->setVisible(target >= 1);
        return;
    }
    // Growing and shrinking show through the window's cut: without blending, they jump.
    if (!Activity::animationsEnabled() || !style::windowsBlend()) {
        layer.animation->stop();
        layer.scale = target;
        layer.picture = QImage();
        layer.view->setVisible(target >= 1);
        update();
        return;
    }
    if (target < layer.scale && layer.picture.isNull() && layer.view->isVisible()) {
        layer.picture = layer.view->grab().toImage();
        layer.pictureRect = layer.view->geometry();
    }
    layer.view->hide();
    Activity::run(*layer.animation, layer.scale, target);
}

void InvokedDot::relayout() {
    const bool isCard = state_ == InvokedCardState::card;
    const bool isPill = state_ == InvokedCardState::pill;
    const bool top = isTopAlignment(alignment_);

    QSize cardLayer;
    int cardPadding = 0;
    if (pill_) {
        cardLayer = QSize(pill_->pillFrame().width(), PillNotificationView::pillHeight);
    } else {
        cardPadding = isCard ? 0 : kClosedCardPadding;
        cardLayer = card_->size() + QSize(cardPadding, cardPadding);
    }
    const int dotLayerHeight = isPill ? kDot + (top ? kPillTopPadding : kPillBottomPadding) + kDotEdgePadding
                                      : kDot + kDotEdgePadding;
    const int w = std::max(cardLayer.width(), kDot);
    const int h = std::max(cardLayer.height(), dotLayerHeight);
    const QSize size(w + 2 * margin, h + 2 * margin);
    box_ = QRect(margin, margin, w, h);
    if (this->size() != size) setFixedSize(size);

    // Laid out from the bottom-leading corner; mirrored for right-hand corners.
    auto place = [&](int x, int y, int width, int height) {
        const int left = mirrored_ ? w - x - width : x;
        return QRect(margin + left, margin + y, width, height);
    };
    if (pill_) {
        const QRect frame = place(0, h - PillNotificationView::pillHeight, pill_->pillFrame().width(),
                                  PillNotificationView::pillHeight);
        pill_->move(frame.topLeft() - pill_->pillFrame().topLeft());
        pillTap_->setGeometry(frame);
    }
    const QSize cardSize = card_->size();
    card_->move(place(cardPadding, h - cardPadding - cardSize.height(), cardSize.width(), cardSize.height()).topLeft());

    const QRect dotLayer = place(0, h - dotLayerHeight, kDot, dotLayerHeight);
    dotFrame_ = QRect(dotLayer.left(), dotLayer.top() + (top ? kDotEdgePadding : 0), kDot, kDot);
    dot_->move(dotFrame_.topLeft() - dot_->dotFrame().topLeft());
    dotTap_->setGeometry(dotLayer);

    cardLayer_.anchor = QPointF(mirrored_ ? 1 : 0, 1);
    dotLayer_.anchor = QPointF(mirrored_ ? 0 : 1, 0);

    card_->lower();
    if (pill_) pill_->raise();
    dot_->raise();
    pillTap_->raise();
    dotTap_->raise();
    update();
    if (onLayoutChanged) onLayoutChanged();
}

QRegion InvokedDot::drawnRegion() const {
    QRegion region;
    if (!style::windowsBlend()) {
        // Opaque surfaces, no shadows: the round dot, the square pill and card.
        if (dotLayer_.scale > 0) region += QRegion(dotFrame_.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset), QRegion::Ellipse);
        if (pill_) region += pill_->pillFrame().translated(pill_->pos());
        if (cardLayer_.scale > 0 && !pill_) region += card_->geometry();
        return region;
    }
    if (dotLayer_.scale > 0) region += dotFrame_.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kShadowReach);
    if (pill_) region += pill_->geometry().adjusted(PillNotificationView::outset, PillNotificationView::outset,
                                                    -PillNotificationView::outset, -PillNotificationView::outset + kShadowReach);
    if (cardLayer_.scale > 0 && !pill_) region += card_->geometry();
    return region;
}

void InvokedDot::paintLayer(QPainter& painter, const Layer& layer) {
    if (layer.scale <= 0 || layer.scale >= 1) return;
    // A shrinking layer draws the picture taken as it began; a growing one its view as it is now.
    const bool shrinking = !layer.picture.isNull();
    const QImage picture = shrinking ? layer.picture : layer.view->grab().toImage();
    if (picture.isNull()) return;
    const QRectF area = shrinking ? layer.pictureRect : QRectF(layer.view->geometry());
    const QPointF pinned(area.left() + layer.anchor.x() * area.width(), area.top() + layer.anchor.y() * area.height());
    painter.save();
    painter.translate(pinned);
    painter.scale(layer.scale, layer.scale);
    painter.translate(-layer.anchor.x() * area.width(), -layer.anchor.y() * area.height());
    painter.drawImage(QRectF(QPointF(0, 0), area.size()), picture);
    painter.restore();
}

void InvokedDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintLayer(painter, cardLayer_);
    paintLayer(painter, dotLayer_);
}

void InvokedDot::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onHoverChanged) onHoverChanged(true);
}

void InvokedDot::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onHoverChanged) onHoverChanged(false);
}

} // namespace velmora::app
