#include "Velmora/ui/controls/ImageView.h"

#include <algorithm>

#include <QPainter>
#include <QStackedLayout>

namespace velmora::app {

ImageView::ImageView(QImage image, ContentMode mode, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), mode_(mode) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ImageView::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}

void ImageView::setTemplateTint(std::optional<QColor> tint) {
    tint_ = tint;
    update();
}

QRectF ImageView::imageRect() const {
    const QSizeF source = image_.deviceIndependentSize();
    if (source.isEmpty() || width() <= 0 || height() <= 0) return {};
    const double sx = width() / source.width();
    const double sy = height() / source.height();
    const double scale = mode_ == ContentMode::fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = source * scale;
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    const QRectF target = imageRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!tint_) {
        p.drawImage(target, image_);
        return;
    }
    // Template: the picture's alpha, filled with the tint.
    const qreal ratio = devicePixelRatioF();
    QImage shape((target.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter s(&shape);
        s.setRenderHint(QPainter::SmoothPixmapTransform);
        s.drawImage(QRectF(QPointF(0, 0), shape.size()), image_);
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shape.rect(), *tint_);
    }
    shape.setDevicePixelRatio(ratio);
    p.drawImage(target.topLeft(), shape);
}

} // namespace velmora::app

namespace velmora::app {

ImageOrPlaceholder::ImageOrPlaceholder(const PlaceholderBuilder& placeholder, ImageBuilder image, QWidget* parent)
    : QWidget(parent), imageBuilder_(std::move(image)) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    placeholder_ = placeholder ? placeholder() : nullptr;
    if (!placeholder_) placeholder_ = new QWidget;
    stack_->addWidget(placeholder_);
}

void ImageOrPlaceholder::setImage(const std::optional<QImage>& image) {
    if (imageView_) {
        stack_->removeWidget(imageView_);
        imageView_->deleteLater();
        imageView_ = nullptr;
    }
    if (!image) {
        stack_->setCurrentWidget(placeholder_);
        return;
    }
    imageView_ = imageBuilder_ ? imageBuilder_(*image) : new ImageView(*image, ImageView::ContentMode::fill);
    stack_->addWidget(imageView_);
    stack_->setCurrentWidget(imageView_);
}

QWidget* ImageOrPlaceholder::currentView() const { return stack_->currentWidget(); }
bool ImageOrPlaceholder::showsImage() const { return imageView_ && stack_->currentWidget() == imageView_; }

} // namespace velmora::app
