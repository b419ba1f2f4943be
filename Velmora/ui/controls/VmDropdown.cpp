#include "Velmora/ui/controls/VmDropdown.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/WindowOverlay.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace vm_dropdown {
namespace {

constexpr double kButtonTextSize = 13;
constexpr double kRowTextSize = 12;
constexpr double kRowSpacing = 4;
constexpr int kRowHorizontalPadding = 4;
constexpr int kRowVerticalPadding = 8;
constexpr double kCheckmarkSize = 14;
constexpr double kUnselectedLeading = 18;
constexpr double kListRadius = 5;
constexpr double kBorderRadius = 4;
constexpr double kChevronSize = 16;

QLabel* plainText(const QString& text, double size, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font("MatterSQTrial-Regular", size));
    style::setTextColor(*label, color);
    return label;
}

} // namespace
} // namespace vm_dropdown

// ---- rows --------------------------------------------------------------------

DropdownRow::DropdownRow(DropdownOption option, bool selected, std::function<void(const DropdownOption&)> onOptionSelected,
                         QWidget* parent)
    : QWidget(parent), option_(std::move(option)), selected_(selected) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(vm_dropdown::kRowSpacing));
    if (selected_) {
        auto* check = new ImageView(style::image("red_checkmark"), ImageView::ContentMode::fit);
        check->setFixedSize(int(vm_dropdown::kCheckmarkSize), int(vm_dropdown::kCheckmarkSize));
        check->setObjectName("checkmark");
        row->addWidget(check);
    } else {
        row->addSpacing(int(vm_dropdown::kUnselectedLeading)); // the text's own 18 of leading room (no spacing follows a spacer)
    }
    text_ = new ElidedText(option_.value);
    text_->setFont(style::font("MatterSQTrial-Regular", vm_dropdown::kRowTextSize));
    style::setTextColor(*text_, style::hex("#383838"));
    row->addWidget(text_);
    row->addStretch();
    button_ = new VmButton(content, nullptr, [this, onOptionSelected = std::move(onOptionSelected)] {
        if (onOptionSelected) onOptionSelected(option_);
    });
    button_->setAccessibleName(option_.value);
    button_->setObjectName("row");
    // Each row takes exactly its 28 of the list, so eight options fit without
    // scrolling; the text keeps the vertical padding that room leaves.
    const int textHeight = text_->sizeHint().height();
    const int vertical = std::clamp((int(Dropdown::rowHeight) - textHeight) / 2, 0, vm_dropdown::kRowVerticalPadding);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(vm_dropdown::kRowHorizontalPadding, vertical, vm_dropdown::kRowHorizontalPadding, vertical);
    outer->setSpacing(0);
    outer->addWidget(button_);
    setFixedHeight(int(Dropdown::rowHeight));
}

void DropdownRow::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter p(this);
    p.fillRect(rect(), style::hex("#FFFFFF"));
}

// ---- list --------------------------------------------------------------------

double Dropdown::listHeight(std::size_t count) { return std::min(rowHeight * double(count), maxListHeight); }

Dropdown::Dropdown(std::vector<DropdownOption> options, std::optional<DropdownOption> selectedOption,
                   std::function<void(const DropdownOption&)> onOptionSelected, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto& option : options) {
        const bool selected = selectedOption && selectedOption->key == option.key;
        auto* row = new DropdownRow(option, selected, onOptionSelected);
        rows_.push_back(row);
        column->addWidget(row);
    }
    column->addStretch();
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(inner);
    inner->setAutoFillBackground(false); // the list's own grey shows through
    scroll_->setFixedHeight(static_cast<int>(std::lround(listHeight(options.size()))));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, int(verticalPadding), 0, int(verticalPadding));
    layout->setSpacing(0);
    layout->addWidget(scroll_);
    setFixedWidth(int(listWidth));
    setFixedHeight(scroll_->height() + 2 * int(verticalPadding));
}

void Dropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), vm_dropdown::kListRadius, vm_dropdown::kListRadius);
    p.fillPath(background, style::hex("#BBBBBB"));
    p.setPen(QPen(style::hex("#FFFFFF"), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), vm_dropdown::kBorderRadius, vm_dropdown::kBorderRadius);
}

// ---- the dropdown ------------------------------------------------------------

VmDropdown::VmDropdown(DropdownOption selectedOption, std::vector<DropdownOption> options,
                       std::function<void(const DropdownOption&)> onOptionSelected, double buttonHeight, QWidget* parent)
    : QWidget(parent), selectedOption_(std::move(selectedOption)), options_(std::move(options)),
      onOptionSelected_(std::move(onOptionSelected)), buttonHeight_(buttonHeight) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    text_ = vm_dropdown::plainText({}, vm_dropdown::kButtonTextSize, style::hex("#A8A8A8"));
    chevron_ = new ImageView({}, ImageView::ContentMode::fit);
    chevron_->setFixedSize(int(vm_dropdown::kChevronSize), int(vm_dropdown::kChevronSize));
    row->addWidget(text_);
    row->addWidget(chevron_);
    button_ = new VmButton(content, nullptr, [this] { toggle(); }, std::nullopt, buttonHeight_);
    button_->setObjectName("dropdownButton");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(button_);
    // Under the button, sharing its left edge, whatever the button's width.
    overlay_ = new WindowOverlay(*this, [this](QWidget& list) {
        return mapTo(list.parentWidget(), QPoint(0, int(std::lround(buttonHeight_))));
    });
    render();
}

void VmDropdown::toggle() {
    shouldShowDropdown_ = !shouldShowDropdown_;
    render();
}

void VmDropdown::choose(const DropdownOption& option) {
    shouldShowDropdown_ = false;
    selectedOption_ = option;
    render();
    if (onOptionSelected_) onOptionSelected_(option);
}

void VmDropdown::render() {
    text_->setText(selectedOption_.value);
    button_->setAccessibleName(selectedOption_.value);
    chevron_->setImage(style::image(shouldShowDropdown_ ? "chevron-up-v1" : "chevron-down-v1"));
    chevron_->setObjectName(shouldShowDropdown_ ? "chevron-up-v1" : "chevron-down-v1");
    // Rows are rebuilt on every opening so the selection shows; closing removes them.
    overlay_->clear();
    list_ = nullptr;
    if (!shouldShowDropdown_) return;
    list_ = new Dropdown(options_, selectedOption_, [this](const DropdownOption& option) {
        // The row's click is still being delivered: finish it before the list goes.
        QMetaObject::invokeMethod(this, [this, option] { choose(option); }, Qt::QueuedConnection);
    });
    overlay_->show(list_);
}

} // namespace velmora::app
