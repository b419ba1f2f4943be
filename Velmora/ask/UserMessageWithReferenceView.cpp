#include "Velmora/ask/UserMessageWithReferenceView.h"

#include <cmath>

#include <QPainter>

#include "Platform/Pasteboard.h"
#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ask/ReferenceTextView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {
namespace user_message_with_reference_view {
namespace {

QFont labelFont() { return style::font("MatterSQTrial-Medium", 15); }
QFont wordFont() { return style::font("MatterSQTrial-Regular", 15); }
int px(double points) { return static_cast<int>(std::lround(points)); }

} // namespace
} // namespace user_message_with_reference_view

UserMessageWithReferenceView::Layout UserMessageWithReferenceView::layOut(const VmTextFieldQuery& message, int width, QSize copyButton,
                                                                          std::optional<double> messageHeight) {
    Layout layout;
    const int spacing = style::defaultSpacing;
    const int left = horizontalPadding;
    const int right = width - horizontalPadding;
    const QFontMetrics label(user_message_with_reference_view::labelFont());
    const int labelWidth = label.horizontalAdvance(ask::localized("Q. "));
    const int textLeft = left + labelWidth + spacing;
    // Until the height is known the button ends the question's row.
    const int inlineRight = right - user_message_with_reference_view::px(leadingPadding) - copyButton.width() - spacing;
    if (!messageHeight) {
        double total = 0;
        for (const auto& row : VmReferenceTextField::rows(message.originalInput, std::max(1, inlineRight - textLeft), chipHeight)) total += row.height;
        messageHeight = total;
    }
    layout.messageHeight = *messageHeight;
    const int rowHeight = user_message_with_reference_view::px(layout.messageHeight);
    const int textRight = layout.copyButtonBelow() ? right : inlineRight;
    layout.rows = VmReferenceTextField::rows(message.originalInput, std::max(1, textRight - textLeft), chipHeight);
    layout.label = QRect(left, topPadding + (rowHeight - label.height()) / 2, labelWidth, label.height());
    layout.text = QRect(textLeft, topPadding, std::max(1, textRight - textLeft), rowHeight);
    const int copyLeft = right - user_message_with_reference_view::px(leadingPadding) - copyButton.width();
    if (layout.copyButtonBelow()) {
        layout.copyButton = QRect(QPoint(copyLeft, topPadding + rowHeight + spacing), copyButton);
        layout.height = layout.copyButton.bottom() + 1 + bottomPadding;
    } else {
        layout.copyButton = QRect(QPoint(copyLeft, topPadding + (rowHeight - copyButton.height()) / 2), copyButton);
        layout.height = topPadding + rowHeight + bottomPadding;
    }
    return layout;
}

std::vector<std::pair<VmReferenceTextField::RowItem, QRectF>> UserMessageWithReferenceView::items(const Layout& layout) {
    std::vector<std::pair<VmReferenceTextField::RowItem, QRectF>> out;
    const QFontMetricsF words(user_message_with_reference_view::wordFont());
    double total = 0;
    for (const auto& row : layout.rows) total += row.height;
    double y = layout.text.top() + std::max(0.0, (layout.text.height() - total) / 2);
    for (const auto& row : layout.rows) {
        double x = layout.text.left();
        for (const auto& item : row.items) {
            const bool chip = item.kind == VmReferenceTextField::RowItem::Kind::chip;
            const QSizeF size = chip ? QSizeF(ReferenceTextView::chipWidth(item.text, chipHeight), chipHeight)
                                     : QSizeF(words.horizontalAdvance(item.text), words.height());
            out.emplace_back(item, QRectF(QPointF(x, y + (row.height - size.height()) / 2), size));
            // Words keep a blank between them, as the rows were measured.
            x += size.width() + (chip ? chipSpacing : std::max<double>(chipSpacing, words.horizontalAdvance(QLatin1Char(' '))));
        }
        y += row.height;
    }
    return out;
}

void UserMessageWithReferenceView::paint(QPainter& painter, const Layout& layout, const DrawChip& drawChip) {
    painter.setPen(style::color("dark-headings"));
    painter.setFont(user_message_with_reference_view::labelFont());
    painter.drawText(layout.label, Qt::AlignLeft | Qt::AlignVCenter, ask::localized("Q. "));
    painter.setFont(user_message_with_reference_view::wordFont());
    for (const auto& [item, rect] : items(layout)) {
        if (item.kind == VmReferenceTextField::RowItem::Kind::chip) {
            if (drawChip) drawChip(painter, item, rect);
            continue;
        }
        painter.setPen(style::color("dark-headings"));
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
    }
}

void UserMessageWithReferenceView::copy(const std::string& text) {
    NSPasteboard::copy(*platform::Pasteboard::general(), QString::fromStdString(text).trimmed().toStdString());
}

// ---- UserMessageWithReferenceWidget

UserMessageWithReferenceWidget::UserMessageWithReferenceWidget(VmTextFieldQuery message, bool isVEWindow, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {
    setObjectName("userMessage");
    setAccessibleName(QString::fromStdString(message_.text).trimmed());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const std::string text = message_.text;
    copy_ = new VmTooltipButtonGroup({{VmTooltipOption::copyToClipboard, [text] { UserMessageWithReferenceView::copy(text); }}},
                                     UserMessageWithReferenceView::copySpacing, isVEWindow, this);
    copy_->setObjectName("copyTextButton");
    copy_->resize(copy_->sizeHint());
    layOut();
}

int UserMessageWithReferenceWidget::heightForWidth(int width) const {
    return UserMessageWithReferenceView::layOut(message_, width, copy_->sizeHint(), messageHeight_).height;
}

QSize UserMessageWithReferenceWidget::sizeHint() const {
    const int w = width() > 0 ? width() : 340;
    return {w, heightForWidth(w)};
}

void UserMessageWithReferenceWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    layOut();
}

void UserMessageWithReferenceWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void UserMessageWithReferenceWidget::layOut() {
    layout_ = UserMessageWithReferenceView::layOut(message_, width(), copy_->sizeHint(), messageHeight_);
    copy_->setGeometry(layout_.copyButton);
    for (auto* chip : chips_) delete chip;
    chips_.clear();
    for (const auto& [item, rect] : UserMessageWithReferenceView::items(layout_)) {
        if (item.kind != VmReferenceTextField::RowItem::Kind::chip) continue;
        auto* chip = new ReferenceTextView(item.icon.bitmap(), item.text, UserMessageWithReferenceView::chipHeight, this);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        chip->move(rect.topLeft().toPoint());
        chip->show();
        chips_.push_back(chip);
    }
    update();
}

void UserMessageWithReferenceWidget::paintEvent(QPaintEvent*) {
    // As on the Ask page, the question's height is taken once: at the width it is first drawn at.
    if (!messageHeight_) messageHeight_ = layout_.messageHeight;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chips are children; the painter draws "Q. " and the words.
    UserMessageWithReferenceView::paint(painter, layout_, {});
}

const QPixmap& UserMessageWithReferenceView::chipPicture(std::unordered_map<QString, QPixmap>& cache,
                                                         const VmReferenceTextField::RowItem& item, qreal ratio) {
    const QString key = item.text + QLatin1Char('@') + QString::number(ratio);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    ReferenceTextView chip(item.icon.bitmap(), item.text, chipHeight);
    chip.setAttribute(Qt::WA_DontShowOnScreen);
    return cache.emplace(key, painting::picture(chip, ratio)).first->second;
}

} // namespace velmora::app
