#include "Velmora/memory/VmFilterDropdown.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmSelectableView.h"
#include "Velmora/ui/controls/WindowOverlay.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/SearchableDropdownList.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/Spring.h"

namespace velmora::app {
namespace vm_filter_dropdown {
namespace {

constexpr double kTextSize = 13;
constexpr int kBadgeSize = 24;
constexpr int kTitleChevronSpacing = 10;
constexpr int kChevronSize = 24;
constexpr int kLabelPadding = 8;
constexpr double kLabelRadius = 12;
constexpr int kListGap = 8;
constexpr double kWidthExtra = 100;
constexpr double kEmptyListWidth = 232;
constexpr float kMaxRows = 10;
constexpr double kRowsSpacing = 4;
constexpr int kSelectorSize = 24;
constexpr int kRowVerticalPadding = 8;
constexpr int kLabelLeadingPadding = -2;
constexpr int kRowHorizontalPadding = 12;
constexpr double kHoverOpacity = 0.25;
constexpr int kAvatarSize = 24;
constexpr double kAvatarRadius = 6;
constexpr double kBubbleSize = 24;
constexpr double kBubbleIconSize = 16;
constexpr double kAppIconSize = 15;
constexpr int kListFadeMs = 200;

Text* smallText(const QString& text, const char* color) {
    auto* label = new Text(text);
    label->setFont(style::font("MatterSQTrial-Regular", kTextSize));
    label->setLineSpacing(presetLineSpacing);
    style::setTextColor(*label, color);
    return label;
}

// The value's picture: the application's icon on a white bubble, or the initials tile.
QWidget* pictureFor(const FilterOption& option, FilterType type) {
    if (type != FilterType::apps) {
        return new AvatarPlaceholder(option.name, style::font("MatterSQTrial-Regular", kTextSize), kAvatarSize, kAvatarRadius);
    }
    auto* bubble = new WhiteBubbleImage({}, kBubbleSize, kBubbleIconSize);
    std::optional<std::string> blob;
    if (option.iconBlobId) blob = option.iconBlobId->toStdString();
    auto* icon = new AppIcon(option.key.toStdString(), blob, kAppIconSize, false, bubble);
    const QRectF box = bubble->iconRect();
    icon->move(int(std::lround(box.center().x() - kAppIconSize / 2)), int(std::lround(box.center().y() - kAppIconSize / 2)));
    return bubble;
}

} // namespace
} // namespace vm_filter_dropdown

// ---- rows --------------------------------------------------------------------

SearchableApplicationRowView::SearchableApplicationRowView(Binding<FilterOption> model, FilterType filterType,
                                                           QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setAttribute(Qt::WA_Hover);
    const FilterOption option = model_.get();
    auto* label = new QWidget;
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(vm_filter_dropdown::kLabelLeadingPadding, vm_filter_dropdown::kRowVerticalPadding, 0, vm_filter_dropdown::kRowVerticalPadding);
    row->setSpacing(style::defaultSpacing);
    picture_ = vm_filter_dropdown::pictureFor(option, filterType);
    picture_->setObjectName("picture");
    row->addWidget(picture_);
    auto* name = vm_filter_dropdown::smallText(option.name, "dark-body");
    name->setWordWrap(false);
    name->setObjectName("name");
    row->addWidget(name);
    row->addStretch();
    VmToggle::Binding selected{[this] { return model_.get().selected; },
                               [this](bool on) {
                                   FilterOption changed = model_.get();
                                   changed.selected = on;
                                   model_.set(changed);
                               }};
    selector_ = new VmSelectableView(std::move(selected), label, TogglePosition::right, VmToggleType::radioButton,
                                     vm_filter_dropdown::kSelectorSize);
    selector_->setAccessibleName(option.name);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(vm_filter_dropdown::kRowHorizontalPadding, 0, vm_filter_dropdown::kRowHorizontalPadding, 0);
    outer->setSpacing(0);
    outer->addWidget(selector_);
}

void SearchableApplicationRowView::paintEvent(QPaintEvent*) {
    if (!hovered_) return;
    QColor fill = style::color("plum-25");
    fill.setAlphaF(fill.alphaF() * vm_filter_dropdown::kHoverOpacity);
    QPainter(this).fillRect(rect(), fill);
}

void SearchableApplicationRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    update();
}

void SearchableApplicationRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

// ---- the dropdown ------------------------------------------------------------

