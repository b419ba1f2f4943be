#include "Velmora/ask/VelmoraResponseMessageView.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Velmora/ask/VelmoraResponseText.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace velmora_response_message_view {
namespace {

constexpr int kLabelInset = 24;
constexpr int kTextTop = 24;
constexpr int kTextBottom = 40;
constexpr int kNoticeTop = 12;
constexpr int kAgeInset = 24;
constexpr int kActionsTrailing = 32;
constexpr int kActionsBottom = 32;

QFont labelFont() { return style::font("MatterSQTrial-Medium", 15); }
QFont ageFont() { return style::font("MatterSQTrial-Regular", 13); }
QFont noticeFont() { return style::font("MatterSQTrial-Medium", 13); }

} // namespace
} // namespace velmora_response_message_view

VelmoraResponseMessageView::Layout VelmoraResponseMessageView::layOut(int width, VelmoraResponseMessage::RequestState state, double textHeight,
                                                                      QSize buttons, const QString& age, const QString& notice) {
    Layout layout;
    layout.state = state;
    if (layout.showsLoading()) {
        layout.loading = QRect((width - loadingSize) / 2, 0, loadingSize, loadingSize);
        layout.height = loadingSize;
        return layout;
    }
    const QFontMetrics label(velmora_response_message_view::labelFont());
    layout.label = QRect(velmora_response_message_view::kLabelInset, velmora_response_message_view::kLabelInset, label.horizontalAdvance(LocalizedStrings::answerPrefix()), label.height());
    const int pad = static_cast<int>(horizontalPadding);
    layout.text = QRect(pad, layout.label.bottom() + 1 + velmora_response_message_view::kTextTop, width - 2 * pad, static_cast<int>(std::ceil(textHeight)));
    int bottom = layout.text.bottom() + 1;
    if (!notice.isEmpty()) {
        const QFontMetrics noticeMetrics(velmora_response_message_view::noticeFont());
        const QRect wrapped = noticeMetrics.boundingRect(QRect(0, 0, layout.text.width(), 100000), Qt::TextWordWrap, notice);
        layout.notice = QRect(pad, bottom + velmora_response_message_view::kNoticeTop, layout.text.width(), wrapped.height());
        layout.noticeText = notice;
        bottom = layout.notice.bottom() + 1;
    }
    bottom += velmora_response_message_view::kTextBottom;
    if (layout.showsActions()) {
        const QFontMetrics ageMetrics(velmora_response_message_view::ageFont());
        const int rowHeight = std::max(ageMetrics.height(), buttons.height());
        layout.age = QRect(velmora_response_message_view::kAgeInset, bottom + (rowHeight - ageMetrics.height()) / 2, ageMetrics.horizontalAdvance(age), ageMetrics.height());
        layout.buttons = QRect(QPoint(width - velmora_response_message_view::kActionsTrailing - buttons.width(), bottom + (rowHeight - buttons.height()) / 2), buttons);
        bottom += rowHeight + velmora_response_message_view::kActionsBottom;
    }
    layout.bubble = QRect(0, 0, width, bottom);
    layout.height = bottom;
    return layout;
}

VelmoraResponseText::Pass VelmoraResponseMessageView::paint(QPainter& painter, const Layout& layout, const VelmoraResponseText& text,
                                                            const QString& age, int from, int to, std::optional<QRect> dirty,
                                                            const VelmoraResponseText::Budget& budget) {
    if (layout.showsLoading()) return {};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style::color("neutral-75"), 1));
    painter.setBrush(style::color("neutral-25"));
    painter.drawRoundedRect(QRectF(layout.bubble).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.setPen(style::color("dark-headings"));
    painter.setFont(velmora_response_message_view::labelFont());
    painter.drawText(layout.label, Qt::AlignLeft | Qt::AlignVCenter, LocalizedStrings::answerPrefix());
    painter.save();
    painter.translate(layout.text.topLeft());
    // Clipped to what the device shows too: a long answer draws only the lines in sight.
    QRectF clip(QPointF(0, 0), layout.text.size());
    if (const QPaintDevice* device = painter.device()) {
        const double ratio = std::max(1.0, device->devicePixelRatioF());
        clip &= painter.worldTransform().inverted().mapRect(QRectF(0, 0, device->width() * ratio, device->height() * ratio));
    }
    // And to the part being painted again: a few new words redraw their lines only.
    if (dirty) clip &= QRectF(dirty->translated(-layout.text.topLeft()));
    painter.setClipRect(clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    const VelmoraResponseText::Pass pass = text.paint(painter, from, to, style::color("plum-50"), budget);
    painter.restore();
    if (!layout.noticeText.isEmpty()) {
        painter.setPen(style::color("error"));
        painter.setFont(velmora_response_message_view::noticeFont());
        painter.drawText(layout.notice, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, layout.noticeText);
    }
    if (layout.showsActions()) {
        painter.setPen(style::color("dark-body"));
        painter.setFont(velmora_response_message_view::ageFont());
        painter.drawText(layout.age, Qt::AlignLeft | Qt::AlignVCenter, age);
    }
    painter.restore();
    return pass;
}

} // namespace velmora::app
