#include "Velmora/ui/controls/ButtonWithTitle.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr double kRadius = 16;
constexpr int kShapeHeight = 40;
constexpr int kPartSpacing = 16;
constexpr int kIconRowSpacing = 8;
constexpr int kIconPadding = 12;
constexpr double kTitleExtraWidth = 16;

} // namespace

// A rounded shape, bordered and filled when it is drawn at all; its content
// is clipped to it.
class ButtonWithTitle::Shape : public QWidget {
public:
    Shape(const ButtonWithTitle& owner, bool drawn) : owner_(owner), drawn_(drawn) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!drawn_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = painting::roundedRect(QRectF(rect()), kRadius);
        p.fillPath(shape, owner_.currentFill());
        p.setPen(QPen(owner_.colors_.border, 1));
        p.drawPath(painting::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
    }

private:
    const ButtonWithTitle& owner_;
    bool drawn_;
};

namespace {

QLabel* titleText(const QString& text, const QColor& color) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Font::bodyRegular());
    style::setTextColor(*label, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

ButtonWithTitle::ButtonWithTitle(const QString& text, std::optional<QImage> icon, std::function<void()> action,
                                 Colors colors, std::optional<double> width, std::optional<double> height,
                                 double iconSize, TextPosition position, VmToggle::Binding isEnabled, QWidget* parent)
    : VmButton(new QWidget, nullptr,
               [action = std::move(action), isEnabled = std::move(isEnabled)] {
                   if (isEnabled.get && isEnabled.get() && action) action();
               },
               width, height, parent),
      colors_(std::move(colors)) {
    QWidget* label = content();
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kPartSpacing);
    auto titleShape = [&] {
        // With an icon the title stands bare; alone it gets its own bordered shape.
        auto* shape = new Shape(*this, !icon);
        shape->setFixedHeight(kShapeHeight);
        if (!icon) shape->setFixedWidth(int(std::ceil(stringWidth(text, NSFont::h5()) + kTitleExtraWidth)));
        auto* layout = new QHBoxLayout(shape);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(titleText(text, colors_.text));
        shape->setObjectName("titleShape");
        titleShape_ = shape;
        return shape;
    };
    if (position == TextPosition::leftButton && !text.isEmpty()) row->addWidget(titleShape());
    if (icon) {
        auto* shape = new Shape(*this, true);
        shape->setObjectName("iconShape");
        shape->setFixedHeight(kShapeHeight);
        if (text.isEmpty()) shape->setFixedWidth(kShapeHeight);
        auto* inner = new QHBoxLayout(shape);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(kIconRowSpacing);
        if (position == TextPosition::leftIcon && !text.isEmpty()) {
            inner->addSpacing(kIconPadding);
            inner->addWidget(titleText(text, colors_.text));
        }
        auto* image = new ImageView(*icon, ImageView::ContentMode::fit);
        image->setTemplateTint(colors_.text);
        image->setFixedSize(int(std::lround(iconSize)), int(std::lround(iconSize)));
        image->setObjectName("icon");
        if (text.isEmpty()) {
            // Alone in its 40 by 40 square, centred.
            inner->addWidget(image, 0, Qt::AlignCenter);
        } else {
            inner->addSpacing(kIconPadding);
            inner->addWidget(image);
            inner->addSpacing(kIconPadding);
        }
        if (position == TextPosition::rightIcon && !text.isEmpty()) {
            inner->addWidget(titleText(text, colors_.text));
            inner->addSpacing(kIconPadding);
        }
        iconShape_ = shape;
        row->addWidget(shape);
    }
    if (position == TextPosition::rightButton && !text.isEmpty()) row->addWidget(titleShape());
    setAccessibleName(text);
    onHoverChanged = [this](bool) {
        if (iconShape_) iconShape_->update();
        if (titleShape_) titleShape_->update();
    };
}

QColor ButtonWithTitle::currentFill() const { return hovered() ? colors_.hoveredBackground : colors_.background; }

} // namespace velmora::app
