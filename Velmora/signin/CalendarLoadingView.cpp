#include "Velmora/signin/CalendarLoadingView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace calendar_loading_view {
namespace {

constexpr int kRows = 3;
constexpr int kContentHeight = 500;
constexpr int kPadding = 32;
constexpr int kStackSpacing = 24;
constexpr int kRowHeight = 120;
constexpr int kRowSpacing = 16;
constexpr int kSecondLineIndent = 64;
constexpr double kShapeRadius = 4;
constexpr double kCardRadius = 16;

LoadingShape* rounded(double width, double height) {
    auto* shape = new LoadingShape(width, height, LoadingShape::roundedRectangle(kShapeRadius));
    shape->setFixedSize(int(width), int(height));
    return shape;
}

LoadingShape* circle(double side) {
    auto* shape = new LoadingShape(side, side, LoadingShape::circle());
    shape->setFixedSize(int(side), int(side));
    return shape;
}

QHBoxLayout* line(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A person's row: picture, name and a side note; below, an icon and a line of text.
QWidget* placeholderRow() {
    auto* row = new QWidget;
    row->setObjectName("row");
    row->setFixedHeight(kRowHeight);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);
    column->addStretch();
    auto* first = line(kRowSpacing);
    first->addWidget(circle(48), 0, Qt::AlignVCenter);
    first->addWidget(rounded(250, 24), 0, Qt::AlignVCenter);
    first->addStretch();
    first->addWidget(rounded(100, 24), 0, Qt::AlignVCenter);
    column->addLayout(first);
    auto* second = line(kRowSpacing);
    second->setContentsMargins(kSecondLineIndent, 0, 0, 0);
    second->addWidget(rounded(24, 24), 0, Qt::AlignVCenter);
    second->addWidget(rounded(350, 24), 0, Qt::AlignVCenter);
    second->addStretch();
    column->addLayout(second);
    column->addStretch();
    return row;
}

} // namespace
} // namespace calendar_loading_view

CalendarLoadingView::CalendarLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName("CalendarLoadingView");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(calendar_loading_view::kContentHeight + 2 * calendar_loading_view::kPadding);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* card = new QWidget(this);
    card->setObjectName("card");
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(calendar_loading_view::kPadding, calendar_loading_view::kPadding, calendar_loading_view::kPadding, calendar_loading_view::kPadding);
    stack->setSpacing(calendar_loading_view::kStackSpacing);

    auto* heading = calendar_loading_view::line(style::defaultSpacing);
    heading->addWidget(calendar_loading_view::rounded(150, 24), 0, Qt::AlignVCenter);
    heading->addStretch();
    heading->addWidget(calendar_loading_view::circle(20), 0, Qt::AlignVCenter);
    stack->addLayout(heading);

    // The list's rows reach its leading edge: the row's own -16 undoes the list's inset.
    auto* list = new QWidget(card);
    list->setObjectName("list");
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < calendar_loading_view::kRows; ++i) rows->addWidget(calendar_loading_view::placeholderRow());
    rows->addStretch();
    stack->addWidget(list, 1);
    outer->addWidget(card);

    roundedBackground(*card, style::color("neutral-25"), style::color("neutral-75"), calendar_loading_view::kCardRadius);
    // Nothing inside can be clicked, focused or selected.
    setEnabled(false);
}

} // namespace velmora::app
