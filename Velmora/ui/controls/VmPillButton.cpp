#include "Velmora/ui/controls/VmPillButton.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace vm_pill_button {
namespace {

constexpr double kIconSize = 20;
constexpr double kLabelSize = 15;

} // namespace
} // namespace vm_pill_button

VmPillButtonStyle VmPillButtonStyle::of(const Kind& kind) {
    struct Colors {
        VmPillButtonStyle operator()(const Primary& p) const {
            if (!p.enabled) {
                const QColor oink = style::color("oink");
                return {oink, oink, oink, style::color("light-headings")};
            }
            return {style::color("links"), style::color("links"), style::color("dark-plum-100"),
                    style::color("light-headings")};
        }
        VmPillButtonStyle operator()(const Secondary&) const {
            return {style::color("neutral-100"), Qt::transparent, style::color("neutral-75"), style::color("dark-headings")};
        }
        VmPillButtonStyle operator()(const Custom& c) const { return {c.border, c.fill, c.hoverFill, c.foregroundColor}; }
        VmPillButtonStyle operator()(const Warning&) const {
            return {style::color("links"), style::color("neutral-50"), style::color("neutral-75"), style::color("links")};
        }
    };
    return std::visit(Colors{}, kind);
}

// The capsule behind the icon and label.
class VmPillButton::Pill : public QWidget {
public:
    Pill(VmPillButton& owner) : owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = r.height() / 2;
        QPainterPath capsule;
        capsule.addRoundedRect(r, radius, radius);
        p.fillPath(capsule, owner_.currentFill());
        QPen pen(owner_.colors_.border, 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.drawPath(capsule);
    }

private:
    VmPillButton& owner_;
};

VmPillButton::VmPillButton(std::optional<QImage> image, const QString& label, QSizeF size, std::function<void()> action,
                           Style style, QWidget* parent)
    : VmButton(new Pill(*this), nullptr, std::move(action), std::nullopt, std::nullopt, parent),
      colors_(VmPillButtonStyle::of(style)) {
    QWidget* pill = content();
    pill->setFixedSize(size.toSize());
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    row->addStretch();
    if (image) {
        icon_ = new ImageView(*image, ImageView::ContentMode::fit, pill);
        icon_->setFixedSize(int(vm_pill_button::kIconSize), int(vm_pill_button::kIconSize));
        icon_->setTemplateTint(colors_.foregroundColor);
        row->addWidget(icon_);
    }
    // The pill keeps its size: a label too long for it ends in "…".
    label_ = new ElidedText(label, pill);
    label_->setFont(style::font("MatterSQTrial-Regular", vm_pill_button::kLabelSize));
    style::setTextColor(*label_, colors_.foregroundColor);
    row->addWidget(label_);
    row->addStretch();
    setAccessibleName(label);
    // A greyed primary pill is there to block input: it takes no click, key or focus.
    if (const auto* primary = std::get_if<VmPillButtonStyle::Primary>(&style); primary && !primary->enabled) setEnabled(false);
    onHoverChanged = [pill](bool) { pill->update(); };
}

double VmPillButton::widthFor(const QString& label, double padding) {
    return std::ceil(QFontMetricsF(style::font("MatterSQTrial-Regular", vm_pill_button::kLabelSize)).horizontalAdvance(label)) + 2 * padding;
}

QColor VmPillButton::currentFill() const { return hovered() ? colors_.hoverFill : colors_.fill; }

} // namespace velmora::app
