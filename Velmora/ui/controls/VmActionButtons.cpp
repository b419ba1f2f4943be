#include "Velmora/ui/controls/VmActionButtons.h"

#include <algorithm>

#include <QBoxLayout>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace vm_action_buttons {
namespace {

constexpr int kIconSize = 24;
constexpr int kCheckSize = 13;
constexpr int kTooltipPadding = 8;

} // namespace
} // namespace vm_action_buttons

QString title(VmTooltipOption option) {
    switch (option) {
    case VmTooltipOption::copyToClipboard: return QStringLiteral("Copy to Clipboard");
    case VmTooltipOption::copyLink: return QStringLiteral("Copy link");
    case VmTooltipOption::regenerate: return QStringLiteral("Regenerate");
    case VmTooltipOption::trash: return QStringLiteral("Delete");
    case VmTooltipOption::append: return QStringLiteral("Insert");
    case VmTooltipOption::search: return QStringLiteral("Search");
    }
    return {};
}

const char* iconName(VmTooltipOption option) {
    switch (option) {
    case VmTooltipOption::copyToClipboard: return "checklist";
    case VmTooltipOption::copyLink: return "link";
    case VmTooltipOption::regenerate: return "refresh";
    case VmTooltipOption::trash: return "trash";
    case VmTooltipOption::append: return "plus-icon";
    case VmTooltipOption::search: return "search-v2";
    }
    return "";
}

bool VmTooltipUsedFlags::isUsed(std::size_t index) const {
    const auto values = flags.value();
    return index < values.size() && values[index];
}

void VmTooltipUsedFlags::set(std::size_t index, bool used) {
    auto values = flags.value();
    if (index >= values.size() || values[index] == used) return;
    values[index] = used;
    flags.send(values);
}

// ---- tooltip content ---------------------------------------------------------

VmTooltipView::VmTooltipView(std::size_t index, VmTooltipOption option, std::shared_ptr<VmTooltipUsedFlags> isSelected,
                             std::vector<VmTooltipOption> ignoreCopiedOptions, std::function<void()> onContentChanged,
                             QWidget* parent)
    : QWidget(parent), index_(index), option_(option), ignore_(std::move(ignoreCopiedOptions)),
      onContentChanged_(std::move(onContentChanged)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    const bool ignored = std::find(ignore_.begin(), ignore_.end(), option_) != ignore_.end();
    // The flags arrive on the main queue; the first value is rendered at once.
    render(!ignored && isSelected->isUsed(index_));
    subscription_ = isSelected->flags.sink(DispatchQueue::main(), [this, ignored](const std::vector<bool>& flags) {
        render(!ignored && index_ < flags.size() && flags[index_]);
    });
}