double VmFilterDropdown::listWidth(const std::vector<FilterOption>& options, const QString& placeholder) {
    if (options.empty()) return vm_filter_dropdown::kEmptyListWidth;
    // The search field's placeholder is read whole too, not only the names.
    double widest = placeholder.isEmpty() ? 0 : std::ceil(stringWidth(placeholder, NSFont::smallBody()));
    for (const auto& option : options) {
        const QString& text = option.name.isEmpty() ? option.key : option.name;
        widest = std::max(widest, std::ceil(stringWidth(text, NSFont::smallBody())));
    }
    return widest + vm_filter_dropdown::kWidthExtra;
}

VmFilterDropdown::VmFilterDropdown(QString title, FilterType filterType, VmToggle::Binding isDropdownShown,
                                   Binding<std::vector<FilterOption>> filters, std::function<void()> filtersChanged,
                                   QWidget* parent)
    : QWidget(parent), title_(std::move(title)), filterType_(filterType), isDropdownShown_(std::move(isDropdownShown)),
      filters_(std::move(filters)), filtersChanged_(std::move(filtersChanged)) {
    setCursor(Qt::PointingHandCursor);
    // Escape closes the open list. It listens only while the list is open:
    // the page's other filters listening too would make every press ambiguous.
    escape_ = new HandleKeyPress(Qt::Key_Escape, Qt::NoModifier, [this] { setShown(false); }, this);
    escape_->setEnabled(false);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(vm_filter_dropdown::kLabelPadding, vm_filter_dropdown::kLabelPadding, vm_filter_dropdown::kLabelPadding, vm_filter_dropdown::kLabelPadding);
    row->setSpacing(style::defaultSpacing);
    badge_ = new QLabel;
    badge_->setObjectName("badge");
    badge_->setFixedSize(vm_filter_dropdown::kBadgeSize, vm_filter_dropdown::kBadgeSize);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFont(style::font("MatterSQTrial-Regular", vm_filter_dropdown::kTextSize));
    style::setTextColor(*badge_, style::color("woodsmoke"));
    row->addWidget(badge_);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(vm_filter_dropdown::kTitleChevronSpacing);
    titleText_ = vm_filter_dropdown::smallText(title_, "dark-headings");
    titleText_->setObjectName("title");
    titleRow->addWidget(titleText_);
    auto* chevron = new ImageView(style::image("chevron-down", QSizeF(vm_filter_dropdown::kChevronSize, vm_filter_dropdown::kChevronSize), 2), ImageView::ContentMode::fit);
    chevron->setTemplateTint(style::color("dark-headings"));
    chevron->setFixedSize(vm_filter_dropdown::kChevronSize, vm_filter_dropdown::kChevronSize);
    titleRow->addWidget(chevron);
    row->addLayout(titleRow);
    label_ = new VmButton(content, nullptr, [this] { toggle(); });
    label_->setObjectName("label");
    label_->setAccessibleName(title_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label_);

    overlay_ = new WindowOverlay(*label_, [this](QWidget& list) {
        // Centred on the label, then moved right by half the width difference
        // and down below it: the left edges meet when the list is wider.
        const QRectF l(label_->mapTo(list.parentWidget(), QPoint(0, 0)), QSizeF(label_->size()));
        const double w = list.width(), h = list.height();
        const QPointF centre = l.center() + QPointF(std::abs(l.width() - w) / 2, l.height() / 2 + h / 2 + vm_filter_dropdown::kListGap);
        return (centre - QPointF(w / 2, h / 2)).toPoint();
    });
    refresh();
}

int VmFilterDropdown::selectedCount() const {
    const auto values = filters_.get ? filters_.get() : std::vector<FilterOption>{};
    return int(std::count_if(values.begin(), values.end(), [](const FilterOption& o) { return o.selected; }));
}

bool VmFilterDropdown::isActive() const { return selectedCount() > 0; }
QColor VmFilterDropdown::backgroundColor() const { return style::color(isActive() ? "pale-pink" : "neutral-25"); }
QColor VmFilterDropdown::strokeColor() const { return style::color(isActive() ? "plum-75" : "neutral-75"); }

SearchableDropdownListBase* VmFilterDropdown::list() const {
    return overlay_->overlay() ? overlay_->overlay()->findChild<SearchableDropdownListBase*>() : nullptr;
}

void VmFilterDropdown::refresh() {
    renderLabel();
    renderList();
}

