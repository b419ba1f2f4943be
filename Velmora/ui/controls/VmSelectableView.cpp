#include "Velmora/ui/controls/VmSelectableView.h"

#include <cmath>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

// The box takes 2 less than its size in the row, so the label sits 2 closer.
constexpr double kBoxTrailingPadding = -2;
// The outline of an empty box, as a share of its size, and the square's corners.
constexpr double kStrokeShare = 1.0 / 12;
constexpr double kCornerShare = 0.22;
constexpr double kCheckboxLabelSize = 15;
constexpr double kCheckboxSize = 24;

} // namespace

VmSelectableView::VmSelectableView(BoolBinding isOn, QWidget* label, TogglePosition boxPosition,
                                   VmToggleType selectableType, double size, QWidget* parent)
    : QAbstractButton(parent), isOn_(std::move(isOn)), label_(label ? label : new QWidget), position_(boxPosition),
      type_(selectableType), size_(size) {
    label_->setParent(this);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCheckable(true);
    setChecked(this->isOn());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    style::markKeyboardFocus(*this);
    if (auto* text = qobject_cast<QLabel*>(label_)) setAccessibleName(text->text());
    place();
}

void VmSelectableView::refresh() {
    setChecked(isOn());
    update();
}

void VmSelectableView::nextCheckState() {
    if (isOn_.set) isOn_.set(!isOn());
    refresh();
}

QSize VmSelectableView::sizeHint() const {
    const QSize labelSize = label_->sizeHint().expandedTo(QSize(0, 0));
    const double boxRoom = size_ + kBoxTrailingPadding;
    const double width = boxRoom + style::defaultSpacing + labelSize.width() - kBoxTrailingPadding;
    const double height = std::max<double>(size_, labelSize.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize VmSelectableView::minimumSizeHint() const { return sizeHint(); }

QRectF VmSelectableView::boxRect() const {
    const double y = (height() - size_) / 2;
    if (position_ == TogglePosition::left) return {0, y, size_, size_};
    // After the label: the box overhangs its 2-shorter room at the trailing end.
    return {width() - size_, y, size_, size_};
}

void VmSelectableView::place() {
    const QSize labelSize = label_->sizeHint().expandedTo(QSize(0, 0));
    const double boxRoom = size_ + kBoxTrailingPadding;
    const double labelWidth = std::max(0.0, width() - boxRoom - style::defaultSpacing + kBoxTrailingPadding);
    const double y = (height() - labelSize.height()) / 2.0;
    const double x = position_ == TogglePosition::left ? boxRoom + style::defaultSpacing : 0;
    label_->setGeometry(QRectF(x, y, labelWidth, labelSize.height()).toRect());
}

void VmSelectableView::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    place();
}

QColor VmSelectableView::boxColor() const {
    if (isOn()) return style::color("plum-75");
    return type_ == VmToggleType::checkbox ? style::color("neutral-75") : style::hex("#D3D0D9");
}

void VmSelectableView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    const bool on = isOn();
    const double stroke = size_ * kStrokeShare;
    QPainterPath shape;
    const QRectF outline = on ? box : box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    if (type_ == VmToggleType::checkbox) {
        shape.addRoundedRect(outline, size_ * kCornerShare, size_ * kCornerShare);
    } else {
        shape.addEllipse(outline);
    }
    if (on) {
        p.fillPath(shape, boxColor());
        const qreal ratio = devicePixelRatioF();
        p.drawPixmap(box.topLeft(), style::icon("checkmark", box.size(), QColor(Qt::white), ratio));
    } else {
        p.strokePath(shape, QPen(boxColor(), stroke));
    }
}

VmLabeledCheckbox::VmLabeledCheckbox(BoolBinding isSelected, const QString& title, QWidget* parent)
    : VmSelectableView(std::move(isSelected), [&] {
          auto* label = new QLabel(title);
          label->setTextFormat(Qt::PlainText);
          label->setFont(style::font("MatterSQTrial-Regular", kCheckboxLabelSize));
          return label;
      }(), TogglePosition::left, VmToggleType::checkbox, kCheckboxSize, parent) {}

} // namespace velmora::app
