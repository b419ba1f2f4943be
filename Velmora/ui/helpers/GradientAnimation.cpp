#include "Velmora/ui/helpers/GradientAnimation.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVariantAnimation>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {
constexpr int turnMs = 10000;
constexpr double turningScale = 3;
constexpr double paintStepDegrees = 1;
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
            // Each frame repaints the whole view: the artwork is drawn again once
            // it has turned a degree (some 36 times a second), a step too small
            // to see in a gradient three times the view's size.
            if (std::fmod(angle_ - paintedAngle_ + 360.0, 360.0) >= paintStepDegrees) update();
        });
    }
}

GradientAnimationView::~GradientAnimationView() = default;

void GradientAnimationView::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    update();
}

bool GradientAnimationView::isTurning() const { return turn_ && turn_->state() == QAbstractAnimation::Running; }

void GradientAnimationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (turn_ && style::animationsEnabled()) turn_->start();
}

void GradientAnimationView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (turn_) turn_->stop();
    artwork_.reset();
    source_ = QImage();
}

bool GradientAnimationView::loadArtwork() const {
    if (artwork_ || !source_.isNull()) return true;
    // Drawn from the vector at each paint: no picture as large as the view
    // (megabytes, made again at each size) is made or kept.
    if (const auto file = style::imageFile(artwork); file && file->ends_with(".svg")) {
        auto renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(*file));
        if (renderer->isValid() && !renderer->defaultSize().isEmpty()) {
            artwork_ = std::move(renderer);
            return true;
        }
    }
    source_ = style::image(artwork, {}, devicePixelRatioF());
    return !source_.isNull();
}

void GradientAnimationView::paintEvent(QPaintEvent* event) {
    // A part painted again (a child's frame) takes the angle of the moment.
    if (event->rect().contains(rect())) paintedAngle_ = angle_;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    painter.setClipPath(painting::roundedRect(bounds, cornerRadius_));
    if (!bounds.isEmpty() && loadArtwork()) {
        // The artwork fills the space, proportions kept, overflow cropped.
        const QSizeF natural = artwork_ ? QSizeF(artwork_->defaultSize()) : source_.deviceIndependentSize();
        const QSizeF filled = natural.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF((bounds.width() - filled.width()) / 2, (bounds.height() - filled.height()) / 2), filled);
        painter.save();
        if (isTurning() || (isAnimated_ && angle_ != 0)) {
            // Three times as large, turning about the centre.
            painter.translate(bounds.center());
            painter.rotate(angle_);
            painter.scale(turningScale, turningScale);
            target.translate(-bounds.center());
        }
        if (artwork_) artwork_->render(&painter, target);
        else painter.drawImage(target, source_);
        painter.restore();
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