void VmFilterDropdown::toggle() { setShown(!(isDropdownShown_.get && isDropdownShown_.get())); }

void VmFilterDropdown::setShown(bool shown) {
    if (isDropdownShown_.set) isDropdownShown_.set(shown);
    renderList();
}

void VmFilterDropdown::renderLabel() {
    const int count = selectedCount();
    badge_->setVisible(count > 0);
    badge_->setText(QString::number(count));
    label_->setAccessibleName(count > 0 ? QStringLiteral("%1, %2 selected").arg(title_).arg(count) : title_);
    // The badge changes the label's width: outside a layout the dropdown sizes itself.
    updateGeometry();
    if (!parentWidget() || !parentWidget()->layout()) adjustSize();
    update();
}

void VmFilterDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(label_->geometry());
    p.fillPath(painting::roundedRect(frame, vm_filter_dropdown::kLabelRadius), backgroundColor());
    p.setPen(QPen(strokeColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPath(painting::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), vm_filter_dropdown::kLabelRadius));
    // The badge: a white disc under the count.
    if (badge_->isVisible()) {
        const QRectF disc = QRectF(badge_->geometry()).translated(label_->geometry().topLeft());
        QPainterPath circle;
        circle.addEllipse(disc);
        p.fillPath(circle, style::color("neutral-00"));
    }
}

QWidget* VmFilterDropdown::makeList() {
    const auto options = filters_.get ? filters_.get() : std::vector<FilterOption>{};
    SearchableDropdownSettings settings;
    settings.placeholderText = QStringLiteral("Search ") + title_;
    settings.maxDisplayedElements = vm_filter_dropdown::kMaxRows;
    settings.width = listWidth(options, settings.placeholderText);
    settings.rowsSpacing = vm_filter_dropdown::kRowsSpacing;
    settings.externalTopPadding = 6;
    settings.externalLeadingPadding = 6;
    settings.externalBottomPadding = 12;
    settings.externalTrailingPadding = 6;
    settings.verticalSearchPadding = 0;
    settings.showScrollIndicator = false;
    const QString filterLabel = title_.toLower();
    auto rowFor = [this](const FilterOption& option) -> QWidget* {
        // Bound to the first value with this key, as it was when the row was built.
        const QString key = option.key;
        Binding<FilterOption> binding{
            [this, key, option] {
                const auto values = filters_.get();
                auto it = std::find_if(values.begin(), values.end(), [&](const FilterOption& o) { return o.key == key; });
                return it != values.end() ? *it : option;
            },
            [this, key](FilterOption changed) {
                auto values = filters_.get();
                auto it = std::find_if(values.begin(), values.end(), [&](const FilterOption& o) { return o.key == key; });
                if (it == values.end()) return;
                *it = std::move(changed);
                filters_.set(values);
                if (filtersChanged_) filtersChanged_();
                renderLabel();
            }};
        auto* row = new SearchableApplicationRowView(std::move(binding), filterType_);
        row->setObjectName(key);
        return row;
    };
    auto* list = new SearchableDropdownList<FilterOption>(
        options, settings, [filterLabel](const QString& query) { return new EmptyFilteredResultsView(query, filterLabel); },
        rowFor, {}, {});
    // A frame so that clicks beside the list can be told from clicks on it.
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    return frame;
}

void VmFilterDropdown::renderList() {
    const bool shown = isDropdownShown_.get && isDropdownShown_.get();
    if (shown == listShown_) return;
    listShown_ = shown;
    escape_->setEnabled(shown);
    if (!shown) {
        if (catcher_) delete catcher_.data();
        overlay_->clear();
        return;
    }
    QWidget* list = makeList();
    overlay_->show(list);
    // Clicks beside the open list close it.
    catcher_ = outsideTapDismiss(*list, [this] { setShown(false); });
    // Eases in whenever it opens.
    auto* fade = new QGraphicsOpacityEffect(list);
    list->setGraphicsEffect(fade);
    auto* animation = new QVariantAnimation(list);
    animation->setDuration(vm_filter_dropdown::kListFadeMs);
    animation->setEasingCurve(QEasingCurve::InQuad);
    connect(animation, &QVariantAnimation::valueChanged, list, [fade](const QVariant& v) { fade->setOpacity(v.toDouble()); });
    connect(animation, &QVariantAnimation::finished, list, [list] { list->setGraphicsEffect(nullptr); });
    startAnimation(*animation, 0.0, 1.0);
}

} // namespace velmora::app
