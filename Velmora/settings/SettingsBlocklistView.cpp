#include "Velmora/settings/SettingsBlocklistView.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Velmora/settings/SettingsParts.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace settings_blocklist_view {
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
constexpr int kCellHeight = 56;
constexpr int kCellSide = 16;
constexpr int kCellSpacing = 8;
constexpr double kCellRadius = 12;
constexpr double kHoverOpacity = 0.25;
constexpr int kBubble = 40;
constexpr int kBubbleIcon = 20;
constexpr int kNameLines = 2;
constexpr int kTrashSize = 24;
constexpr double kFocusRingWidth = 2;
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
} // namespace settings_blocklist_view

// ---- Tab

SettingsBlocklistView::LabelNumber::LabelNumber(const QString& text, QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    style::markKeyboardFocus(*this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(settings_blocklist_view::kLabelToBadge);
    text_ = settings::text(text, "MatterSQTrial-Regular", settings_blocklist_view::kBodySize, "dark-body", this, "text");
    text_->setContentsMargins(0, 0, 0, settings_blocklist_view::kLabelBottom);
    row->addWidget(text_, 0, Qt::AlignTop);
    badge_ = new settings::Card(settings_blocklist_view::kBadgeSize / 2.0, 0, "bone", "", this);
    badge_->setObjectName("badge");
    badge_->setFixedSize(settings_blocklist_view::kBadgeSize, settings_blocklist_view::kBadgeSize);
    number_ = settings::text({}, "MatterSQTrial-Regular", settings_blocklist_view::kBadgeTextSize, "dark-body", badge_, "number");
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

// ---- Item list

class SettingsBlocklistView::ItemList::Model : public QAbstractListModel {
public:
    struct Row {
        Kind kind;
        settings_blocklist_view::Section section = settings_blocklist_view::Section::apps;
        SettingsBlocklistViewModel::BlockedURL entry{}; // items only
        bool sameAs(const Row& other) const {
            return kind == other.kind && section == other.section && entry.id == other.entry.id;
        }
    };

    using QAbstractListModel::QAbstractListModel;

    static std::vector<Row> rowsOf(const SettingsBlocklistViewModel& viewModel) {
        std::vector<Row> rows{{Kind::topPadding}};
        for (settings_blocklist_view::Section section : SettingsBlocklistViewModel::allSections) {
            auto entries = viewModel.blockedItems(section);
            if (entries.empty()) continue;
            rows.push_back({Kind::header, section});
            for (auto& entry : entries) rows.push_back({Kind::item, section, std::move(entry)});
            rows.push_back({Kind::gap, section});
        }
        return rows;
    }

    const Row& row(int r) const { return rows_[std::size_t(r)]; }

    void setRows(std::vector<Row> rows) {
        std::size_t prefix = 0;
        while (prefix < rows_.size() && prefix < rows.size() && rows_[prefix].sameAs(rows[prefix])) ++prefix;
        std::size_t suffix = 0;
        while (suffix < rows_.size() - prefix && suffix < rows.size() - prefix &&
               rows_[rows_.size() - 1 - suffix].sameAs(rows[rows.size() - 1 - suffix])) {
            ++suffix;
        }
        if (prefix == rows_.size() && prefix == rows.size()) {
            rows_ = std::move(rows);
        } else if (rows.size() < rows_.size() && prefix + suffix == rows.size()) {
            // One run of rows went (an item, with its header and gap when it was the section's last).
            beginRemoveRows({}, int(prefix), int(rows_.size() - suffix) - 1);
            rows_ = std::move(rows);
            endRemoveRows();
        } else {
            beginResetModel();
            rows_ = std::move(rows);
            endResetModel();
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || row(index.row()).kind != Kind::item) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Row& r = row(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (r.kind == Kind::item) return QString::fromStdString(r.entry.name);
            if (r.kind == Kind::header) return SettingsBlocklistViewModel::header(r.section);
            return {};
        case kindRole: return int(r.kind);
        case sectionRole: return int(r.section);
        default: return {};
        }
    }

private:
    std::vector<Row> rows_;
};

class SettingsBlocklistView::ItemList::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(ItemList& list) : QStyledItemDelegate(&list), list_(list) {}

    static QFont font() { return style::font("MatterSQTrial-Regular", settings_blocklist_view::kBodySize); }

    // Rows are as wide as the list; only their heights differ.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        switch (Kind(index.data(kindRole).toInt())) {
        case Kind::topPadding: return {0, settings_blocklist_view::kListTop};
        case Kind::header: return {0, headerHeight_};
        case Kind::item: return {0, settings_blocklist_view::kCellHeight};
        case Kind::gap: return {0, settings_blocklist_view::kSectionGap};
        }
        return {};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const Kind kind = Kind(index.data(kindRole).toInt());
        if (kind == Kind::header) {
            painter->save();
            painter->setFont(font_);
            painter->setPen(style::color("dark-headings"));
            const QRect text = option.rect.adjusted(settings_blocklist_view::kHeaderLeading, 0, 0, 0);
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(font_).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
            painter->restore();
            return;
        }
        if (kind != Kind::item) return;
        const auto& row = static_cast<const Model*>(index.model())->row(index.row());
        painter->save();
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF cell = QRectF(option.rect).adjusted(settings_blocklist_view::kCellOutset, 0, -settings_blocklist_view::kCellOutset, 0);
        const bool trash = list_.showsTrash(index.row());
        if (list_.hoveredRow() == index.row()) {
            QColor fill = style::color("plum-25");
            fill.setAlphaF(fill.alphaF() * settings_blocklist_view::kHoverOpacity);
            QPainterPath path;
            path.addRoundedRect(cell, settings_blocklist_view::kCellRadius, settings_blocklist_view::kCellRadius);
            painter->fillPath(path, fill);
        }
        if ((option.state & QStyle::State_HasFocus) && list_.hasFocus()) {
            // The keyboard's place in the list.
            painter->setPen(QPen(style::color("links"), settings_blocklist_view::kFocusRingWidth));
            painter->setBrush(Qt::NoBrush);
            const double inset = settings_blocklist_view::kFocusRingWidth / 2;
            painter->drawRoundedRect(cell.adjusted(inset, inset, -inset, -inset), settings_blocklist_view::kCellRadius, settings_blocklist_view::kCellRadius);
        }
        const QRectF bubble(cell.left() + settings_blocklist_view::kCellSide, cell.center().y() - settings_blocklist_view::kBubble / 2.0, settings_blocklist_view::kBubble, settings_blocklist_view::kBubble);
        WhiteBubbleImage::paint(*painter, bubble, row.entry.icon.bitmap(), settings_blocklist_view::kBubble, settings_blocklist_view::kBubbleIcon);
        // The name keeps clear of the trash, shown or not, so it never reflows under the pointer.
        const double left = bubble.right() + settings_blocklist_view::kCellSpacing;
        const double right = cell.right() - settings_blocklist_view::kCellSide - settings_blocklist_view::kTrashSize - settings_blocklist_view::kCellSpacing;
        drawName(*painter, QString::fromStdString(row.entry.name), QRectF(left, cell.top(), std::max(1.0, right - left), cell.height()));
        if (trash) {
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            if (trashIcon_.isNull() || trashRatio_ != ratio) {
                trashIcon_ = style::icon("trash", QSizeF(settings_blocklist_view::kTrashSize, settings_blocklist_view::kTrashSize), style::color("plum"), ratio);
                trashRatio_ = ratio;
            }
            painter->drawPixmap(QRectF(list_.trashRect(index.row())), trashIcon_, QRectF(trashIcon_.rect()));
        }
        painter->restore();
    }

