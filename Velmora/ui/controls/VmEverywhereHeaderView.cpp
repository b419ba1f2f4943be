#include "Velmora/ui/controls/VmEverywhereHeaderView.h"

#include <QBoxLayout>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {
namespace vm_everywhere_header_view {
namespace {

constexpr int kIconButtonSize = 20;
constexpr int kTopPadding = 8;
constexpr int kBottomPadding = 16;

// A 20 by 20 template icon in "woodsmoke".
ImageView* headerIcon(const char* name) {
    auto* icon = new ImageView(style::image(name, QSizeF(kIconButtonSize, kIconButtonSize), 2), ImageView::ContentMode::fit);
    icon->setTemplateTint(style::color("woodsmoke"));
    icon->setFixedSize(kIconButtonSize, kIconButtonSize);
    icon->setObjectName(name);
    return icon;
}

VmButton* iconButton(const char* image, const QString& name, std::function<void()> action) {
    auto* button = new VmButton(headerIcon(image), nullptr, std::move(action), kIconButtonSize, kIconButtonSize);
    button->setAccessibleName(name);
    return button;
}

} // namespace
} // namespace vm_everywhere_header_view

InvokedCardExpandButton::InvokedCardExpandButton(std::function<void()> onClick, QWidget* parent) : QWidget(parent) {
    // Read once per build: the button does not follow later changes of the flag.
    const bool expanded = VelmoraDefault<bool>(VelmoraDefaults::Keys::veDotsInvokedCardIsExpanded, false).wrappedValue();
    imageName_ = expanded ? QStringLiteral("collapse-card") : QStringLiteral("expand-card");
    icon_ = vm_everywhere_header_view::headerIcon(expanded ? "collapse-card" : "expand-card");
    button_ = new VmButton(icon_, nullptr, std::move(onClick), vm_everywhere_header_view::kIconButtonSize, vm_everywhere_header_view::kIconButtonSize);
    button_->setAccessibleName(expanded ? "Collapse" : "Expand");
    button_->setObjectName("expand");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(button_);
}

void InvokedCardExpandButton::refresh() {
    const bool expanded = VelmoraDefault<bool>(VelmoraDefaults::Keys::veDotsInvokedCardIsExpanded, false).wrappedValue();
    const char* name = expanded ? "collapse-card" : "expand-card";
    if (imageName_ == name) return;
    imageName_ = name;
    icon_->setImage(style::image(name, QSizeF(vm_everywhere_header_view::kIconButtonSize, vm_everywhere_header_view::kIconButtonSize), 2));
    icon_->setObjectName(name);
    button_->setAccessibleName(expanded ? "Collapse" : "Expand");
}

VmEverywhereHeaderView::VmEverywhereHeaderView(std::optional<QString> title, QWidget* icon, std::function<void()> onBack,
                                               std::function<void()> onClose, std::function<void()> onExpand,
                                               QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(headerHeight);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, vm_everywhere_header_view::kTopPadding, 0, vm_everywhere_header_view::kBottomPadding);
    outer->setSpacing(style::defaultSpacing);
    auto* leading = new QHBoxLayout;
    leading->setContentsMargins(0, 0, 0, 0);
    leading->setSpacing(style::defaultSpacing);
    if (onBack) {
        back_ = vm_everywhere_header_view::iconButton("back", QStringLiteral("Back"), std::move(onBack));
        back_->setObjectName("back");
        leading->addWidget(back_);
    }
    if (icon) leading->addWidget(icon);
    if (title) {
        // One line: a long title ends in "…", never cut mid-letter.
        title_ = new ElidedText(*title);
        h4Text(*title_);
        style::setTextColor(*title_, "dark-headings");
        title_->setObjectName("title");
        // A long title gives way before the buttons do.
        title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title_->setMinimumWidth(0);
        leading->addWidget(title_, 1);
    }
    outer->addLayout(leading, 1);
    outer->addStretch();
    if (onExpand) {
        expand_ = new InvokedCardExpandButton(std::move(onExpand));
        outer->addWidget(expand_);
    }
    close_ = vm_everywhere_header_view::iconButton("X", QStringLiteral("Close"), std::move(onClose));
    close_->setObjectName("close");
    outer->addWidget(close_);
}

} // namespace velmora::app
