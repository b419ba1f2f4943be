#include "Velmora/ui/controls/ConfirmationView.h"

#include <cmath>

#include <QBoxLayout>
#include <QPainter>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace confirmation_view {
namespace {

constexpr int kStackSpacing = 16;
constexpr int kTopPadding = 40;
constexpr int kSidePadding = 28;
constexpr int kAboveButtons = 30;
constexpr int kBelowButtons = 16;
constexpr int kButtonSpacing = 16;
constexpr double kButtonHeight = 36;

} // namespace
} // namespace confirmation_view

ConfirmationView::ConfirmationView(std::optional<QImage> headingImage, const QString& headingText,
                                   std::optional<TextStyle> subHeadingText, const QString& cancelTitle,
                                   const QString& applyChangesText, double cancelWidth, double applyChangesWidth,
                                   std::function<void()> onCancel, std::function<void()> onApplyChanges, double width,
                                   QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(static_cast<int>(std::lround(width)));
    new HandleKeyPress(Qt::Key_Return, Qt::NoModifier, onApplyChanges, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(confirmation_view::kSidePadding, 0, confirmation_view::kSidePadding, 0);
    // Spacing is added by hand: 16 between the children, the paddings around them.
    column->setSpacing(0);
    column->addSpacing(confirmation_view::kTopPadding);
    if (headingImage) {
        image_ = new ImageView(*headingImage, ImageView::ContentMode::fit);
        image_->setTemplateTint(style::color("dark-headings"));
        image_->setFixedSize(headingImage->deviceIndependentSize().toSize());
        image_->setObjectName("headingImage");
        column->addWidget(image_, 0, Qt::AlignLeft);
        column->addSpacing(confirmation_view::kStackSpacing);
    }
    heading_ = new Text(headingText);
    h4Text(*heading_);
    style::setTextColor(*heading_, "dark-headings");
    heading_->setWordWrap(true);
    heading_->setObjectName("heading");
    column->addWidget(heading_);
    if (subHeadingText) {
        if (const auto* plain = std::get_if<Plain>(&*subHeadingText)) {
            auto* text = new Text(plain->text);
            bodyRegularText(*text);
            style::setTextColor(*text, "dark-body");
            explanation_ = text;
        } else {
            explanation_ = new QLabel(std::get<Attributed>(*subHeadingText).html);
            explanation_->setTextFormat(Qt::RichText);
        }
        explanation_->setWordWrap(true);
        explanation_->setObjectName("explanation");
        column->addSpacing(confirmation_view::kStackSpacing);
        column->addWidget(explanation_);
    }
    column->addSpacing(confirmation_view::kStackSpacing + confirmation_view::kAboveButtons);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(confirmation_view::kButtonSpacing);
    buttons->addStretch();
    cancel_ = new VmPillButton(std::nullopt, cancelTitle, QSizeF(cancelWidth, confirmation_view::kButtonHeight), std::move(onCancel),
                               VmPillButtonStyle::Secondary{true});
    cancel_->setObjectName("cancel");
    confirm_ = new VmPillButton(std::nullopt, applyChangesText, QSizeF(applyChangesWidth, confirmation_view::kButtonHeight),
                                std::move(onApplyChanges), VmPillButtonStyle::Primary{true});
    confirm_->setObjectName("confirm");
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    column->addSpacing(confirmation_view::kBelowButtons);
}

void ConfirmationView::paintEvent(QPaintEvent*) {
    // The background comes after the rounded clip, so it fills the whole body.
    QPainter p(this);
    p.fillRect(rect(), style::color("neutral-25"));
}

} // namespace velmora::app