private:
    // Two lines at most, broken between words where it can and anywhere where
    // it must (addresses), the second ending in "…" when the name is longer;
    // centred in `box`.
    void drawName(QPainter& painter, const QString& name, const QRectF& box) const {
        const QFontMetricsF metrics(font_);
        QTextLayout layout(name, font_);
        QTextOption options;
        options.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(options);
        std::vector<QString> lines;
        layout.beginLayout();
        for (int i = 0; i < settings_blocklist_view::kNameLines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(box.width());
            const bool last = i == settings_blocklist_view::kNameLines - 1;
            const QString rest = name.mid(line.textStart());
            lines.push_back(last ? metrics.elidedText(rest, Qt::ElideRight, box.width())
                                 : name.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        painter.setFont(font_);
        painter.setPen(style::color("dark-headings"));
        const double lineHeight = metrics.lineSpacing();
        double y = box.top() + (box.height() - lineHeight * double(lines.size())) / 2;
        for (const QString& line : lines) {
            painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
    }

    ItemList& list_;
    QFont font_ = font();
    int headerHeight_ = QFontMetrics(font()).height();
    mutable QPixmap trashIcon_;
    mutable qreal trashRatio_ = 0;
};

SettingsBlocklistView::ItemList::ItemList(std::shared_ptr<SettingsBlocklistViewModel> viewModel, QWidget* parent)
    : QListView(parent), viewModel_(viewModel), model_(new Model(this)) {
    setObjectName("blockedItems");
    setAccessibleName(LocalizedStrings::settingsBlocklistBlockMe());
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // The keyboard reaches it by Tab; a click removes, it does not focus.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setModel(model_);
    setItemDelegate(new Delegate(*this));
    reload();
}

void SettingsBlocklistView::ItemList::reload() {
    if (auto viewModel = viewModel_.lock()) model_->setRows(Model::rowsOf(*viewModel));
    // Rows may have moved under the pointer.
    hoveredRow_ = -1;
    if (pointer_) setHoveredRow(itemRowAt(*pointer_));
    viewport()->update();
}

bool SettingsBlocklistView::ItemList::showsTrash(int row) const {
    if (row < 0) return false;
    return row == hoveredRow_ || (hasFocus() && currentIndex().row() == row);
}

QRect SettingsBlocklistView::ItemList::trashRect(int row) const {
    if (row < 0 || row >= model_->rowCount() || model_->row(row).kind != Kind::item) return {};
    const QRect rect = visualRect(model_->index(row));
    return {rect.right() - settings_blocklist_view::kCellOutset - settings_blocklist_view::kCellSide - settings_blocklist_view::kTrashSize + 1, rect.top() + (rect.height() - settings_blocklist_view::kTrashSize) / 2, settings_blocklist_view::kTrashSize, settings_blocklist_view::kTrashSize};
}

int SettingsBlocklistView::ItemList::rowOf(const QString& name) const {
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->row(r).kind == Kind::item && QString::fromStdString(model_->row(r).entry.name) == name) return r;
    }
    return -1;
}

