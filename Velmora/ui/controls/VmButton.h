#pragma once
// The shared clickable control: any content as a plain button, the pointing
// hand over it, optionally a second content while the pointer hovers, and a
// first click that counts in an inactive panel. Space clicks it from the
// keyboard; the caller names it (setAccessibleName) when the content is an icon.
//
//   auto* close = new VmButton(iconLabel("X"), nullptr, [this] { onClose(); }, 20.0, 20.0, this);
#include <functional>
#include <optional>

#include "Velmora/ui/helpers/Styles.h"

namespace velmora::app {

class VmButton : public VelmoraButton {
public:
    // `hoveredContent` may be null (hovering then changes only the cursor).
    // With `width` or `height` the clickable area is fixed to it, the content
    // centred, so swapping contents never moves the button.
    VmButton(QWidget* button, QWidget* hoveredContent, std::function<void()> action,
             std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt,
             QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    // What is shown now.
    QWidget* label() const;
    QWidget* content() const { return button_; }
    QWidget* hoveredContent() const { return hoveredContent_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // Told of every change of `hovered`.
    std::function<void(bool)> onHoverChanged;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);

    QWidget* button_;
    QWidget* hoveredContent_;
    std::function<void()> action_;
    bool hovered_ = false;
};

} // namespace velmora::app
