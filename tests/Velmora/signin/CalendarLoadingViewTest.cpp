// The loading card of calendar lists: its fixed height, its three rows of
// shapes, its background, and that nothing inside it responds.
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "../ui/controls/ControlsTestSupport.h"
#include "Velmora/signin/CalendarLoadingView.h"
#include "Velmora/ui/helpers/Loading.h"

using namespace velmora;
using namespace velmora::app;

class CalendarLoadingViewTest : public test::ControlsTest {};

namespace {

// The shapes under `parent`, in creation order (the shape has no meta-object of its own).
QList<LoadingShape*> shapesIn(const QWidget& parent) {
    QList<LoadingShape*> out;
    for (auto* child : parent.findChildren<QWidget*>()) {
        if (auto* shape = dynamic_cast<LoadingShape*>(child)) out.append(shape);
    }
    return out;
}

} // namespace

TEST_F(CalendarLoadingViewTest, ACardOfFixedHeightWithAHeadingAndThreeRows) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    auto* view = new CalendarLoadingView(&window);
    column->addWidget(view);
    column->addStretch();
    window.resize(800, 900);
    ASSERT_TRUE(test::showAndWait(window));

    // As high as the content and its padding, as wide as the container, whatever the window's size.
    for (const QSize size : {QSize(800, 900), QSize(1200, 700), QSize(900, 1400)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->height(), 564) << size.width();
        EXPECT_EQ(view->width(), size.width() - 40) << size.width();
    }
    window.resize(800, 900);
    QCoreApplication::processEvents();

    const auto rows = view->findChildren<QWidget*>("row");
    ASSERT_EQ(rows.size(), 3);
    for (auto* row : rows) {
        EXPECT_EQ(row->height(), 120);
        EXPECT_EQ(shapesIn(*row).size(), 5);
    }
    // The heading: a bar at the leading edge and a dot at the trailing one, 32 in from the card's edges.
    auto* list = view->findChild<QWidget*>("list");
    ASSERT_TRUE(list);
    const auto all = shapesIn(*view);
    ASSERT_EQ(all.size(), 17);
    QList<LoadingShape*> heading;
    for (auto* s : all) {
        if (!list->isAncestorOf(s)) heading.append(s);
    }
    ASSERT_EQ(heading.size(), 2);
    const QRect bar = QRect(heading[0]->mapTo(view, QPoint()), heading[0]->size());
    const QRect dot = QRect(heading[1]->mapTo(view, QPoint()), heading[1]->size());
    EXPECT_EQ(bar.size(), QSize(150, 24));
    EXPECT_EQ(bar.topLeft(), QPoint(32, 32));
    EXPECT_EQ(dot.size(), QSize(20, 20));
    EXPECT_EQ(dot.right(), view->width() - 32 - 1);
    EXPECT_EQ(list->mapTo(view, QPoint()).y(), 32 + 24 + 24);
    // The second line of a row is indented past the picture.
    auto* icon = shapesIn(*rows[0])[3];
    EXPECT_EQ(icon->size(), QSize(24, 24));
    EXPECT_EQ(icon->x(), 64);

    // The card's own colour inside its padding.
    EXPECT_EQ(test::pixelAt(window, view->mapTo(&window, QPoint(16, 282))), style::color("neutral-25"));
    test::snapshot(window, "calendar-loading-view-calendar-loading");
    window.resize(1200, 640);
    QCoreApplication::processEvents();
    test::snapshot(window, "calendar-loading-view-calendar-loading-wide");
}

TEST_F(CalendarLoadingViewTest, NothingInsideResponds) {
    CalendarLoadingView view;
    view.resize(800, 564);
    ASSERT_TRUE(test::showAndWait(view));
    EXPECT_FALSE(view.isEnabled());
    for (auto* child : view.findChildren<QWidget*>()) {
        EXPECT_FALSE(child->isEnabled());
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
    }
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}
