// Event monitors, object association, taps, transparent tables, fading in,
// outside-click dismissal and the gradient frame.
#include <QAbstractEventDispatcher>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "support/WholePaints.h"
#include "Velmora/ui/helpers/EventMonitors.h"
#include "Velmora/ui/helpers/GradientAnimation.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

using T = LocalEventType;

TEST(EventMonitorsTest, TheLocalMonitorSeesMaskedEventsAndCanSwallowThem) {
    QLineEdit field;
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    std::vector<LocalEvent> seen;
    bool swallow = false;
    {
        LocalEventMonitor monitor(maskOf(T::leftMouseUp) | maskOf(T::rightMouseUp) | maskOf(T::keyDown),
                                  [&](const LocalEvent& e) -> std::optional<LocalEvent> {
                                      seen.push_back(e);
                                      if (swallow) return std::nullopt;
                                      return e;
                                  });
        EXPECT_EQ(maskOf(T::leftMouseUp) | maskOf(T::rightMouseUp) | maskOf(T::keyDown), 1044u);
        QTest::keyClick(&field, Qt::Key_A);  // before start: nothing
        EXPECT_TRUE(seen.empty());
        monitor.start();
        QTest::keyClick(&field, Qt::Key_B);
        QTest::mouseClick(&field, Qt::LeftButton);
        ASSERT_EQ(seen.size(), 2u);  // key-down and left mouse-up, no key-up or mouse-down
        EXPECT_EQ(seen[0].type, static_cast<int>(T::keyDown));
        EXPECT_EQ(seen[0].characters, "b");
        EXPECT_EQ(seen[1].type, static_cast<int>(T::leftMouseUp));
        swallow = true;
        QTest::keyClick(&field, Qt::Key_C);
        EXPECT_EQ(field.text(), "ab");  // swallowed before the field saw it
    }
    // Released: removed.
    seen.clear();
    QTest::keyClick(&field, Qt::Key_D);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(field.text(), "abd");
    LocalEventMonitor never(maskOf(T::keyDown), {});  // released before start removes nothing
}

TEST(EventMonitorsTest, TheRunLoopMonitorDrainsFiltersAndRepostsInOrder) {
    InMemoryEventQueue queue;
    std::vector<int> handled;
    RunLoopLocalEventMonitor monitor(maskOf(T::keyDown) | maskOf(T::keyUp), "eventTracking",
                                     [&](const LocalEvent& e) -> std::optional<LocalEvent> {
                                         handled.push_back(e.key);
                                         // A key posted while handling arrives after the pass.
                                         if (e.key == 1) queue.postEvent({static_cast<int>(T::keyDown), 99}, false);
                                         if (e.key == 2) return std::nullopt;
                                         return e;
                                     },
                                     queue);
    EXPECT_EQ(maskOf(T::keyDown) | maskOf(T::keyUp), 3072u);
    queue.events = {{static_cast<int>(T::keyDown), 1}, {static_cast<int>(T::leftMouseDown), 7},
                    {static_cast<int>(T::keyUp), 2}, {70, 3}, {static_cast<int>(T::keyDown), 4}};
    monitor.drain();
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4}));  // masked types and 64 or above
    std::vector<int> left;
    for (const auto& e : queue.events) left.push_back(e.key);
    // The one that arrived during the pass first, then the kept ones in order, 2 dropped.
    EXPECT_EQ(left, (std::vector<int>{99, 1, 7, 3, 4}));

    // Started, it runs whenever the main loop is about to wait.
    queue.events = {{static_cast<int>(T::keyDown), 5}};
    handled.clear();
    monitor.start();
    EXPECT_TRUE(monitor.isStarted());
    QTRY_VERIFY(!handled.empty());
    monitor.stop();
    handled.clear();
    queue.events = {{static_cast<int>(T::keyDown), 6}};
    QTest::qWait(30);
    EXPECT_TRUE(handled.empty());
}

TEST(EventMonitorsTest, AssociatedValuesLiveAsLongAsTheirObject) {
    ObjectAssociation<std::string> slot;
    ObjectAssociation<std::string> other(AssociationPolicy::copy);
    EXPECT_EQ(static_cast<int>(AssociationPolicy::retain), 0x301);
    auto* object = new QObject;
    slot.set(object, "observer");
    other.set(object, "second slot");
    EXPECT_EQ(*slot.get(object), "observer");
    EXPECT_EQ(*other.get(object), "second slot");
    slot.set(object, std::nullopt);
    EXPECT_EQ(slot.get(object), nullptr);
    slot.set(object, "again");
    delete object;
    EXPECT_EQ(slot.get(object), nullptr);
}

TEST(EventMonitorsTest, CarbonModifiersBecomeModifierFlags) {
    for (auto [carbon, flags] : {std::pair{0x1000, 0x40000ull}, {0x800, 0x80000ull}, {0x200, 0x20000ull},
                                 {0x100, 0x100000ull}, {0x1900, 0x1C0000ull}, {0x1800, 0xC0000ull}, {0x4001, 0ull}}) {
        EXPECT_EQ(modifierFlags(carbon), flags) << std::hex << carbon;
    }
}

TEST(EventMonitorsTest, LabeledRowsShareTheControlsLeadingEdge) {
    QWidget page;
    auto* rows = new QGridLayout(&page);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    addLabeledRow(*rows, new QLabel("Name"), first);
    addLabeledRow(*rows, new QLabel("A much longer label"), second);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(first->x(), second->x());
}

