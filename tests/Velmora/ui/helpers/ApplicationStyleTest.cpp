// The application's one scroll bar look: thin, laid over the content, no
// arrow buttons, a thumb that stands out from the ground under it.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Velmora/ui/helpers/ApplicationStyle.h"
#include "Velmora/ui/helpers/Style.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;

namespace {

class ApplicationStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::installApplicationStyle(*qApp);
    }
    // A list taller than its view, on a ground of `ground`.
    std::unique_ptr<QListWidget> tallList(const QColor& ground) {
        auto list = std::make_unique<QListWidget>();
        for (int i = 0; i < 200; ++i) list->addItem(QStringLiteral("Row %1").arg(i));
        list->setFrameShape(QFrame::NoFrame);
        style::setBackgroundColor(*list->viewport(), ground);
        list->resize(240, 200);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        test::drainMainQueue();
        return list;
    }
};

TEST_F(ApplicationStyleTest, TheBarLiesOverTheContentWithoutArrows) {
    auto list = tallList(Qt::white);
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Overlaid: the content keeps the whole width.
    EXPECT_EQ(list->viewport()->width(), list->width());
    EXPECT_LE(bar->width(), style::scrollBarExtent);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.sliderPosition = bar->sliderPosition();
    option.rect = bar->rect();
    for (auto sub : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        EXPECT_TRUE(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, sub, bar).isEmpty()) << "no arrow buttons";
    }
    // The thumb's length follows the share of the content in view.
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_NEAR(double(thumb.height()) / bar->height(), double(bar->pageStep()) / (bar->maximum() + bar->pageStep()), 0.05);
    test::snapshot(*list, "scroll-bar-thin-overlay");
}

TEST_F(ApplicationStyleTest, TheThumbStandsOutOnEveryGround) {
    for (const char* ground : {"neutral-00", "neutral-25", "bone", "plum-25"}) {
        SCOPED_TRACE(ground);
        auto list = tallList(style::color(ground));
        QScrollBar* bar = list->verticalScrollBar();
        const QImage picture = list->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        // The thumb at the top, across its middle; the ground well below it.
        const QPoint top = bar->mapTo(list.get(), QPoint(bar->width() - 5, 20));
        const QPoint bottom = bar->mapTo(list.get(), QPoint(bar->width() - 5, bar->height() - 4));
        const QColor thumb = picture.pixelColor((QPointF(top) * ratio).toPoint());
        const QColor under = picture.pixelColor((QPointF(bottom) * ratio).toPoint());
        const int contrast = std::abs(qGray(thumb.rgb()) - qGray(under.rgb()));
        EXPECT_GE(contrast, 40) << "thumb " << thumb.name().toStdString() << " on " << under.name().toStdString();
    }
}

} // namespace

TEST_F(ApplicationStyleTest, MenusWearTheApplicationsFaceWithRoomyRowsAndSeeThroughCorners) {
    QMenu menu;
    auto* open = menu.addAction("Open Velmora");
    auto* checked = menu.addAction("Record Meetings");
    checked->setCheckable(true);
    checked->setChecked(true);
    auto* separator = menu.addSeparator();
    menu.addMenu("Pause Velmora")->addAction("For 1 Hour");
    menu.addAction("Quit")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(menu.font().family(), style::font("MatterSQTrial-Regular", 14).family());
    EXPECT_EQ(menu.font().pixelSize(), 14);
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground)) << "its corners are round where windows blend";
    EXPECT_EQ(menu.actionGeometry(open).height(), 28);
    EXPECT_EQ(menu.actionGeometry(separator).height(), 9);
    // The rows keep clear of the card's edge; the shortcut has room beside the title.
    EXPECT_GE(menu.actionGeometry(open).left(), 6);
    EXPECT_GT(menu.width(), menu.fontMetrics().horizontalAdvance("Quit") + menu.fontMetrics().horizontalAdvance("Ctrl+Q") + 24);
    menu.setActiveAction(checked);
    test::drainMainQueue();
    test::snapshot(menu, "menu-application-style");
}
