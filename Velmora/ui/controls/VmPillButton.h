#pragma once
// The capsule button of fixed size: an optional icon and a label, centred, in
// one of four colour styles. The click, cursor and first-click behaviour are
// VmButton's; a greyed primary pill is disabled.
#include <functional>
#include <optional>
#include <variant>

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

#include "Velmora/ui/controls/VmButton.h"

class QLabel;

namespace velmora::app {

class ImageView;

struct VmPillButtonStyle {
    struct Primary {
        bool enabled = true; // false greys the pill and makes it ignore clicks and keys
    };
    struct Secondary {
        bool enabled = true; // read by nothing: both give the same look
    };
    struct Custom {
        QColor border;
        QColor fill;
        QColor hoverFill;
        QColor foregroundColor;
    };
    struct Warning {};
    using Kind = std::variant<Primary, Secondary, Custom, Warning>;

    // The colours a kind draws with.
    QColor border;
    QColor fill;
    QColor hoverFill;
    QColor foregroundColor;
    static VmPillButtonStyle of(const Kind& kind);
};

class VmPillButton : public VmButton {
public:
    using Style = VmPillButtonStyle::Kind;

    VmPillButton(std::optional<QImage> image, const QString& label, QSizeF size, std::function<void()> action,
                 Style style, QWidget* parent = nullptr);

    // The width that shows `label` whole with `padding` on either side.
    static double widthFor(const QString& label, double padding);

    const VmPillButtonStyle& colors() const { return colors_; }
    // The fill drawn now (the hover fill while hovered).
    QColor currentFill() const;
    QLabel* labelView() const { return label_; }
    ImageView* iconView() const { return icon_; }

private:
    class Pill;
    VmPillButtonStyle colors_;
    QLabel* label_ = nullptr;
    ImageView* icon_ = nullptr;
};

} // namespace velmora::app
