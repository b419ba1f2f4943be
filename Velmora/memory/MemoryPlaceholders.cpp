#include "Velmora/memory/MemoryPlaceholders.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <cmath>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/RoundedCorners.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

namespace memory_placeholders {
namespace {

constexpr int kCardWidth = 280;
constexpr int kGridCardHeight = 268;
constexpr int kGridRowSpacing = 32;
constexpr int kGridTopPadding = 12;
constexpr int kTrailingPadding = 10;
constexpr int kRowHeight = 232;
constexpr int kRowPadding = 24;
constexpr int kListSpacing = 16;
constexpr double kCardRadius = 16;

QWidget* block(std::optional<double> width, double height, LoadingShape::Shape shape, QWidget* parent = nullptr) {
    return new LoadingShape(width, height, std::move(shape), parent);
}

LoadingShape::Shape rounded(double radius) { return LoadingShape::roundedRectangle(radius); }

void cardBackground(QWidget& view) { roundedBackground(view, style::color("neutral-25"), style::color("neutral-75"), kCardRadius); }

QWidget* gridCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setFixedSize(kCardWidth, kGridCardHeight);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(block(kCardWidth, 168, [](QSizeF s) { return RoundedCorners{8, 8, 0, 0}.path(QRectF(QPointF(), s)); }));
    column->addStretch();
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 16, 16, 16);
    texts->setSpacing(8);
    texts->addWidget(block(200, 16, rounded(4)));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(block(32, 32, LoadingShape::circle()));
    row->addWidget(block(90, 14, rounded(4)));
    row->addStretch();
    texts->addLayout(row);
    column->addLayout(texts);
    return card;
}

} // namespace
} // namespace memory_placeholders

// ---- grid ----

MemoryGridLoadingView::MemoryGridLoadingView(QWidget* parent) : QScrollArea(parent), canvas_(new QWidget) {
    setObjectName("memoryGridLoading");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    canvas_->setAutoFillBackground(false);
    canvas_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setWidget(canvas_);
    setWidgetResizable(false);
    cards_.assign(cardCount, nullptr);
}

int MemoryGridLoadingView::madeCards() const {
    return static_cast<int>(std::count_if(cards_.begin(), cards_.end(), [](QWidget* w) { return w != nullptr; }));
}

void MemoryGridLoadingView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    place();
}

void MemoryGridLoadingView::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    place();
}

void MemoryGridLoadingView::place() {
    const int width = std::max(memory_placeholders::kCardWidth, viewport()->width() - memory_placeholders::kTrailingPadding);
    columns_ = std::max(1, width / memory_placeholders::kCardWidth);
    const double column = double(width) / columns_;
    const int rows = (cardCount + columns_ - 1) / columns_;
    const int pitch = memory_placeholders::kGridCardHeight + memory_placeholders::kGridRowSpacing;
    canvas_->resize(viewport()->width(), memory_placeholders::kGridTopPadding + rows * pitch - memory_placeholders::kGridRowSpacing);
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    for (int i = 0; i < cardCount; ++i) {
        const int y = memory_placeholders::kGridTopPadding + (i / columns_) * pitch;
        const bool inView = y < bottom && y + memory_placeholders::kGridCardHeight > top;
        if (!cards_[i] && !inView) continue;
        if (!cards_[i]) {
            cards_[i] = memory_placeholders::gridCard(canvas_);
            memory_placeholders::cardBackground(*cards_[i]);
            cards_[i]->show();
        }
        const int x = static_cast<int>(std::lround((i % columns_) * column + (column - memory_placeholders::kCardWidth) / 2));
        cards_[i]->move(x, y);
    }
}

// ---- list ----

MemoryListLoadingView::MemoryListLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName("memoryListLoading");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, memory_placeholders::kTrailingPadding, 0);
    column->setSpacing(memory_placeholders::kListSpacing);
    for (int i = 0; i < rowCount; ++i) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("placeholderRow%1").arg(i));
        row->setFixedHeight(memory_placeholders::kRowHeight);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(memory_placeholders::kRowPadding, memory_placeholders::kRowPadding, memory_placeholders::kRowPadding, memory_placeholders::kRowPadding);
        line->setSpacing(40);
        auto* meta = new QVBoxLayout;
        meta->setContentsMargins(0, 0, 0, 0);
        meta->setSpacing(24);
        auto* header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(16);
        header->addWidget(memory_placeholders::block(32, 32, LoadingShape::circle()));
        auto* titles = new QVBoxLayout;
        titles->setContentsMargins(0, 0, 0, 0);
        titles->setSpacing(8);
        titles->addWidget(memory_placeholders::block(184, 16, memory_placeholders::rounded(4)));
        titles->addWidget(memory_placeholders::block(120, 16, memory_placeholders::rounded(4)));
        header->addLayout(titles);
        header->addStretch();
        meta->addLayout(header);
        meta->addWidget(memory_placeholders::block(std::nullopt, 30, memory_placeholders::rounded(4)));
        meta->addStretch();
        line->addLayout(meta, 1);
        line->addWidget(memory_placeholders::block(280, 184, memory_placeholders::rounded(6)));
        column->addWidget(row);
        memory_placeholders::cardBackground(*row);
    }
    column->addStretch();
}

// ---- empty results ----

MemoryResultsEmptyView::MemoryResultsEmptyView(const QString& helpMessage, const QString& query, QWidget* parent)
    : QWidget(parent), helpMessage_(helpMessage), query_(query), column_(new QWidget(this)) {
    setObjectName("memoryResultsEmpty");
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* dots = new RotatingLoadingView(QSizeF(50, 50));
    layout->addWidget(dots, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    auto text = [&](const QString& content, const char* color, const char* name) {
        auto* label = new Text(content);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setFont(style::font("MatterSQTrial-Regular", 15));
        label->setLineSpacing(presetLineSpacing);
        label->setAlignment(Qt::AlignHCenter);
        style::setTextColor(*label, color);
        layout->addWidget(label, 0, Qt::AlignHCenter);
        return label;
    };
    if (!query_.isEmpty()) {
        text(LocalizedStrings::lookup("Localizable", "not_found_any_result", {}, "We couldn't find any results for"), "dark-body", "notFound");
        layout->addSpacing(4);
        // A query wider than the view ends in "…", never cut mid-letter; the whole of it is the tooltip.
        auto* query = new ElidedText(query_);
        query->setObjectName("query");
        query->setFont(style::font("MatterSQTrial-Regular", 15));
        query->setAlignment(Qt::AlignHCenter);
        query->setToolTip(query_);
        style::setTextColor(*query, "dark-headings");
        layout->addWidget(query, 0, Qt::AlignHCenter);
    } else if (!helpMessage_.isEmpty()) {
        text(helpMessage_, "dark-body", "helpMessage");
    }
}

std::vector<QString> MemoryResultsEmptyView::texts() const {
    std::vector<QString> out;
    for (auto* label : column_->findChildren<QLabel*>()) out.push_back(label->text());
    return out;
}

void MemoryResultsEmptyView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    column_->adjustSize();
    const QSize size = column_->sizeHint();
    column_->resize(std::min(size.width(), width()), size.height());
    const double y = (height() - size.height()) / 2.0 - 0.1 * height();
    column_->move((width() - column_->width()) / 2, static_cast<int>(std::lround(y)));
}

} // namespace velmora::app
