#include "Velmora/ui/helpers/Styles.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr int cardPadding = 14;
constexpr int cardOuterPadding = 4;
constexpr qreal cardRadius = 6;
constexpr qreal cardShadowRadius = 2;
constexpr qreal cardShadowOffset = 2;
constexpr double editModeTitleSize = 16;

class CardFrame : public QWidget {
public:
    explicit CardFrame(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF card = QRectF(rect()).adjusted(cardOuterPadding, cardOuterPadding, -cardOuterPadding,
                                                    -cardOuterPadding);
        const qreal dpr = devicePixelRatioF();
        if (shadow_.isNull() || shadowFor_ != size() || shadowRatio_ != dpr) {
            shadow_ = painting::shadow(painting::roundedRect(card, cardRadius), size(), cardShadowRadius,
                                       Styles::gray(), dpr);
            shadowFor_ = size();
            shadowRatio_ = dpr;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QPointF(0, cardShadowOffset), shadow_);
        painter.fillPath(painting::roundedRect(card, cardRadius), Qt::white);
    }

private:
    QImage shadow_;
    QSize shadowFor_;
    qreal shadowRatio_ = 0;
};

} // namespace

VelmoraButton::VelmoraButton(QWidget* parent) : QAbstractButton(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCursor(Qt::PointingHandCursor);
    style::markKeyboardFocus(*this);
}

QBoxLayout* VelmoraButton::contentLayout() const { return static_cast<QBoxLayout*>(layout()); }
QSize VelmoraButton::sizeHint() const { return layout()->sizeHint(); }
QSize VelmoraButton::minimumSizeHint() const { return layout()->minimumSize(); }

EditModeButtonStyle::EditModeButtonStyle(Style style) {
    switch (style) {
    case Style::cancel:
        foregroundColor = Styles::red();
        backgroundColor = Qt::transparent;
        borderColor = Styles::red();
        break;
    case Style::delete_:
        foregroundColor = Qt::white;
        backgroundColor = Styles::red();
        borderColor = Styles::red();
        break;
    case Style::save:
        foregroundColor = Qt::black;
        backgroundColor = Qt::transparent;
        borderColor = Qt::black;
        break;
    }
}

EditModeButton::EditModeButton(const QString& title, EditModeButtonStyle::Style style, QWidget* parent)
    : QAbstractButton(parent), style_(style) {
    setText(title);
    setFont(style::font("MatterSQTrial-Medium", editModeTitleSize));
    setFixedSize(static_cast<int>(style_.width), static_cast<int>(style_.height));
    setAccessibleName(title);
    style::markKeyboardFocus(*this, style_.cornerRadius);
}

void EditModeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, style_.width, style_.height);
    const auto shape = painting::roundedRect(bounds, style_.cornerRadius);
    // The border is centred on the outline and clipped to the button; the fill lies over it.
    painter.save();
    painter.setClipPath(shape);
    QPen pen(style_.borderColor, style_.borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
    painter.restore();
    painter.fillPath(shape, style_.backgroundColor);
    painter.setPen(style_.foregroundColor);
    painter.setFont(font());
    // The title may run past the button's edges, centred over it.
    const qreal textWidth = painter.fontMetrics().horizontalAdvance(text());
    const QRectF titleRect(bounds.center().x() - std::max(textWidth, bounds.width()) / 2, 0,
                           std::max(textWidth, bounds.width()), bounds.height());
    painter.drawText(titleRect, Qt::AlignCenter, text());
}

QColor Styles::red() { return QColor(255, 59, 48); }
QColor Styles::gray() { return QColor(142, 142, 147); }

QWidget* Styles::card(QWidget* content, QWidget* parent) {
    auto* card = new CardFrame(parent);
    auto* layout = new QHBoxLayout(card);
    const int margin = cardPadding + cardOuterPadding;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    layout->addWidget(content);
    return card;
}

void Styles::transparentButton(QWidget& control) {
    control.setFixedSize(0, 0);
    control.setAttribute(Qt::WA_TransparentForMouseEvents);
    control.setFocusPolicy(Qt::NoFocus);
}

} // namespace velmora::app
