#include "Velmora/ask/ReferenceTextView.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace reference_text_view {
namespace {

constexpr double kLeading = 8;
constexpr double kTrailing = 16;
constexpr double kIconPadding = 4;
constexpr double kSpacing = style::defaultSpacing;

} // namespace
} // namespace reference_text_view

ReferenceTextView::ReferenceTextView(QImage image, QString text, double referenceHeight, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), text_(std::move(text)), height_(referenceHeight) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setAccessibleName(text_);
}

QFont ReferenceTextView::chipFont() { return style::font("MatterSQTrial-Regular", 12); }

double ReferenceTextView::chipWidth(const QString& text, double referenceHeight) {
    return stringWidth(text, chipFont()) + referenceHeight / 2 + reference_text_view::kLeading + reference_text_view::kSpacing + reference_text_view::kTrailing;
}

QSize ReferenceTextView::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(chipWidth(text_, height_))), static_cast<int>(std::ceil(height_)));
}

QRectF ReferenceTextView::iconSquare() const {
    const double side = height_ / 2;
    return QRectF(reference_text_view::kLeading, (height() - side) / 2, side, side);
}

QRectF ReferenceTextView::textRect() const {
    const double left = reference_text_view::kLeading + height_ / 2 + reference_text_view::kSpacing;
    return QRectF(left, 0, std::max(0.0, width() - left - reference_text_view::kTrailing), height());
}

void ReferenceTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF bounds = rect();
    const double radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::color("cloud-burst"));
    painter.drawRoundedRect(bounds, radius, radius);

    const QRectF square = iconSquare();
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(square, height_ / 4, height_ / 4);
    if (!image_.isNull()) {
        const QRectF inner = square.adjusted(reference_text_view::kIconPadding, reference_text_view::kIconPadding, -reference_text_view::kIconPadding, -reference_text_view::kIconPadding);
        QSizeF fitted = QSizeF(image_.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image_);
    }

    painter.setFont(chipFont());
    painter.setPen(style::color("light-headings"));
    const QRectF textArea = textRect();
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(chipFont()).elidedText(text_, Qt::ElideRight, static_cast<int>(std::ceil(textArea.width()))));
}

} // namespace velmora::app
