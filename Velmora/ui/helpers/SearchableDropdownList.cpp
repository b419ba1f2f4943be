#include "Velmora/ui/helpers/SearchableDropdownList.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace {

constexpr double panelRadius = 10;
constexpr double barRadius = 12;
constexpr int searchIconSide = 24;
constexpr int searchIconLeading = 4;
constexpr int clearIconSide = 16;
constexpr int barHorizontalPadding = 10;
constexpr int barVerticalPadding = 8;
constexpr int barOuterHorizontalPadding = 10;
constexpr int scrollIndicatorRoom = 10;
constexpr float emptyRowCount = 4;

int orDefault(std::optional<double> value, int fallback) { return value ? static_cast<int>(*value) : fallback; }

// The search bar paints its own rounded ground and border.
class SearchBar : public QWidget {
public:
    explicit SearchBar(std::function<QColor()> ground) : ground_(std::move(ground)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        painter.fillPath(painting::roundedRect(r, barRadius), ground_());
        QPen pen(style::color("neutral-75"), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(RoundedBorder::outline(r.size(), barRadius), pen);
    }

private:
    std::function<QColor()> ground_;
};

} // namespace

SearchableDropdownListBase::SearchableDropdownListBase(std::vector<QString> ids, std::vector<QString> searchable,
                                                       SearchableDropdownSettings settings, Builder emptyResultsView,
                                                       RowBuilder rowContent, Builder headerContent,
                                                       Builder footerContent, QWidget* parent)
    : QWidget(parent), ids_(std::move(ids)), searchable_(std::move(searchable)), settings_(std::move(settings)),
      emptyResultsView_(std::move(emptyResultsView)), rowContent_(std::move(rowContent)),
      headerContent_(std::move(headerContent)), footerContent_(std::move(footerContent)) {
    setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(this);
    column_->setSpacing(style::defaultSpacing);
    column_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int pad = style::defaultPadding;
    column_->setContentsMargins(orDefault(settings_.externalLeadingPadding, pad),
                                orDefault(settings_.externalTopPadding, pad),
                                orDefault(settings_.externalTrailingPadding, pad),
                                orDefault(settings_.externalBottomPadding, pad));

    if (settings_.maxDisplayedElements) measureRow();

    if (headerContent_) {
        header_ = headerContent_(QString());
        if (header_) column_->addWidget(header_);
    }

    // Search bar, padded inside and out.
    auto* barHolder = new QWidget(this);
    auto* barHolderLayout = new QHBoxLayout(barHolder);
    barHolderLayout->setContentsMargins(barOuterHorizontalPadding, static_cast<int>(settings_.verticalSearchPadding),
                                        barOuterHorizontalPadding, static_cast<int>(settings_.verticalSearchPadding));
    bar_ = new SearchBar([this] { return barColor(); });
    bar_->setObjectName("searchBar");
    barHolderLayout->addWidget(bar_);
    auto* barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(barHorizontalPadding, barVerticalPadding, barHorizontalPadding, barVerticalPadding);
    barRow->setSpacing(style::defaultSpacing);
    auto* icon = new QLabel(bar_);
    icon->setFixedSize(searchIconSide + searchIconLeading, searchIconSide);
    icon->setContentsMargins(searchIconLeading, 0, 0, 0);
    icon->setPixmap(style::icon("search-v2", {searchIconSide, searchIconSide}, style::color("woodsmoke"),
                                devicePixelRatioF()));
    barRow->addWidget(icon);
    field_ = new QLineEdit(bar_);
    field_->setObjectName("searchField");
    field_->setFrame(false);
    field_->setFont(NSFont::smallBody());
    field_->setPlaceholderText(settings_.placeholderText);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, style::color("plum-50"));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, style::color("dark-body"));
    field_->setPalette(palette);
    field_->installEventFilter(this);
    keepFromAutomaticFocus(*field_);
    barRow->addWidget(field_, 1);
    clear_ = new QLabel(bar_);
    clear_->setObjectName("clearSearch");
    clear_->setFixedSize(clearIconSide, clearIconSide);
    clear_->installEventFilter(this);
    ViewHelpers::whenHovered(*clear_, [this](bool inside) {
        closeHovered_ = inside;
        renderBar();
    });
    ViewHelpers::setCursorPointingHandOnHover(*clear_);
    barRow->addWidget(clear_);
    ViewHelpers::whenHovered(*bar_, [this](bool inside) {
        barHovered_ = inside;
        bar_->update();
    });
    column_->addWidget(barHolder);

    QObject::connect(field_, &QLineEdit::textChanged, this, [this] {
        filter();
        renderBar();
    });
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this] {
        field_->clearFocus();
        if (settings_.onSubmitAction) settings_.onSubmitAction(field_->text());
    });

    // The list area: the no-match view or the scrolling rows.
    listArea_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(listArea_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    scroll_ = new QScrollArea(listArea_);
    scroll_->setObjectName("options");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(settings_.showScrollIndicator ? Qt::ScrollBarAsNeeded
                                                                      : Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    rowsHost_ = new QWidget;
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, settings_.showScrollIndicator ? scrollIndicatorRoom : 0, 0);
    rows_->setSpacing(orDefault(settings_.rowsSpacing, style::defaultSpacing));
    // Rows that can grow (a spacer inside) take the full width, the others keep their own.
    rows_->setAlignment(Qt::AlignTop);
    scroll_->setWidget(rowsHost_);
    rowsHost_->setAutoFillBackground(false);  // the scroll area turns it on
    listLayout_->addWidget(scroll_);
    column_->addWidget(listArea_);

    if (footerContent_) {
        footer_ = footerContent_(QString());
        if (footer_) column_->addWidget(footer_);
    }

    if (settings_.width) setFixedWidth(static_cast<int>(*settings_.width));
    if (settings_.height && !settings_.maxDisplayedElements) setFixedHeight(static_cast<int>(*settings_.height));

    filtered_.resize(ids_.size());
    for (std::size_t i = 0; i < filtered_.size(); ++i) filtered_[i] = i;
    renderBar();
    renderList();
}

