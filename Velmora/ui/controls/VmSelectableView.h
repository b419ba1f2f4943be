#pragma once
// The shared on/off control: a square checkbox or a round radio button left
// or right of any label, the whole row one checkable button (click, Space).
//
//   auto* sync = new VmLabeledCheckbox({[&] { return on; }, [&](bool v) { on = v; }}, "Work calendar", this);
#include "VelmoraKit/ui/VmToggle.h"

#include <QAbstractButton>

namespace velmora::app {

enum class VmToggleType { checkbox, radioButton };
enum class TogglePosition { left, right };

// A two-way Boolean owned by the caller.
using BoolBinding = VmToggle::Binding;

class VmSelectableView : public QAbstractButton {
public:
    VmSelectableView(BoolBinding isOn, QWidget* label, TogglePosition boxPosition, VmToggleType selectableType,
                     double size, QWidget* parent = nullptr);

    bool isOn() const { return isOn_.get ? isOn_.get() : false; }
    // Redraws after the caller changed the value itself (at once, no animation).
    void refresh();

    QWidget* labelView() const { return label_; }
    TogglePosition boxPosition() const { return position_; }
    VmToggleType selectableType() const { return type_; }
    double boxSize() const { return size_; }
    // Where the box is drawn, in the widget.
    QRectF boxRect() const;
    // The box's colour now.
    QColor boxColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    BoolBinding isOn_;
    QWidget* label_;
    TogglePosition position_;
    VmToggleType type_;
    double size_;
};

class VmLabeledCheckbox : public VmSelectableView {
public:
    VmLabeledCheckbox(BoolBinding isSelected, const QString& title, QWidget* parent = nullptr);
};

} // namespace velmora::app