TEST(InteractionTest, ATapCountsOnlyWhenThePressDidNotMove) {
    QWidget window;
    window.resize(100, 100);
    int taps = 0;
    auto* tap = new TapHandlerView([&] { ++taps; }, &window);
    tap->setGeometry(0, 0, 100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(tap, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(tap, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 2);
    QTest::mousePress(tap, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(tap, Qt::LeftButton, {}, QPoint(11, 10));
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(tap->mouseDownLocation());
    QTest::mouseRelease(tap, Qt::LeftButton, {}, QPoint(10, 10));  // no press before it
    EXPECT_EQ(taps, 2);
}

TEST(InteractionTest, TablesAndListsShowTheirContainersBackground) {
    makeTablesTransparent(*qApp);
    QListWidget list;
    list.addItem("row");
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.palette().color(QPalette::Base).alpha(), 0);
    EXPECT_FALSE(list.viewport()->autoFillBackground());
    EXPECT_EQ(list.frameShape(), QFrame::NoFrame);
}

TEST(InteractionTest, ViewsFadeInOnEveryAppearance) {
    style::setAnimationsEnabled(true);
    QLabel label("fading");
    auto* fade = opacityAnimation(label);
    label.show();
    EXPECT_LT(fade->animationOpacity(), 0.5);  // invisible in its first frame
    QTRY_COMPARE_WITH_TIMEOUT(fade->animationOpacity(), 1.0, 1000);
    label.hide();
    EXPECT_EQ(fade->animationOpacity(), 1.0);  // nothing happens on leaving
    label.show();
    EXPECT_LT(fade->animationOpacity(), 0.5);  // from 0 again
    QTRY_COMPARE_WITH_TIMEOUT(fade->animationOpacity(), 1.0, 1000);
    style::setAnimationsEnabled(false);
}

TEST(InteractionTest, ClicksBesideTheContentDismissItAndClicksOnItDoNot) {
    QWidget window;
    window.resize(300, 200);
    auto* content = new QLabel("menu", &window);
    content->setGeometry(100, 50, 100, 100);
    int dismissals = 0;
    auto* catcher = outsideTapDismiss(*content, [&] { ++dismissals; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(catcher->geometry(), window.rect());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(150, 100));  // through the window: hits the content
    QWidget* hit = window.childAt(150, 100);
    EXPECT_EQ(hit, content);
    EXPECT_EQ(window.childAt(10, 10), catcher);
    QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(290, 190));
    EXPECT_EQ(dismissals, 2);
}

TEST(GradientAnimationTest, TheGradientShowsInTheBandAroundTheContent) {
    test::useSourceResources();
    style::setAnimationsEnabled(false);
    QWidget sheet;
    style::setBackgroundColor(sheet, Qt::white);
    auto* row = new QHBoxLayout(&sheet);
    auto* content = new QLabel("Signed in");
    content->setFixedSize(120, 40);
    content->setAlignment(Qt::AlignCenter);
    auto* still = gradientAnimation(content, 2, 12, Qt::white, false, false);
    auto* turning = gradientAnimation(new QLabel("Turning"), 4, 16, style::color("neutral-25"), true, true);
    row->addWidget(still);
    row->addWidget(turning);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(still->innerCornerRadius(), 11);
    EXPECT_EQ(still->size(), QSize(124, 44));
    EXPECT_EQ(content->geometry().topLeft(), QPoint(2, 2));
    const QImage picture = still->grab().toImage();
    const QColor band = picture.pixelColor(62, 0);
    EXPECT_NE(band, QColor(Qt::white));  // the gradient in the band
    EXPECT_EQ(picture.pixelColor(6, 22), QColor(Qt::white));  // the content's own ground
    EXPECT_FALSE(still->isTurning());
    EXPECT_FALSE(turning->isTurning());  // animations are off here
    test::snapshot(sheet, "gradient-frames");
}

TEST(GradientAnimationTest, AnAnimatedGradientTurnsOncePerTenSeconds) {
    test::useSourceResources();
    style::setAnimationsEnabled(true);
    GradientAnimationView view(new QLabel("x"), 3, 12, Qt::white, false, true);
    view.resize(300, 90);
    view.show();
    EXPECT_TRUE(view.isTurning());
    QTRY_VERIFY(view.angle() > 0);
    EXPECT_LT(view.angle(), 36);  // well under a tenth of a turn per second
    // Turned, the artwork still fills the whole band, ends and corners too.
    const QImage turned = view.grab().toImage();
    for (const QPoint at : {QPoint(150, 1), QPoint(150, 88), QPoint(1, 45), QPoint(298, 45), QPoint(8, 4), QPoint(291, 85)}) {
        EXPECT_EQ(turned.pixelColor(at * turned.devicePixelRatio()).alpha(), 255) << "at " << at.x() << "," << at.y();
    }
    style::setAnimationsEnabled(false);
}

// Each frame of the turn repaints the whole view: it is drawn again once the
// artwork has turned a degree, not at every tick of the animation clock.
TEST(GradientAnimationTest, TheTurningArtworkIsDrawnAgainOnceADegree) {
    test::useSourceResources();
    style::setAnimationsEnabled(true);
    GradientAnimationView view(new QWidget, 3, 12, Qt::white, false, true);
    view.resize(300, 90);
    test::WholePaints paints;
    view.installEventFilter(&paints);
    view.show();
    QTRY_VERIFY(paints.count > 0);
    const double from = view.angle();
    const int before = paints.count;
    QTRY_VERIFY_WITH_TIMEOUT(view.angle() - from >= 10, 20000);
    const double turned = view.angle() - from;
    EXPECT_LE(paints.count - before, int(turned) + 1) << "over " << turned << " degrees";
    EXPECT_GE(paints.count - before, 2) << "it still turns on screen";
    style::setAnimationsEnabled(false);
}

} // namespace
} // namespace velmora::app
