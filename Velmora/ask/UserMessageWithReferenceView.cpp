#include "Velmora/ask/UserMessageWithReferenceView.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Platform/Pasteboard.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ask/AskPageShared.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {
namespace {

constexpr int kHorizontalPadding = 24;
constexpr int kTopPadding = 32;
constexpr int kBottomPadding = 16;
constexpr int kChipSpacing = 2;
constexpr double kCopySpacing = 12;

int px(double points) { return static_cast<int>(std::lround(points)); }

} // namespace

ReferenceVuTextView::ReferenceVuTextView(VmTextFieldQuery message, std::function<void(double)> setMessageHeight, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), setMessageHeight_(std::move(setMessageHeight)) {
    setObjectName(QStringLiteral("referenceVuTextView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumWidth(1);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
}

void ReferenceVuTextView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() > 1) layOut(event->size().width());
}

void ReferenceVuTextView::layOut(int width) {
    if (width == laidOutWidth_) return;
    laidOutWidth_ = width;
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto rows = VmReferenceTextField::rows(message_.originalInput, width, UserMessageWithReferenceView::chipHeight);
    double total = 0;
    for (const auto& row : rows) {
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("questionRow"));
        line->setFixedHeight(px(row.height));
        auto* items = new QHBoxLayout(line);
        items->setContentsMargins(0, 0, 0, 0);
        items->setSpacing(kChipSpacing);
        for (const auto& item : row.items) items->addWidget(VmReferenceTextField::makeView(item, UserMessageWithReferenceView::chipHeight, line));
        items->addStretch();
        rows_->addWidget(line);
        total += row.height;
    }
    rowCount_ = static_cast<int>(rows.size());
    // The height is taken once, from the first real layout.
    if (!reported_) {
        reported_ = true;
        if (setMessageHeight_) setMessageHeight_(total);
    }
}

UserMessageWithReferenceView::UserMessageWithReferenceView(VmTextFieldQuery message, bool isVEWindow, QWidget* parent)
    : QWidget(parent), message_(std::move(message)) {
    setObjectName(QStringLiteral("userMessage"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kHorizontalPadding, kTopPadding, kHorizontalPadding, kBottomPadding);
    column->setSpacing(style::defaultSpacing);

    questionRow_ = new QWidget(this);
    questionLayout_ = new QHBoxLayout(questionRow_);
    questionLayout_->setContentsMargins(0, 0, 0, 0);
    questionLayout_->setSpacing(style::defaultSpacing);
    auto* label = new QLabel(ask::localized("Q. "), questionRow_);
    label->setObjectName(QStringLiteral("questionLabel"));
    label->setFont(style::font("MatterSQTrial-Medium", 15));
    style::setTextColor(*label, "dark-headings");
    questionLayout_->addWidget(label);
    text_ = new ReferenceVuTextView(message_, [this](double h) { setMessageHeight(h); }, questionRow_);
    questionLayout_->addWidget(text_, 1);
    column->addWidget(questionRow_);

    belowRow_ = new QWidget(this);
    belowLayout_ = new QHBoxLayout(belowRow_);
    belowLayout_->setContentsMargins(0, 0, px(leadingPadding), 0);
    belowLayout_->setSpacing(0);
    belowLayout_->addStretch();
    column->addWidget(belowRow_);

    const std::string text = message_.text;
    copy_ = new VmTooltipButtonGroup({{VmTooltipOption::copyToClipboard, [text] { copy(text); }}}, kCopySpacing, isVEWindow, this);
    copy_->setObjectName(QStringLiteral("copyTextButton"));
    setMessageHeight(lineHeight);
}

void UserMessageWithReferenceView::setMessageHeight(double height) {
    messageHeight_ = height;
    questionRow_->setFixedHeight(px(height));
    questionLayout_->removeWidget(copy_);
    belowLayout_->removeWidget(copy_);
    if (copyButtonBelow()) {
        copy_->setParent(belowRow_);
        belowLayout_->addWidget(copy_);
        questionLayout_->setContentsMargins(0, 0, 0, 0);
    } else {
        copy_->setParent(questionRow_);
        questionLayout_->addWidget(copy_);
        questionLayout_->setContentsMargins(0, 0, px(leadingPadding), 0);
    }
    copy_->show();
    belowRow_->setVisible(copyButtonBelow());
}

void UserMessageWithReferenceView::copy(const std::string& text) {
    NSPasteboard::copy(*platform::Pasteboard::general(), QString::fromStdString(text).trimmed().toStdString());
}

} // namespace velmora::app
