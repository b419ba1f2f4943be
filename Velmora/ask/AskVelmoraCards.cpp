#include "Velmora/ask/AskVelmoraCards.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace ask_velmora_cards {
namespace {

constexpr int kTextTop = 20;
constexpr int kVerticalPadding = 4;
constexpr int kHorizontalPadding = 16;
constexpr double kLineSpacing = 8;
constexpr double kHoverDarkening = 0.1;
constexpr const char* kPalette[] = {"oink", "peach", "arctic", "bone"};
constexpr int kOutlineDarker = 118;  // percent

} // namespace
} // namespace ask_velmora_cards

QColor AskVelmoraCardView::paletteColor(std::size_t n) { return style::color(ask_velmora_cards::kPalette[n % 4]); }

AskVelmoraCardView::AskVelmoraCardView(SuggestedQuestion suggestedQuestion, QColor backgroundColor,
                                       std::function<void(const std::string&)> onTapGesture, QWidget* parent)
    : QWidget(parent),
      suggestedQuestion_(std::move(suggestedQuestion)),
      backgroundColor_(std::move(backgroundColor)),
      onTapGesture_(std::move(onTapGesture)) {
    setObjectName(QStringLiteral("askCard"));
    setAccessibleName(QString::fromStdString(suggestedQuestion_.text));
    setFixedHeight(cardSize.height());
    setMinimumWidth(minimumWidth);
    setMaximumWidth(cardSize.width());
    setFocusPolicy(Qt::StrongFocus);
    style::markKeyboardFocus(*this, cornerRadius);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(ask_velmora_cards::kHorizontalPadding, ask_velmora_cards::kVerticalPadding + ask_velmora_cards::kTextTop, ask_velmora_cards::kHorizontalPadding, ask_velmora_cards::kVerticalPadding);
    column->setSpacing(0);
    text_ = new Text(QString::fromStdString(suggestedQuestion_.text));
    text_->setObjectName(QStringLiteral("cardText"));
    text_->setWordWrap(true);
    text_->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*text_, "dark-headings");
    text_->setLineSpacing(ask_velmora_cards::kLineSpacing);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    overflow_ = overflowContent(text_, true, this);
    // Presses and hovering belong to the card, also over its text.
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(overflow_);
    ViewHelpers::setCursorPointingHandOnHover(*this);
}

QColor AskVelmoraCardView::shownColor() const {
    if (!isHovered_) return backgroundColor_;
    const auto darker = [](double c) { return std::clamp(c - ask_velmora_cards::kHoverDarkening, 0.0, 1.0); };
    return QColor::fromRgbF(darker(backgroundColor_.redF()), darker(backgroundColor_.greenF()), darker(backgroundColor_.blueF()),
                            backgroundColor_.alphaF());
}

void AskVelmoraCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shownColor());
    QRectF area(rect());
    if (isSelected_) {
        const QPointF c = area.center();
        area = QRectF(0, 0, area.width() * pressedScale, area.height() * pressedScale);
        area.moveCenter(c);
    }
    painter.drawPath(painting::roundedRect(area, cornerRadius * (isSelected_ ? pressedScale : 1.0)));
    // A hairline a shade darker than the card keeps the pale ones apart from the page.
    const double inset = 0.5;
    painter.setPen(QPen(shownColor().darker(ask_velmora_cards::kOutlineDarker), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(painting::roundedRect(area.adjusted(inset, inset, -inset, -inset),
                                           cornerRadius * (isSelected_ ? pressedScale : 1.0) - inset));
}

void AskVelmoraCardView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    isHovered_ = true;
    update();
}

void AskVelmoraCardView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    isHovered_ = false;
    update();
}

void AskVelmoraCardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setSelected(true);
}

void AskVelmoraCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSelected_) return QWidget::mouseReleaseEvent(event);
    // Wherever the pointer is let go, the press counts.
    released();
}

void AskVelmoraCardView::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter asks as Return does, as on the other cards.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        setSelected(true);
        released();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AskVelmoraCardView::setSelected(bool selected) {
    isSelected_ = selected;
    // The text shrinks with the card.
    const int inset = selected ? static_cast<int>(width() * (1 - pressedScale) / 2) : 0;
    const int insetY = selected ? static_cast<int>(height() * (1 - pressedScale) / 2) : 0;
    layout()->setContentsMargins(ask_velmora_cards::kHorizontalPadding + inset, ask_velmora_cards::kVerticalPadding + ask_velmora_cards::kTextTop + insetY, ask_velmora_cards::kHorizontalPadding + inset,
                                 ask_velmora_cards::kVerticalPadding + insetY);
    update();
}

void AskVelmoraCardView::released() {
    setSelected(false);
    // The action needs nothing of the card: it runs even when the card is gone by then.
    ClockTimer::after(actionDelaySeconds, DispatchQueue::main(), [tap = onTapGesture_, text = suggestedQuestion_.text] {
        if (tap) tap(text);
    });
}

const std::array<DefaultAskVelmoraCardsView::Card, 4>& DefaultAskVelmoraCardsView::cards() {
    using G = SuggestedQuestion::Group;
    static const std::array<Card, 4> all{{{"Who am I meeting this morning?", G::meetings},
                                          {"What did I read about AI on LinkedIn yesterday?", G::domains},
                                          {"Summarize yesterday's meetings.", G::meetings},
                                          {"How do I use Velmora?", G::meta}}};
    return all;
}

std::vector<AskVelmoraCardView*> DefaultAskVelmoraCardsView::make(std::function<void(const std::string&)> onClick, QWidget* parent) {
    std::vector<AskVelmoraCardView*> out;
    std::size_t n = 0;
    for (const auto& card : cards()) {
        SuggestedQuestion q{VelmoraKit::Util::generateBase62(12), card.group, card.text};
        out.push_back(new AskVelmoraCardView(std::move(q), AskVelmoraCardView::paletteColor(n++), onClick, parent));
    }
    return out;
}

AskVelmoraCardLoadingView::AskVelmoraCardLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("askCardLoading"));
    setFixedHeight(AskVelmoraCardView::cardSize.height());
    setMinimumWidth(AskVelmoraCardView::minimumWidth);
    setMaximumWidth(AskVelmoraCardView::cardSize.width());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // As wide as the card it stands for.
    auto* shape = new LoadingShape(std::nullopt, AskVelmoraCardView::cardSize.height(),
                                   LoadingShape::roundedRectangle(AskVelmoraCardView::cornerRadius), this);
    column->addWidget(shape);
}

} // namespace velmora::app
