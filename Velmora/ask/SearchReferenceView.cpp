#include "Velmora/ask/SearchReferenceView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "VelmoraKit/ui/ViewHelpers.h"
#include "Zudevoz/events/Blocklist.h"

namespace velmora::app {
namespace search_reference_view {
namespace {

constexpr int kRowHeight = 46;
constexpr int kPlaceholderRows = 10;
constexpr int kBubble = 36;
constexpr int kBubbleIcon = 24;

QLabel* text(const QString& value, const char* face, int size, const char* colorName, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font(face, size));
    style::setTextColor(*label, colorName);
    return label;
}

QWidget* placeholderList(QWidget* parent) {
    // Ten rows of their full height in a scroll view without bars.
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(12, 12, 0, 0);
    column->setSpacing(style::defaultSpacing);
    for (int i = 0; i < kPlaceholderRows; ++i) {
        auto* row = new QWidget(list);
        row->setFixedHeight(kRowHeight);
        row->setEnabled(false);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(style::defaultSpacing);
        line->addWidget(new LoadingShape(kBubble, kBubble, LoadingShape::circle(), row));
        line->addWidget(new LoadingShape(std::nullopt, 24, LoadingShape::roundedRectangle(4), row), 1);
        column->addWidget(row);
    }
    column->addStretch();
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turns it on
    return scroll;
}

bool shown(const MemoryItem& item) {
    return zudevoz::Blocklist::keep(item.deepLink) && zudevoz::Blocklist::keepBundleIdentifier(item.bundleIdentifier);
}

} // namespace
} // namespace search_reference_view

SearchReferenceView::SearchReferenceView(SearchReferenceViewModel::From from, std::function<void(std::shared_ptr<MemoryItem>)> selectItem,
                                         std::function<void()> closeView, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<SearchReferenceViewModel>(std::move(selectItem), from)), closeView_(std::move(closeView)) {
    setObjectName(QStringLiteral("searchReferenceView"));
    setFixedSize(panelWidth, panelHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(style::defaultSpacing);
    column->addWidget(new HandleKeyPress(Qt::Key_Escape, Qt::NoModifier, [this] {
        if (closeView_) closeView_();
    }, this));

    areas_ = new QStackedWidget(this);
    placeholder_ = search_reference_view::placeholderList(areas_);
    areas_->addWidget(placeholder_);

    auto* scroll = new QScrollArea(areas_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    results_ = new QWidget(scroll);
    results_->setAutoFillBackground(false);
    resultRows_ = new QVBoxLayout(results_);
    resultRows_->setContentsMargins(0, 0, 0, 0);
    resultRows_->setSpacing(style::defaultSpacing);
    resultRows_->addStretch();
    scroll->setWidget(results_);
    results_->setAutoFillBackground(false); // setWidget turns it on
    resultsArea_ = scroll;
    areas_->addWidget(scroll);

    empty_ = new QWidget(areas_);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(0);
    emptyColumn->addStretch();
    auto* spinner = new RotatingLoadingView(QSizeF(50, 50), empty_);
    emptyColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(24);
    emptyColumn->addWidget(search_reference_view::text(LocalizedStrings::notFoundAnyResult(), "MatterSQTrial-Regular", 15, "dark-body", empty_), 0, Qt::AlignHCenter);
    emptyColumn->addSpacing(4);
    emptyQuery_ = search_reference_view::text({}, "MatterSQTrial-Regular", 15, "dark-headings", empty_);
    emptyQuery_->setObjectName(QStringLiteral("emptyQuery"));
    emptyColumn->addWidget(emptyQuery_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    areas_->addWidget(empty_);
    column->addWidget(areas_, 1);

    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    footer->addWidget(search_reference_view::text(LocalizedStrings::escapeKey(), "MatterSQTrial-Regular", 15, "dark-headings", this));
    footer->addWidget(search_reference_view::text(LocalizedStrings::toDismiss(), "MatterSQTrial-Regular", 13, "cloud-burst", this));
    footer->addStretch();
    column->addLayout(footer);

    render();
    subs_.push_back(model_->loadingState.sink(DispatchQueue::main(), [this](const auto&) { render(); }));
    subs_.push_back(model_->results.sink(DispatchQueue::main(), [this](const auto&) { render(); }));
}

SearchReferenceView::~SearchReferenceView() { subs_.clear(); }

void SearchReferenceView::setQuery(const QString& value) { model_->query.send(value.toStdString()); }

void SearchReferenceView::render() {
    const auto state = model_->loadingState.value();
    emptyQuery_->setText(QString::fromStdString(model_->query.value()));
    if (const auto* failed = state.get<SearchReferenceViewModel::LoadingState::Error>()) {
        if (error_) error_->deleteLater();
        error_ = new VmGenericErrorMessageView(failed->error, areas_);
        areas_->addWidget(error_);
        areas_->setCurrentWidget(error_);
        return;
    }
    if (!state.is<SearchReferenceViewModel::LoadingState::Success>()) {
        areas_->setCurrentWidget(placeholder_);
        return;
    }
    for (auto* cell : cells()) delete cell;
    int row = 0;
    for (const auto& item : model_->results.value()) {
        if (!search_reference_view::shown(*item)) continue;
        resultRows_->insertWidget(row++, new ReferenceResultCellView(*model_, item, results_));
    }
    areas_->setCurrentWidget(row > 0 ? resultsArea_ : empty_);
}

std::vector<ReferenceResultCellView*> SearchReferenceView::cells() const {
    std::vector<ReferenceResultCellView*> out;
    for (int i = 0; i < resultRows_->count(); ++i) {
        if (auto* cell = dynamic_cast<ReferenceResultCellView*>(resultRows_->itemAt(i)->widget())) out.push_back(cell);
    }
    return out;
}

QString SearchReferenceView::shownArea() const {
    QWidget* current = areas_->currentWidget();
    if (current == placeholder_) return QStringLiteral("placeholder");
    if (current == empty_) return QStringLiteral("empty");
    if (current == error_) return QStringLiteral("error");
    return QStringLiteral("results");
}

void SearchReferenceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), style::color("neutral-50"));
}