int SettingsBlocklistView::ItemList::itemRowAt(QPoint point) const {
    const QModelIndex index = indexAt(point);
    return index.isValid() && model_->row(index.row()).kind == Kind::item ? index.row() : -1;
}

void SettingsBlocklistView::ItemList::setHoveredRow(int row) {
    if (row == hoveredRow_) return;
    const int before = hoveredRow_;
    hoveredRow_ = row;
    for (int r : {before, row}) {
        if (r >= 0 && r < model_->rowCount()) viewport()->update(visualRect(model_->index(r)));
    }
}

void SettingsBlocklistView::ItemList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pointer_ = at;
    const int row = itemRowAt(at);
    setHoveredRow(row);
    viewport()->setCursor(trashRect(row).contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void SettingsBlocklistView::ItemList::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    pointer_ = at;
    setHoveredRow(itemRowAt(at));
    // The trash acts on release, like a button.
    if (event->button() == Qt::LeftButton && trashRect(itemRowAt(at)).contains(at)) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void SettingsBlocklistView::ItemList::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = itemRowAt(at);
    if (event->button() == Qt::LeftButton && trashRect(row).contains(at)) {
        event->accept();
        remove(row);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void SettingsBlocklistView::ItemList::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().row();
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && row >= 0 &&
        model_->row(row).kind == Kind::item) {
        remove(row);
        return;
    }
    QListView::keyPressEvent(event);
}

bool SettingsBlocklistView::ItemList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        pointer_.reset();
        setHoveredRow(-1);
    }
    return QListView::viewportEvent(event);
}

void SettingsBlocklistView::ItemList::remove(int row) {
    auto viewModel = viewModel_.lock();
    if (!viewModel || row < 0 || row >= model_->rowCount() || model_->row(row).kind != Kind::item) return;
    // The removal redraws the list, this row included: keep what it needs.
    const settings_blocklist_view::Section section = model_->row(row).section;
    const QUrl url = model_->row(row).entry.url;
    viewModel->removeBlockedItem(section, url);
}

// ---- Page

SettingsBlocklistView::SettingsBlocklistView(std::shared_ptr<SettingsBlocklistViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("blocklistPage");
    auto* column = settings::column(this);
    auto* sentence = settings::text(LocalizedStrings::settingsBlocklistRecordContent(), "MatterSQTrial-Regular", settings_blocklist_view::kBodySize, "dark-body",
                                    this, "sentence");
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    column->addSpacing(settings_blocklist_view::kSentenceGap);
    auto* card = new settings::Card(settings_blocklist_view::kCardRadius, 0, "neutral-25", "neutral-75", this);
    card->setObjectName("blocklistCard");
    cardColumn_ = card->column();
    column->addWidget(card, 1);

    auto* tabs = new QWidget(card);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(settings_blocklist_view::kTabRowPadding);
    tabRow->setSpacing(settings_blocklist_view::kTabSpacing);
    first_ = new LabelNumber(LocalizedStrings::settingsBlocklistBlockMe(), tabs);
    first_->setObjectName("blockedByMe");
    second_ = new LabelNumber(LocalizedStrings::settingsBlocklistCategories(), tabs);
    second_->setObjectName("blockedCategories");
    first_->onTap = [this] {
        if (viewModel_->currentPage.value() == settings_blocklist_view::Page::velmoraCategories) viewModel_->currentPage.send(settings_blocklist_view::Page::myBlocklist);
    };
    second_->onTap = [this] {
        if (viewModel_->currentPage.value() == settings_blocklist_view::Page::myBlocklist) viewModel_->currentPage.send(settings_blocklist_view::Page::velmoraCategories);
    };
    tabRow->addWidget(first_, 0, Qt::AlignVCenter);
    tabRow->addWidget(second_, 0, Qt::AlignVCenter);
    tabRow->addStretch();
    cardColumn_->addWidget(tabs);

    subscriptions_.push_back(viewModel_->currentPage.sink([this](const settings_blocklist_view::Page&) { render(); }));
    subscriptions_.push_back(viewModel_->changed.sink([this](const int&) { render(); }));
}

