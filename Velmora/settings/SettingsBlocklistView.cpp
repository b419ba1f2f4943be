#include "Velmora/settings/SettingsBlocklistView.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/settings/SettingsParts.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {

using Page = SettingsBlocklistViewModel::Page;
using Section = SettingsBlocklistViewModel::Section;
using telemetry::Command;

constexpr int kBodySize = 15;
constexpr int kBadgeTextSize = 13;
constexpr int kSentenceGap = 24;
constexpr double kCardRadius = 16;
constexpr int kTabSpacing = 16;
constexpr QMargins kTabRowPadding{24, 32, 0, 8};
constexpr int kLabelToBadge = 6;
constexpr int kLabelBottom = 15;
constexpr int kBadgeSize = 20;
constexpr int kListTop = 18;
constexpr int kHeaderLeading = 24;
constexpr int kSectionGap = 24;
constexpr int kCellOutset = 8;
constexpr int kTrashSize = 24;
constexpr int kCategoryPadding = 24;
constexpr int kCategoryGap = 16;
constexpr int kCategoryLines = 5;

// A scroll area with indicators, for the lists that can grow long.
QScrollArea* listScroll(QWidget* content, QWidget* parent) {
    auto* scroll = settings::scrollPage(content, parent);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return scroll;
}

// Records its event each time it comes on screen; a page redrawn in place
// (after a removal) is not a new appearance.
class ShownRecorder : public QWidget {
public:
    ShownRecorder(Command command, bool redrawn, QWidget* parent) : QWidget(parent), command_(command), skipFirst_(redrawn) {}

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (event->spontaneous()) return;
        if (!skipFirst_) Telemetry::record(command_);
        skipFirst_ = false;
    }

private:
    Command command_;
    bool skipFirst_;
};

} // namespace

// ---- Tab

SettingsBlocklistView::LabelNumber::LabelNumber(const QString& text, QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    style::markKeyboardFocus(*this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kLabelToBadge);
    text_ = settings::text(text, "MatterSQTrial-Regular", kBodySize, "dark-body", this, "text");
    text_->setContentsMargins(0, 0, 0, kLabelBottom);
    row->addWidget(text_, 0, Qt::AlignTop);
    badge_ = new settings::Card(kBadgeSize / 2.0, 0, "bone", "", this);
    badge_->setObjectName("badge");
    badge_->setFixedSize(kBadgeSize, kBadgeSize);
    number_ = settings::text({}, "MatterSQTrial-Regular", kBadgeTextSize, "dark-body", badge_, "number");
    number_->setAlignment(Qt::AlignCenter);
    static_cast<settings::Card*>(badge_)->column()->addWidget(number_);
    row->addWidget(badge_, 0, Qt::AlignTop);
}

void SettingsBlocklistView::LabelNumber::set(int number, bool isSelected) {
    selected_ = isSelected;
    number_->setText(QString::number(number));
    style::setTextColor(*text_, isSelected ? "dark-headings" : "dark-body");
    style::setTextColor(*number_, isSelected ? "links" : "dark-body");
    static_cast<settings::Card*>(badge_)->setFill(isSelected ? "plum-25" : "bone");
}

void SettingsBlocklistView::LabelNumber::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
}

void SettingsBlocklistView::LabelNumber::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onTap) {
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Cell

SettingsBlocklistView::BlocklistCell::BlocklistCell(std::shared_ptr<SettingsBlocklistViewModel> viewModel,
                                                    SettingsBlocklistViewModel::BlockedURL entry, Section section, QWidget* parent)
    : HoverCell(parent), viewModel_(viewModel), entry_(std::move(entry)), section_(section) {
    setObjectName(QString::fromStdString(entry_.name));
    name_ = addIconAndName(entry_.icon.bitmap(), QString::fromStdString(entry_.name));
    auto* icon = new ImageView(style::image("trash"), ImageView::ContentMode::fit);
    icon->setTemplateTint(style::color("plum"));
    icon->setFixedSize(kTrashSize, kTrashSize);
    QPointer<BlocklistCell> self(this);
    auto* trash = new VmButton(icon, nullptr, [self] {
        if (!self) return;
        // The removal redraws the list, this cell included: keep what it needs.
        auto model = self->viewModel_.lock();
        const auto section = self->section_;
        const QUrl url = self->entry_.url;
        if (model) model->removeBlockedItem(section, url);
    }, kTrashSize, kTrashSize, this);
    trash->setObjectName("trash");
    trash->setAccessibleName("Unblock " + QString::fromStdString(entry_.name));
    style::markKeyboardFocus(*trash);
    trash_ = trash;
    trash_->hide();
    row()->addWidget(trash_, 0, Qt::AlignVCenter);
}

void SettingsBlocklistView::BlocklistCell::hoverChanged(bool hovered) { trash_->setVisible(hovered); }

// ---- Page

SettingsBlocklistView::SettingsBlocklistView(std::shared_ptr<SettingsBlocklistViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("blocklistPage");
    auto* column = settings::column(this);
    auto* sentence = settings::text(LocalizedStrings::settingsBlocklistRecordContent(), "MatterSQTrial-Regular", kBodySize, "dark-body",
                                    this, "sentence");
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    column->addSpacing(kSentenceGap);
    auto* card = new settings::Card(kCardRadius, 0, "neutral-25", "neutral-75", this);
    card->setObjectName("blocklistCard");
    cardColumn_ = card->column();
    column->addWidget(card, 1);

    auto* tabs = new QWidget(card);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(kTabRowPadding);
    tabRow->setSpacing(kTabSpacing);
    first_ = new LabelNumber(LocalizedStrings::settingsBlocklistBlockMe(), tabs);
    first_->setObjectName("blockedByMe");
    second_ = new LabelNumber(LocalizedStrings::settingsBlocklistCategories(), tabs);
    second_->setObjectName("blockedCategories");
    first_->onTap = [this] {
        if (viewModel_->currentPage.value() == Page::velmoraCategories) viewModel_->currentPage.send(Page::myBlocklist);
    };
    second_->onTap = [this] {
        if (viewModel_->currentPage.value() == Page::myBlocklist) viewModel_->currentPage.send(Page::velmoraCategories);
    };
    tabRow->addWidget(first_, 0, Qt::AlignVCenter);
    tabRow->addWidget(second_, 0, Qt::AlignVCenter);
    tabRow->addStretch();
    cardColumn_->addWidget(tabs);

    subscriptions_.push_back(viewModel_->currentPage.sink([this](const Page&) { render(); }));
    subscriptions_.push_back(viewModel_->changed.sink([this](const int&) { render(); }));
}

void SettingsBlocklistView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Telemetry::record(Command::privacy_blocklist_opened);
}

