#include "VelmoraKit/ui/ViewHelpers.h"
#include "VelmoraKit/ui/VmToggle.h"
#include "VelmoraKit/ui/Spring.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "support/MainQueue.h"

using namespace velmora;
using Edge = EdgeBorder::Edge;

namespace {

// Paints its top half red and its bottom half blue.
class TwoTone : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), height() / 2), Qt::red);
        p.fillRect(QRect(0, height() / 2, width(), height() - height() / 2), Qt::blue);
    }
};

QImage rendered(QWidget& w) {
    w.show();
    QApplication::processEvents();
    return w.grab().toImage();
}

int subpathsContaining(const QPainterPath& path, QPointF point) {
    int n = 0;
    for (const auto& polygon : path.toSubpathPolygons()) {
        if (polygon.containsPoint(point, Qt::OddEvenFill)) ++n;
    }
    return n;
}

} // namespace

TEST(EdgeBorderTest, OneRectanglePerEdgeUnclamped) {
    const QRectF r(0, 0, 100, 50);
    EXPECT_TRUE((EdgeBorder{5, {}}.path(r).isEmpty()));

    const auto corner = EdgeBorder{5, {Edge::top, Edge::leading}}.path(r);
    EXPECT_EQ(subpathsContaining(corner, {2, 2}), 2); // the corner square twice
    EXPECT_EQ(subpathsContaining(corner, {50, 2}), 1);
    EXPECT_EQ(subpathsContaining(corner, {50, 25}), 0);

    const auto wide = EdgeBorder{80, {Edge::bottom, Edge::trailing}}.path(r);
    EXPECT_EQ(wide.boundingRect(), QRectF(0, -30, 100, 80)); // the bottom edge starts above the rectangle
}

TEST(EdgeBorderTest, BorderOverlayPaintsTheEdgesOverTheView) {
    QWidget view;
    view.resize(40, 20);
    ViewHelpers::border(view, 2, {Edge::top}, Qt::green);
    view.show();
    view.resize(60, 20);
    QApplication::processEvents();
    const auto image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(55, 0), QColor(Qt::green));
    EXPECT_NE(image.pixelColor(55, 10), QColor(Qt::green));
}

TEST(ViewHelpersTest, HoverReportsEntryAndExitOnceEach) {
    QWidget window;
    window.resize(200, 100);
    auto* target = new QWidget(&window);
    target->setGeometry(0, 0, 100, 100);
    auto* other = new QWidget(&window);
    other->setGeometry(100, 0, 100, 100);
    std::vector<bool> seen;
    ViewHelpers::whenHovered(*target, [&](bool inside) { seen.push_back(inside); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(150, 50));
    QTest::mouseMove(&window, QPoint(50, 50));
    QTest::mouseMove(&window, QPoint(60, 50));
    QTest::mouseMove(&window, QPoint(150, 50));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(ViewHelpersTest, PointingHandCursorFollowsHoverAndQuickPassLeavesStackAsItWas) {
    QWidget window;
    window.resize(200, 100);
    auto* target = new QWidget(&window);
    target->setGeometry(0, 0, 100, 100);
    ViewHelpers::setCursorPointingHandOnHover(*target);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseMove(&window, QPoint(150, 50));

    QTest::mouseMove(&window, QPoint(50, 50));
    ASSERT_TRUE(test::drainMainQueue([] { return QGuiApplication::overrideCursor() != nullptr; }));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&window, QPoint(150, 50));
    ASSERT_TRUE(test::drainMainQueue([] { return QGuiApplication::overrideCursor() == nullptr; }));

    // In and out before either change ran.
    QTest::mouseMove(&window, QPoint(50, 50));
    QTest::mouseMove(&window, QPoint(150, 50));
    QTest::qWait(100);
    test::drainMainQueue();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(ViewHelpersTest, PlaceholderKeepsItsPlaceWhenHidden) {
    auto* field = new QLabel("text");
    auto* hint = new QLabel("a much longer placeholder text");
    Placeholder* stack = ViewHelpers::placeholder(field, false, Qt::AlignLeft, hint);
    const QSize hidden = stack->sizeHint();
    auto* effect = static_cast<QGraphicsOpacityEffect*>(hint->graphicsEffect());
    EXPECT_EQ(effect->opacity(), 0.0);
    stack->setShown(true);
    EXPECT_EQ(effect->opacity(), 1.0);
    EXPECT_EQ(stack->sizeHint(), hidden);
    EXPECT_GE(hidden.width(), hint->sizeHint().width());
    // The view stacks in front of the placeholder.
    const auto children = stack->children();
    EXPECT_GT(children.indexOf(field), children.indexOf(hint));
    delete stack;
}

TEST(ViewHelpersTest, FlipAndGradientRepaintTheView) {
    TwoTone flipped;
    flipped.resize(20, 20);
    ViewHelpers::flip(flipped);
    auto image = rendered(flipped);
    EXPECT_EQ(image.pixelColor(10, 2), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(10, 17), QColor(Qt::red));

    TwoTone painted;
    painted.resize(100, 100);
    ViewHelpers::gradientForeground(painted, {QColor(Qt::white), QColor(Qt::black)});
    image = rendered(painted);
    EXPECT_GT(image.pixelColor(1, 1).lightness(), 240);
    EXPECT_LT(image.pixelColor(98, 98).lightness(), 15);
}

TEST(ViewHelpersTest, SizeReportsFollowTheView) {
    QWidget view;
    std::vector<QSizeF> sizes;
    ViewHelpers::readSize(view, [&](QSizeF s) { sizes.push_back(s); });
    view.resize(30, 40);
    view.show();
    view.resize(50, 60);
    QApplication::processEvents();
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), QSizeF(30, 40));
    EXPECT_EQ(sizes.back(), QSizeF(50, 60));
}

