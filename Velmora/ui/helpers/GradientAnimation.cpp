#include "Velmora/ui/helpers/GradientAnimation.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {
constexpr int turnMs = 10000;
constexpr double turningScale = 3;
constexpr std::string_view artwork = "auth-gradient-background";
} // namespace

GradientAnimationView::GradientAnimationView(QWidget* content, double border, double cornerRadius,
                                             QColor contentBackgroundColor, bool isNSPanel, bool isAnimated,
                                             QWidget* parent)
    : QWidget(parent), border_(border), cornerRadius_(cornerRadius), contentBackground_(contentBackgroundColor),
      isNSPanel_(isNSPanel), isAnimated_(isAnimated) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    const int b = static_cast<int>(std::round(border));
    layout->setContentsMargins(b, b, b, b);
    layout->setSpacing(0);
    if (content) layout->addWidget(content);
    if (isAnimated_) {
        turn_ = new QVariantAnimation(this);
        turn_->setStartValue(0.0);
        turn_->setEndValue(360.0);
        turn_->setDuration(turnMs);
        turn_->setLoopCount(-1);
        turn_->setEasingCurve(QEasingCurve::Linear);
        QObject::connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
    }
}

bool GradientAnimationView::isTurning() const { return turn_ && turn_->state() == QAbstractAnimation::Running; }

void GradientAnimationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (turn_ && style::animationsEnabled()) turn_->start();
}

void GradientAnimationView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (turn_) turn_->stop();
    // The picture is as large as the view (megabytes); a hidden view keeps none.
    still_ = QImage();
    stillFor_ = QSizeF();
}

QImage GradientAnimationView::gradient(QSizeF size) const {
    // The artwork fills the space, proportions kept, overflow cropped.
    if (still_.isNull() || stillFor_ != size) {
        const QImage source = style::image(artwork, {}, devicePixelRatioF());
        still_ = QImage();
        if (!source.isNull() && !size.isEmpty()) {
            const qreal dpr = devicePixelRatioF();
            still_ = QImage((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            still_.setDevicePixelRatio(dpr);
            still_.fill(Qt::transparent);
            QPainter painter(&still_);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF filled = source.deviceIndependentSize().scaled(size, Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(QPointF((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2),
                                     filled),
                              source);
        }
        stillFor_ = size;
    }
    return still_;
}

void GradientAnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    painter.setClipPath(painting::roundedRect(bounds, cornerRadius_));
    const QImage picture = gradient(bounds.size());
    if (!picture.isNull()) {
        if (isTurning() || (isAnimated_ && angle_ != 0)) {
            // The still picture, three times as large, turning about the centre.
            painter.save();
            painter.translate(bounds.center());
            painter.rotate(angle_);
            painter.scale(turningScale, turningScale);
            painter.drawImage(QPointF(-bounds.width() / 2, -bounds.height() / 2), picture);
            painter.restore();
        } else {
            painter.drawImage(QPointF(), picture);
        }
    }
    const QRectF inner = bounds.adjusted(border_, border_, -border_, -border_);
    painter.fillPath(painting::roundedRect(inner, innerCornerRadius()), contentBackground_);
}

GradientAnimationView* gradientAnimation(QWidget* content, double border, double cornerRadius,
                                         QColor contentBackgroundColor, bool isNSPanel, bool isAnimated) {
    return new GradientAnimationView(content, border, cornerRadius, std::move(contentBackgroundColor), isNSPanel,
                                     isAnimated);
}

} // namespace velmora::app