ReferenceResultCellView::ReferenceResultCellView(SearchReferenceViewModel& model, std::shared_ptr<MemoryItem> item, QWidget* parent)
    : QWidget(parent), model_(model), item_(std::move(item)) {
    setObjectName(QStringLiteral("referenceResult"));
    setFixedHeight(search_reference_view::kRowHeight + 8);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 0, 8);
    row->setSpacing(style::defaultSpacing);
    row->addWidget(new WhiteBubbleImage(item_->appIcon().bitmap(), search_reference_view::kBubble, search_reference_view::kBubbleIcon, this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    const QString titleText = this->titleText();
    // The words the search matched show in bold; without a searched text the title is plain.
    const bool highlighted = !QString::fromStdString(model_.resultsQuery()).trimmed().isEmpty();
    title_ = new RichTextView(RichTextView::titleText(titleText, highlighted), 0, this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setFont(style::font("MatterSQTrial-Regular", 15));
    title_->setWordWrap(false);
    texts->addWidget(title_);
    if (auto subtitle = subtitleText()) {
        content_ = new RichTextView(RichTextView::formattedText(*subtitle), 0, this);
        content_->setObjectName(QStringLiteral("content"));
        content_->setFont(style::font("MatterSQTrial-Regular", 13));
        content_->setWordWrap(true);
        content_->setMaximumHeight(QFontMetrics(content_->font()).lineSpacing() * 2);
        texts->addWidget(content_);
    }
    row->addLayout(texts, 1);
    setAccessibleName(RichTextView::plainText(titleText));
    setHovered(false);
    ViewHelpers::whenHovered(*this, [this](bool inside) { setHovered(inside); });
}

QString ReferenceResultCellView::titleText() const { return QString::fromStdString(item_->title).trimmed(); }

std::optional<QString> ReferenceResultCellView::subtitleText() const {
    const QString content = QString::fromStdString(SearchReferenceViewModel::subtitle(*item_));
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty() || trimmed == QString::fromStdString(item_->title)) return std::nullopt;
    return trimmed;
}

void ReferenceResultCellView::setHovered(bool hovered) {
    hovered_ = hovered;
    style::setTextColor(*title_, hovered ? "links" : "dark-headings");
    if (content_) style::setTextColor(*content_, hovered ? "links" : "dark-body");
}

void ReferenceResultCellView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) model_.select(item_);
}

} // namespace velmora::app
