#include "Velmora/settings/SettingsParts.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app::settings {

QLabel* text(const QString& content, std::string_view face, double size, std::string_view color, QWidget* parent,
             const QString& objectName) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font(face, size));
    if (!color.empty()) style::setTextColor(*label, color);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

QScrollArea* scrollPage(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

QVBoxLayout* scrollingPage(QWidget& page, const QString& title, const QString& subtitle, QWidget* content) {
    auto* outer = column(&page);
    if (!content) content = new QWidget;
    outer->addWidget(scrollPage(content, &page), 1);
    auto* inner = column(content);
    if (!title.isEmpty()) {
        inner->addWidget(text(title, "MatterSQTrial-Regular", pageTitleSize, "dark-headings", content, "title"));
        inner->addSpacing(16);
    }
    if (!subtitle.isEmpty()) {
        auto* line = text(subtitle, "MatterSQTrial-Regular", bodySize, "dark-body", content, "subtitle");
        line->setWordWrap(true);
        inner->addWidget(line);
        inner->addSpacing(24);
    }
    return inner;
}

void Surface::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onBackgroundClick) {
        onBackgroundClick();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

Card::Card(double cornerRadius, QMargins padding, std::string_view fill, std::string_view stroke, QWidget* parent)
    : Surface(parent), radius_(cornerRadius), fill_(style::color(fill)) {
    if (!stroke.empty()) stroke_ = style::color(stroke);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(padding);
    column_->setSpacing(0);
}

void Card::setFill(std::string_view fill) {
    fill_ = style::color(fill);
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    p.fillPath(path, fill_);
    if (!stroke_) return;
    p.setPen(QPen(*stroke_, 1));
    p.drawPath(path);
}

UnderlinedTab::UnderlinedTab(const QString& title, const QFont& font, QMargins padding, QWidget* parent)
    : QWidget(parent), title_(title), padding_(padding) {
    setFont(font);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Square, as the underline's ends are.
    style::markKeyboardFocus(*this, 0);
}

void UnderlinedTab::setColors(const QColor& text, const QColor& underline) {
    text_ = text;
    underline_ = underline;
    update();
}

namespace settings_parts {
namespace {
// The underline lies this far below the tab's centre.
constexpr int kUnderlineDrop = 17;
} // namespace
} // namespace settings_parts

QSize UnderlinedTab::sizeHint() const {
    const QFontMetrics m(font());
    const int height = std::max(m.height() + padding_.top() + padding_.bottom(), 2 * (settings_parts::kUnderlineDrop + 1));
    return {m.horizontalAdvance(title_) + padding_.left() + padding_.right(), height};
}

void UnderlinedTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics m(font());
    const QRect content = rect().marginsRemoved(padding_);
    const int textWidth = m.horizontalAdvance(title_);
    p.setPen(text_);
    p.drawText(QRectF(content.left(), content.top(), textWidth, content.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    p.fillRect(QRectF(content.left(), height() / 2.0 + settings_parts::kUnderlineDrop, textWidth, 1), underline_);
}

void UnderlinedTab::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    if (onHoverChanged) onHoverChanged(hovered);
}

void UnderlinedTab::enterEvent(QEnterEvent*) { setHovered(true); }
void UnderlinedTab::leaveEvent(QEvent*) { setHovered(false); }

void UnderlinedTab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

void UnderlinedTab::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onClick) {
        onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace settings_parts {
namespace {
constexpr int kCellHeight = 56;
constexpr int kCellSide = 16;
constexpr int kCellSpacing = 8;
constexpr double kCellRadius = 12;
constexpr int kBubble = 40;
constexpr int kBubbleIcon = 20;
constexpr int kNameSize = 15;
} // namespace
} // namespace settings_parts

HoverCell::HoverCell(QWidget* parent) : QWidget(parent) {
    setFixedHeight(settings_parts::kCellHeight);
    setAttribute(Qt::WA_Hover);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(settings_parts::kCellSide, 0, settings_parts::kCellSide, 0);
    row_->setSpacing(settings_parts::kCellSpacing);
}

QLabel* HoverCell::addIconAndName(const QImage& icon, const QString& name) {
    row_->addWidget(new WhiteBubbleImage(icon, settings_parts::kBubble, settings_parts::kBubbleIcon, this), 0, Qt::AlignVCenter);
    auto* label = text(name, "MatterSQTrial-Regular", settings_parts::kNameSize, "dark-headings", this, "name");
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2);
    row_->addWidget(label, 1, Qt::AlignVCenter);
    return label;
}

void HoverCell::enterEvent(QEnterEvent*) { setHovered(true); }
void HoverCell::leaveEvent(QEvent*) { setHovered(false); }

void HoverCell::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    update();
    hoverChanged(hovered);
    if (onHoverChanged) onHoverChanged(hovered);
}

void HoverCell::paintEvent(QPaintEvent*) {
    if (!hovered_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = style::color("plum-25");
    fill.setAlphaF(fill.alphaF() * 0.25);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), settings_parts::kCellRadius, settings_parts::kCellRadius);
    p.fillPath(path, fill);
}

void completeTutorialStep(const std::string& id) {
    auto& learn = LearnVelmoraManager::shared();
    const auto state = learn.categories.value();
    const auto* loaded = state.get<LearnVelmoraManager::CategoriesState::Success>();
    if (!loaded) return;
    for (const auto& category : loaded->value) {
        for (const auto& tutorial : category->tutorials) {
            if (tutorial->id != id) continue;
            if (!tutorial->completed) learn.markTutorialCompleted(id);
            return;
        }
    }
    learn.markTutorialCompleted(id);
}

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* c = new QVBoxLayout(owner);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

} // namespace velmora::app::settings