TEST(ViewHelpersTest, SimpleAlertShowsWhilePresentedAndOkDismisses) {
    QWidget view;
    view.show();
    bool presented = true;
    auto* alert = ViewHelpers::simpleAlert(view, [&](bool v) { presented = v; }, "Title", "<b>Message</b>");
    alert->setPresented(presented);
    auto* box = qobject_cast<QMessageBox*>(alert->alert());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "<b>Message</b>");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "OK");
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_FALSE(presented);
    EXPECT_EQ(alert->alert(), nullptr);
}

TEST(VmToggleTest, TapSwitchesTheValueAndTheKnobSlides) {
    bool on = true;
    VmToggle toggle({[&] { return on; }, [&](bool v) { on = v; }}, QSizeF(40, 20));
    toggle.resize(40, 20);
    const auto& style = toggle.toggleStyle();
    EXPECT_EQ(style.activeCircleColor, QColor("#006A69"));
    EXPECT_EQ(style.inactiveCircleColor, QColor("#C60047"));
    EXPECT_EQ(style.activeBackgroundColor, QColor::fromRgbF(0, 192 / 255.0, 0, 0.25));
    EXPECT_EQ(style.inactiveBackgroundColor, QColor::fromRgbF(198 / 255.0, 0, 71 / 255.0, 0.25));

    EXPECT_EQ(toggle.knobColor(), style.activeCircleColor);
    EXPECT_EQ(toggle.trackColor(), style.activeBackgroundColor);
    EXPECT_EQ(toggle.knobOffset(), 10.0);
    EXPECT_EQ(rendered(toggle).pixelColor(30, 10), style.activeCircleColor); // knob on the right

    toggle.show();
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(on);
    EXPECT_TRUE(toggle.isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toggle.isAnimating(); }, 10000));
    EXPECT_EQ(toggle.knobOffset(), -10.0);
    EXPECT_EQ(toggle.knobColor(), style.inactiveCircleColor);
    EXPECT_EQ(rendered(toggle).pixelColor(10, 10), style.inactiveCircleColor); // knob on the left
}

TEST(VmToggleTest, IsAKeyboardButtonWithARole) {
    bool on = false;
    QWidget window;
    auto* before = new QPushButton("before", &window);
    auto* toggle = new VmToggle({[&] { return on; }, [&](bool v) { on = v; }}, QSizeF(40, 20), &window);
    toggle->setAccessibleName("Sync calendar");
    toggle->setGeometry(0, 40, 40, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    setAnimationsEnabled(false);

    before->setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toggle); // reachable by Tab

    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(on);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(toggle->isAnimating()); // animations off: the knob jumps
    EXPECT_EQ(toggle->knobOffset(), 10.0);
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_FALSE(on);
    EXPECT_EQ(toggle->knobOffset(), -10.0);

    test::snapshot(window, "view-helpers-toggle-off");
    // The caller's value wins over the button's own state.
    on = true;
    toggle->refresh();
    test::snapshot(window, "view-helpers-toggle-on");
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggle->knobOffset(), 10.0);

    auto* accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Sync calendar");
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_TRUE(accessible->state().checked);
    setAnimationsEnabled(true);
}