QString VmTooltipView::text() const {
    // Text has no meta-object of its own, so it is looked up as the label it is.
    const auto* label = content_ ? content_->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

void VmTooltipView::render(bool confirmation) {
    if (rendered_ && confirmation == confirmation_) return;
    rendered_ = true;
    confirmation_ = confirmation;
    delete content_;
    content_ = new QWidget;
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(vm_action_buttons::kTooltipPadding, vm_action_buttons::kTooltipPadding, vm_action_buttons::kTooltipPadding, vm_action_buttons::kTooltipPadding);
    row->setSpacing(style::defaultSpacing);
    auto* label = new Text(confirmation ? LocalizedStrings::lookup("Localizable", "Copied", {}, "Copied") : title(option_));
    smallBodyText(*label);
    if (!confirmation) label->setLineSpacing(0);
    style::setTextColor(*label, "light-headings");
    if (confirmation) {
        auto* check = new ImageView(style::image("check", QSizeF(vm_action_buttons::kCheckSize, vm_action_buttons::kCheckSize), 2), ImageView::ContentMode::fit);
        check->setTemplateTint(style::color("light-headings"));
        check->setFixedSize(vm_action_buttons::kCheckSize, vm_action_buttons::kCheckSize);
        check->setObjectName("check");
        row->addWidget(check);
    }
    row->addWidget(label);
    layout()->addWidget(content_);
    if (onContentChanged_) onContentChanged_();
}

// ---- one button --------------------------------------------------------------

VmActionButton::VmActionButton(const QImage& icon, TooltipFactory tooltip, bool isVEWindow, std::function<void()> action,
                               QWidget* parent)
    : VmButton(new ImageView(icon, ImageView::ContentMode::fit), nullptr, std::move(action), std::nullopt, std::nullopt,
               parent) {
    icon_ = static_cast<ImageView*>(content());
    icon_->setFixedSize(vm_action_buttons::kIconSize, vm_action_buttons::kIconSize);
    icon_->setTemplateTint(style::color("dark-body"));
    onHoverChanged = [this](bool hovered) { icon_->setTemplateTint(style::color(hovered ? "links" : "dark-body")); };
    tooltip_ = new TooltipModifier(*this, TooltipSide::top, style::color("dark-headings"), std::nullopt, std::nullopt, 0,
                                   [this, tooltip = std::move(tooltip)]() -> QWidget* {
                                       return tooltip([this] { tooltip_->contentSizeChanged(); });
                                   },
                                   {}, isVEWindow);
}

// ---- rows --------------------------------------------------------------------

const std::vector<VmTooltipOption>& VmTooltipButtonGroup::ignoreCopiedOptions() {
    static const std::vector<VmTooltipOption> options{VmTooltipOption::regenerate, VmTooltipOption::trash,
                                                      VmTooltipOption::search};
    return options;
}

VmTooltipButtonGroup::VmTooltipButtonGroup(std::vector<VmTooltipAction> tooltips, double spacing, bool isVEWindow,
                                           QWidget* parent)
    : QWidget(parent), tooltipsSelected_(std::make_shared<VmTooltipUsedFlags>(tooltips.size())) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(spacing));
    for (std::size_t i = 0; i < tooltips.size(); ++i) {
        const VmTooltipOption option = tooltips[i].option;
        auto flags = tooltipsSelected_;
        auto click = [flags, i, action = tooltips[i].action] {
            flags->set(i, true);
            if (action) action();
            // Never cancelled: a second click does not extend the first one's 3 s.
            DispatchQueue::main().asyncAfter(confirmationSeconds, [flags, i] { flags->set(i, false); });
            for (std::size_t other = 0; other < flags->flags.value().size(); ++other) {
                if (other != i) flags->set(other, false);
            }
        };
        auto tooltip = [i, option, flags](std::function<void()> changed) {
            return new VmTooltipView(i, option, flags, ignoreCopiedOptions(), std::move(changed));
        };
        auto* button = new VmActionButton(style::image(iconName(option), QSizeF(vm_action_buttons::kIconSize, vm_action_buttons::kIconSize), 2), tooltip,
                                          isVEWindow, click);
        button->setAccessibleName(title(option));
        button->setObjectName(iconName(option));
        buttons_.push_back(button);
        row->addWidget(button);
    }
}

VmTooltipButton::VmTooltipButton(VmTooltipAction tooltip, bool isVEWindow, QWidget* parent)
    : QWidget(parent), isSelected_(std::make_shared<VmTooltipUsedFlags>(1)) {
    auto flags = isSelected_;
    const VmTooltipOption option = tooltip.option;
    auto click = [flags, action = std::move(tooltip.action)] {
        flags->set(0, true);
        if (action) action();
        DispatchQueue::main().asyncAfter(VmTooltipButtonGroup::confirmationSeconds, [flags] { flags->set(0, false); });
    };
    auto content = [option, flags](std::function<void()> changed) {
        return new VmTooltipView(0, option, flags, VmTooltipButtonGroup::ignoreCopiedOptions(), std::move(changed));
    };
    button_ = new VmActionButton(style::image(iconName(option), QSizeF(vm_action_buttons::kIconSize, vm_action_buttons::kIconSize), 2), content, isVEWindow,
                                 std::move(click));
    button_->setAccessibleName(title(option));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(button_);
}

} // namespace velmora::app
