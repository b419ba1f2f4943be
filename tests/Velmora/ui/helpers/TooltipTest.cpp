// Size readers and tooltip bubbles in their floating panel.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "Velmora/ui/helpers/SizeReaders.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"

namespace velmora::app {
namespace {

TEST(SizeReadersTest, ReportsTheLaidOutSizePlusExtrasAndTheFirstReportWins) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* first = new QWidget;
    first->setFixedSize(120, 30);
    auto* second = new QWidget;
    second->setFixedSize(60, 20);
    row->addWidget(first);
    row->addWidget(second);
    QSizeF measured;
    int reports = 0;
    readSize(*first, [&](QSizeF s) { measured = s, ++reports; }, 10, 0);
    readSize(*second, {});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(measured, QSizeF(130, 30));
    first->setFixedSize(120, 50);
    QTest::qWait(1);
    EXPECT_EQ(measured, QSizeF(130, 50));
    EXPECT_GE(reports, 2);
    EXPECT_EQ(preference<SizePreferenceKey>(window), QSizeF(120, 50));
    EXPECT_EQ(preference<FramePreferenceKey>(window), QRectF());
}

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        window.setProperty(windowRoleProperty, "main");
        window.setFixedSize(400, 200);
        window.move(100, 100);
        anchor = new QPushButton("Copy", &window);
        anchor->setObjectName("anchor");
        anchor->setGeometry(150, 80, 100, 40);  // centre (200, 100) in the window
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(0, 0, 50, 50);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    TooltipModifier* make(TooltipSide side, bool isVEWindow = false) {
        return new TooltipModifier(
            *anchor, side, style::color("woodsmoke"), std::nullopt, std::nullopt, 0,
            [this] {
                ++built;
                auto* label = new QLabel(QString("Copy to Clipboard %1").arg(built));
                label->setObjectName("tooltipText");
                label->setFont(Font::smallBody());
                return label;
            },
            [this] { ++dismissals; }, isVEWindow);
    }

    void enter() { QTest::mouseMove(anchor, QPoint(50, 20)); }
    void leave() { QTest::mouseMove(elsewhere, QPoint(10, 10)); }
    static QString shownText(TooltipModifier* t) {
        return t->panel()->findChild<QLabel*>("tooltipText")->text();
    }

    QWidget window;
    QPushButton* anchor = nullptr;
    QWidget* elsewhere = nullptr;
    int built = 0;
    int dismissals = 0;
};

TEST_F(TooltipTest, HoverShowsTheBubbleAboveTheAnchorInOneReusedPanel) {
    auto* tip = make(TooltipSide::top);
    enter();
    ASSERT_NE(tip->panel(), nullptr);
    PopoverPanel* panel = tip->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isWindow());
    const auto flags = panel->windowFlags();
    EXPECT_TRUE(flags & Qt::Tool);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // Centred over the anchor's centre on screen, its lower edge 20 above it.
    const QPoint centre = anchor->mapToGlobal(QPoint(50, 20));
    const QRectF frame(panel->geometry());
    EXPECT_NEAR(frame.center().x(), centre.x(), 1);
    EXPECT_NEAR(frame.bottom(), centre.y() - 20, 1);
    EXPECT_EQ(tip->fullSize(), frame.size());
    ASSERT_TRUE(tip->popoverData());
    EXPECT_EQ(tip->popoverData()->id.size(), 16u);
    const std::string firstId = tip->popoverData()->id;
    EXPECT_EQ(shownText(tip), "Copy to Clipboard 1");
    test::snapshot(*panel, "tooltip-top");

    leave();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(tip->popoverData());

    // The second hover shows the same panel again, with the content of now.
    enter();
    EXPECT_EQ(tip->panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(shownText(tip), "Copy to Clipboard 2");
    EXPECT_NE(tip->popoverData()->id, firstId);
    EXPECT_EQ(dismissals, 0);
}

TEST_F(TooltipTest, BubblesAreCentredOnTheAnchorOnEverySide) {
    struct Case {
        TooltipSide side;
        const char* name;
    };
    for (const auto& [side, name] : {Case{TooltipSide::top, "top"}, Case{TooltipSide::bottom, "bottom"},
                                     Case{TooltipSide::leading, "leading"}, Case{TooltipSide::trailing, "trailing"}}) {
        auto* tip = make(side);
        enter();
        const QRectF frame(tip->panel()->geometry());
        const QPointF centre(anchor->mapToGlobal(QPoint(50, 20)));
        switch (side) {
        case TooltipSide::top:
            EXPECT_NEAR(frame.center().x(), centre.x(), 1) << name;
            EXPECT_NEAR(frame.bottom(), centre.y() - 20, 1) << name;
            break;
        case TooltipSide::bottom:
            EXPECT_NEAR(frame.center().x(), centre.x(), 1) << name;
            EXPECT_NEAR(frame.top(), centre.y() + 20, 1) << name;
            break;
        case TooltipSide::leading:
            EXPECT_NEAR(frame.center().y(), centre.y(), 1) << name;
            EXPECT_NEAR(frame.right(), centre.x() - 20, 1) << name;
            break;
        case TooltipSide::trailing:
            EXPECT_NEAR(frame.center().y(), centre.y(), 1) << name;
            EXPECT_NEAR(frame.left(), centre.x() + 20, 1) << name;
            break;
        }
        test::snapshot(*tip->panel(), std::string("tooltip-") + name);
        leave();
        delete tip;
    }
}

TEST_F(TooltipTest, OwnerDismissalAndDisappearanceCloseTheBubbleAndReportIt) {
    auto* tip = make(TooltipSide::top);
    enter();
    tip->setShouldRemoveTooltip(true);
    EXPECT_FALSE(tip->panel()->isVisible());
    EXPECT_FALSE(tip->popoverData());
    EXPECT_EQ(dismissals, 1);
    tip->setShouldRemoveTooltip(false);  // does nothing by itself
    EXPECT_FALSE(tip->panel()->isVisible());

    leave();
    enter();  // a new entry clears the switch and shows the bubble again
    EXPECT_FALSE(tip->shouldRemoveTooltip());
    EXPECT_TRUE(tip->panel()->isVisible());

    anchor->hide();
    EXPECT_FALSE(tip->panel()->isVisible());
    EXPECT_EQ(dismissals, 2);
}

TEST_F(TooltipTest, DotPanelTooltipsNeedAVisibleDotPanel) {
    auto* tip = make(TooltipSide::top, /*isVEWindow=*/true);
    enter();
    EXPECT_TRUE(tip->popoverData());  // requested, but nowhere to show it
    EXPECT_FALSE(tip->panel()->isVisible());
    leave();

    QWidget dot;
    dot.setProperty(windowRoleProperty, "dotPanel");
    dot.setGeometry(600, 300, 100, 100);
    dot.show();
    enter();
    EXPECT_TRUE(tip->panel()->isVisible());
}

TEST_F(TooltipTest, HoveringInAndOutManyTimesKeepsOnePanel) {
    auto* tip = make(TooltipSide::top);
    enter();
    PopoverPanel* panel = tip->panel();
    for (int i = 0; i < 20; ++i) {
        leave();
        enter();
    }
    EXPECT_EQ(tip->panel(), panel);
    int panels = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) panels += dynamic_cast<PopoverPanel*>(w) != nullptr;
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(panel->findChildren<QLabel*>().size(), 1);  // old contents are freed
}

} // namespace
} // namespace velmora::app