SettingsBlocklistView::LabelNumber* SettingsBlocklistView::tab(Page page) const { return page == Page::myBlocklist ? first_ : second_; }

std::vector<SettingsBlocklistView::BlocklistCell*> SettingsBlocklistView::cells() const { return cells_; }

void SettingsBlocklistView::render() {
    const Page current = viewModel_->currentPage.value();
    first_->set(viewModel_->blockedItemsCount(), current == Page::myBlocklist);
    second_->set(viewModel_->blockedCategoriesCount(), current == Page::velmoraCategories);
    if (page_) {
        cardColumn_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    cells_.clear();
    const bool redrawn = shownPage_ == current;
    page_ = current == Page::myBlocklist ? makeMyBlocklist(redrawn) : makeCategories(redrawn);
    cardColumn_->addWidget(page_, 1);
    page_->show();
    shownPage_ = current;
}

QWidget* SettingsBlocklistView::makeMyBlocklist(bool redrawn) {
    auto* page = new ShownRecorder(Command::blocklist_blocked_by_me_opened, redrawn, this);
    page->setObjectName("myBlocklist");
    auto* column = settings::column(page);
    if (viewModel_->blockedItemsCount() < 1) {
        column->addStretch();
        auto* empty = settings::text(LocalizedStrings::settingsBlocklistNoItems(), "MatterSQTrial-Regular", kBodySize, "dark-body", page,
                                     "empty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 0, 0, 4);
        column->addWidget(empty);
        column->addStretch();
        return page;
    }
    auto* content = new QWidget;
    auto* list = settings::column(content);
    list->setContentsMargins(0, kListTop, 0, 0);
    for (Section section : SettingsBlocklistViewModel::allSections) {
        const auto entries = viewModel_->blockedItems(section);
        if (entries.empty()) continue;
        auto* header = settings::text(SettingsBlocklistViewModel::header(section), "MatterSQTrial-Regular", kBodySize, "dark-headings",
                                      content, "header");
        header->setContentsMargins(kHeaderLeading, 0, 0, 0);
        list->addWidget(header);
        for (const auto& entry : entries) {
            auto* cell = new BlocklistCell(viewModel_, entry, section, content);
            cells_.push_back(cell);
            auto* wrap = new QHBoxLayout;
            wrap->setContentsMargins(kCellOutset, 0, kCellOutset, 0);
            wrap->addWidget(cell);
            list->addLayout(wrap);
        }
        list->addSpacing(kSectionGap);
    }
    list->addStretch();
    column->addWidget(listScroll(content, page));
    return page;
}

QWidget* SettingsBlocklistView::makeCategories(bool redrawn) {
    auto* page = new QWidget(this);
    page->setObjectName("blockedCategoriesPage");
    auto* column = settings::column(page);
    auto* sentence = settings::text(tr("Velmora automatically detects and blocks content in these categories."), "MatterSQTrial-Regular",
                                    kBodySize, "dark-body", page, "sentence");
    sentence->setWordWrap(true);
    sentence->setContentsMargins(kCategoryPadding, 0, kCategoryPadding, kCategoryPadding);
    column->addWidget(sentence);
    auto* content = new ShownRecorder(Command::blocklist_blocked_categories_opened, redrawn, nullptr);
    auto* list = settings::column(content);
    list->setContentsMargins(kCategoryPadding, 0, kCategoryPadding, 0);
    for (const auto& category : viewModel_->blockedCategories.value()) {
        auto* cell = new QWidget(content);
        cell->setObjectName(QString::fromStdString(BlockedCategory::key(category.type)));
        auto* lines = settings::column(cell, kCategoryLines);
        lines->addWidget(settings::text(QString::fromStdString(BlockedCategory::title(category.type)), "MatterSQTrial-Regular", kBodySize,
                                        "dark-headings", cell, "title"));
        lines->addWidget(settings::text(QString::fromStdString(BlockedCategory::summary(category.type)), "MatterSQTrial-Regular",
                                        kBodySize, "dark-body", cell, "summary"));
        list->addWidget(cell);
        list->addSpacing(kCategoryGap);
    }
    list->addStretch();
    column->addWidget(listScroll(content, page), 1);
    return page;
}

} // namespace velmora::app
