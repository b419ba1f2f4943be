#pragma once
// The button of the sign-in screens: a title and an optional icon in rounded,
// bordered shapes whose fill changes under the pointer. The title stands
// inside the icon's shape (before or after the icon) or in a shape of its own
// (before or after the icon's). A click acts only while enabled.
#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QString>

#include "Velmora/ui/controls/VmButton.h"
#include "VelmoraKit/ui/VmToggle.h"

namespace velmora::app {

class ButtonWithTitle : public VmButton {
public:
    enum class TextPosition { leftIcon, rightIcon, leftButton, rightButton };

    struct Colors {
        QColor text;
        QColor border;
        QColor background;
        QColor hoveredBackground;
    };

    ButtonWithTitle(const QString& text, std::optional<QImage> icon, std::function<void()> action, Colors colors,
                    std::optional<double> width, std::optional<double> height, double iconSize, TextPosition position,
                    VmToggle::Binding isEnabled, QWidget* parent = nullptr);

    // The fill of every shape now.
    QColor currentFill() const;
    // The shapes drawn: the icon's, and the title's own when it has one.
    QWidget* iconShape() const { return iconShape_; }
    QWidget* titleShape() const { return titleShape_; }

private:
    class Shape;
    Colors colors_;
    QWidget* iconShape_ = nullptr;
    QWidget* titleShape_ = nullptr;
};

} // namespace velmora::app
