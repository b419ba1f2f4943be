#include "Velmora/ui/controls/VmButton.h"

#include <cmath>

#include <QBoxLayout>
#include <QEnterEvent>

namespace velmora::app {
namespace {

// The button takes every click inside its rectangle, also over transparent
// or empty parts of the content.
// Centred in the frame, except along a direction the content wants to fill:
// by its own policy, or because its layout holds something that grows (a
// stretch), as a row with a spacer fills its button.
Qt::Alignment alignmentFor(const QWidget* content) {
    const QSizePolicy policy = content->sizePolicy();
    const Qt::Orientations grows = content->layout() ? content->layout()->expandingDirections() : Qt::Orientations();
    Qt::Alignment alignment;
    if (!(policy.horizontalPolicy() & QSizePolicy::ExpandFlag) && !(grows & Qt::Horizontal)) alignment |= Qt::AlignHCenter;
    if (!(policy.verticalPolicy() & QSizePolicy::ExpandFlag) && !(grows & Qt::Vertical)) alignment |= Qt::AlignVCenter;
    return alignment;
}

void passClicksThrough(QWidget* content) {
    if (!content) return;
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->setFocusPolicy(Qt::NoFocus);
}

} // namespace

VmButton::VmButton(QWidget* button, QWidget* hoveredContent, std::function<void()> action, std::optional<double> width,
                   std::optional<double> height, QWidget* parent)
    : VelmoraButton(parent), button_(button ? button : new QWidget), hoveredContent_(hoveredContent),
      action_(std::move(action)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    passClicksThrough(button_);
    passClicksThrough(hoveredContent_);
    contentLayout()->addWidget(button_, 0, alignmentFor(button_));
    if (hoveredContent_) {
        contentLayout()->addWidget(hoveredContent_, 0, alignmentFor(hoveredContent_));
        hoveredContent_->hide();
    }
    // Content that fills a row may also be narrowed by it (its texts elide).
    if (button_->layout() && (button_->layout()->expandingDirections() & Qt::Horizontal)) {
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    if (width) setFixedWidth(static_cast<int>(std::lround(*width)));
    if (height) setFixedHeight(static_cast<int>(std::lround(*height)));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

QWidget* VmButton::label() const { return hovered_ && hoveredContent_ ? hoveredContent_ : button_; }

void VmButton::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    if (hoveredContent_) {
        hoveredContent_->setVisible(hovered_);
        button_->setVisible(!hovered_);
    }
    if (onHoverChanged) onHoverChanged(hovered_);
}

void VmButton::enterEvent(QEnterEvent* event) {
    VelmoraButton::enterEvent(event);
    setHovered(true);
}

void VmButton::leaveEvent(QEvent* event) {
    VelmoraButton::leaveEvent(event);
    setHovered(false);
}

void VmButton::hideEvent(QHideEvent* event) {
    VelmoraButton::hideEvent(event);
    setHovered(false);
}

} // namespace velmora::app