QString SearchableDropdownListBase::searchText() const { return field_->text(); }

void SearchableDropdownListBase::setSearchText(const QString& text) { field_->setText(text); }

QColor SearchableDropdownListBase::barColor() const {
    return style::color(barHovered_ && !isFocused_ ? "neutral-75" : "neutral-25");
}

void SearchableDropdownListBase::measureRow() {
    // One row of the first option plus the spacing below it; with no option
    // there is nothing to measure and the height stays zero.
    if (ids_.empty() || !rowContent_) return;
    QWidget* sample = rowContent_(0);
    if (!sample) return;
    sample->ensurePolished();
    const QSize size = sample->sizeHint().expandedTo(sample->minimumSize());
    rowSize_ = QSizeF(size.width(), size.height() + orDefault(settings_.rowsSpacing, style::defaultSpacing));
    delete sample;
}

std::optional<double> SearchableDropdownListBase::listHeight() const {
    if (!settings_.maxDisplayedElements) return std::nullopt;
    const float count = filtered_.empty()
                            ? emptyRowCount
                            : std::min(*settings_.maxDisplayedElements, static_cast<float>(filtered_.size()));
    return static_cast<double>(count) * rowSize_.height();
}

void SearchableDropdownListBase::filter() {
    const QString text = field_->text();
    filtered_.clear();
    const QString needle = text.toLower();
    for (std::size_t i = 0; i < searchable_.size(); ++i) {
        if (needle.isEmpty() || searchable_[i].toLower().contains(needle)) filtered_.push_back(i);
    }
    renderList();
    // The header and footer are built from the search text, so anew for each.
    auto rebuild = [&](QWidget*& shown, const Builder& build) {
        if (!shown || !build) return;
        if (QWidget* next = build(text)) {
            column_->replaceWidget(shown, next);
            delete shown;
            shown = next;
            shown->show();
        }
    };
    rebuild(header_, headerContent_);
    rebuild(footer_, footerContent_);
}

QWidget* SearchableDropdownListBase::row(std::size_t option) const {
    if (option >= ids_.size()) return nullptr;
    auto it = rowById_.find(ids_[option]);
    return it != rowById_.end() && it->second->isVisibleTo(rowsHost_) ? it->second : nullptr;
}