void SettingsBlocklistView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Telemetry::record(telemetry::Command::privacy_blocklist_opened);
}

SettingsBlocklistView::LabelNumber* SettingsBlocklistView::tab(settings_blocklist_view::Page page) const { return page == settings_blocklist_view::Page::myBlocklist ? first_ : second_; }

void SettingsBlocklistView::render() {
    const settings_blocklist_view::Page current = viewModel_->currentPage.value();
    first_->set(viewModel_->blockedItemsCount(), current == settings_blocklist_view::Page::myBlocklist);
    second_->set(viewModel_->blockedCategoriesCount(), current == settings_blocklist_view::Page::velmoraCategories);
    // The list shown again, still with items: its rows follow in place.
    if (itemList_ && shownPage_ == current && current == settings_blocklist_view::Page::myBlocklist && viewModel_->blockedItemsCount() > 0) {
        itemList_->reload();
        return;
    }
    itemList_ = nullptr;
    if (page_) {
        cardColumn_->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    const bool redrawn = shownPage_ == current;
    page_ = current == settings_blocklist_view::Page::myBlocklist ? makeMyBlocklist(redrawn) : makeCategories(redrawn);
    cardColumn_->addWidget(page_, 1);
    page_->show();
    shownPage_ = current;
}

QWidget* SettingsBlocklistView::makeMyBlocklist(bool redrawn) {
    auto* page = new settings_blocklist_view::ShownRecorder(telemetry::Command::blocklist_blocked_by_me_opened, redrawn, this);
    page->setObjectName("myBlocklist");
    auto* column = settings::column(page);
    if (viewModel_->blockedItemsCount() < 1) {
        column->addStretch();
        auto* empty = settings::text(LocalizedStrings::settingsBlocklistNoItems(), "MatterSQTrial-Regular", settings_blocklist_view::kBodySize, "dark-body", page,
                                     "empty");
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 0, 0, 4);
        column->addWidget(empty);
        column->addStretch();
        return page;
    }
    itemList_ = new ItemList(viewModel_, page);
    column->addWidget(itemList_);
    return page;
}

QWidget* SettingsBlocklistView::makeCategories(bool redrawn) {
    auto* page = new QWidget(this);
    page->setObjectName("blockedCategoriesPage");
    auto* column = settings::column(page);
    auto* sentence = settings::text(tr("Velmora automatically detects and blocks content in these categories."), "MatterSQTrial-Regular",
                                    settings_blocklist_view::kBodySize, "dark-body", page, "sentence");
    sentence->setWordWrap(true);
    sentence->setContentsMargins(settings_blocklist_view::kCategoryPadding, 0, settings_blocklist_view::kCategoryPadding, settings_blocklist_view::kCategoryPadding);
    column->addWidget(sentence);
    auto* content = new settings_blocklist_view::ShownRecorder(telemetry::Command::blocklist_blocked_categories_opened, redrawn, nullptr);
    auto* list = settings::column(content);
    list->setContentsMargins(settings_blocklist_view::kCategoryPadding, 0, settings_blocklist_view::kCategoryPadding, 0);
    for (const auto& category : viewModel_->blockedCategories.value()) {
        auto* cell = new QWidget(content);
        cell->setObjectName(QString::fromStdString(BlockedCategory::key(category.type)));
        auto* lines = settings::column(cell, settings_blocklist_view::kCategoryLines);
        lines->addWidget(settings::text(QString::fromStdString(BlockedCategory::title(category.type)), "MatterSQTrial-Regular", settings_blocklist_view::kBodySize,
                                        "dark-headings", cell, "title"));
        lines->addWidget(settings::text(QString::fromStdString(BlockedCategory::summary(category.type)), "MatterSQTrial-Regular",
                                        settings_blocklist_view::kBodySize, "dark-body", cell, "summary"));
        list->addWidget(cell);
        list->addSpacing(settings_blocklist_view::kCategoryGap);
    }
    list->addStretch();
    column->addWidget(settings_blocklist_view::listScroll(content, page), 1);
    return page;
}

} // namespace velmora::app