void SearchableDropdownListBase::renderList() {
    const bool none = filtered_.empty();
    if (empty_) {
        listLayout_->removeWidget(empty_);
        delete empty_;
        empty_ = nullptr;
    }
    if (none && emptyResultsView_) {
        empty_ = emptyResultsView_(field_->text());
        if (empty_) {
            listLayout_->addWidget(empty_);
            empty_->show();
        }
    }
    scroll_->setVisible(!none);
    // Rows are kept by option id and reused, in the layout in the options'
    // order; a filter only hides and shows them.
    std::vector<bool> wanted(ids_.size(), false);
    for (std::size_t index : filtered_) wanted[index] = true;
    // Toggled while their host is hidden, rows only change flags; the host
    // shows the wanted ones in one pass.
    const bool hostShown = !rowsHost_->isHidden();
    if (hostShown) rowsHost_->hide();
    for (std::size_t index = 0; index < ids_.size(); ++index) {
        auto it = rowById_.find(ids_[index]);
        if (it == rowById_.end()) {
            if (!wanted[index] || !rowContent_) continue;
            QWidget* widget = rowContent_(index);
            if (!widget) continue;
            widget->setParent(rowsHost_);
            // Placed after the rows of the options before it.
            const auto before = std::count_if(created_.begin(), created_.end(), [&](std::size_t c) { return c < index; });
            rows_->insertWidget(static_cast<int>(before), widget);
            created_.push_back(index);
            it = rowById_.emplace(ids_[index], widget).first;
        }
        if (it->second->isHidden() == wanted[index]) it->second->setVisible(wanted[index]);
    }
    if (hostShown) rowsHost_->show();
    if (auto height = listHeight()) listArea_->setFixedHeight(static_cast<int>(*height));
}

void SearchableDropdownListBase::renderBar() {
    const bool shown = !field_->text().isEmpty();
    clear_->setVisible(shown);
    if (shown) {
        clear_->setPixmap(style::icon("close", {clearIconSide, clearIconSide},
                                      style::color(closeHovered_ ? "links" : "dark-headings"), devicePixelRatioF()));
    }
    bar_->update();
}

void SearchableDropdownListBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Coming on screen shows every option, whatever the field holds.
    filtered_.resize(ids_.size());
    for (std::size_t i = 0; i < filtered_.size(); ++i) filtered_[i] = i;
    renderList();
}

bool SearchableDropdownListBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && !isWindowFocusMove(*event)) {
            isFocused_ = event->type() == QEvent::FocusIn;
            bar_->update();
        }
    } else if (watched == clear_ && event->type() == QEvent::MouseButtonRelease) {
        field_->clear();
        field_->clearFocus();
        isFocused_ = false;
        return true;
    }
    return false;
}

void SearchableDropdownListBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(painting::roundedRect(QRectF(rect()), panelRadius), Qt::white);
    QPen pen(style::color("neutral-75"), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(painting::roundedRect(r, panelRadius), pen);
}

EmptyFilteredResultsView::EmptyFilteredResultsView(QString userQuery, QString filterLabel, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addStretch();
    auto* loader = new RotatingLoadingView({50, 50});
    column->addWidget(loader, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto addLine = [&](QString text, const char* colour, const char* name, int horizontalPadding, bool oneLine) {
        auto* label = new Text(text);
        label->setObjectName(name);
        smallBodyText(*label);
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(!oneLine);
        label->setContentsMargins(horizontalPadding, 0, horizontalPadding, 4);
        style::setTextColor(*label, colour);
        column->addWidget(label);
        return label;
    };
    addLine(LocalizedStrings::lookup("Localizable", "We couldn't find", {}, "We couldn't find"), "dark-body",
            "weCouldNotFind", 0, false);
    addLine(LocalizedStrings::lookup("Localizable", "any %@ for", {filterLabel}, "any %@ for"), "dark-body",
            "anyFilterFor", 0, false);
    auto* query = addLine(userQuery, "dark-headings", "userQuery", 16, true);
    query->setContentsMargins(16, 0, 16, 0);
    column->addStretch();
}

} // namespace velmora::app
