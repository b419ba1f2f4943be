// The address pill, the error line and the segmented step indicator.
#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include "../ui/controls/ControlsTestSupport.h"
#include "Velmora/signin/AuthInfoViews.h"

using namespace velmora;
using namespace velmora::app;

class AuthInfoViewsTest : public test::ControlsTest {};

TEST_F(AuthInfoViewsTest, SegmentsFillUpToTheCurrentStep) {
    struct Case {
        int segments, percent, step;
        std::vector<int> fills;
    };
    const std::vector<Case> cases = {
        {3, 40, 2, {100, 40, 0}},
        {3, 40, 0, {0, 0, 0}},
        {2, 45, 1, {45, 0}},
        {2, 70, 5, {100, 100}},
        {0, 50, 1, {}},
        {-2, 50, 1, {}},
    };
    for (const auto& c : cases) {
        AuthProgressBarView bar(c.segments, c.percent, c.step, 10, 36, 4);
        std::vector<int> fills;
        for (auto* s : bar.segments()) fills.push_back(s->percent());
        EXPECT_EQ(fills, c.fills) << c.segments << " " << c.step;
    }
}

TEST_F(AuthInfoViewsTest, SegmentsPaintTrackAndFill) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* bar = new AuthProgressBarView(3, 40, 2, 10, 36, 4, &window);
    layout->addWidget(bar);
    ASSERT_TRUE(test::showAndWait(window));
    ASSERT_EQ(bar->segments().size(), 3u);
    const auto* first = bar->segments()[0];
    EXPECT_EQ(first->size(), QSize(36, 4));
    EXPECT_EQ(bar->segments()[1]->x() - first->geometry().right() - 1, 10);
    EXPECT_DOUBLE_EQ(bar->segments()[1]->fillWidth(), 36 * 0.4);
    // Full, partly filled, empty: the fill colour where filled, the track after.
    const auto at = [&](int segment, int x) {
        auto* s = bar->segments()[std::size_t(segment)];
        return test::pixelAt(window, s->mapTo(&window, QPoint(x, 2)));
    };
    EXPECT_EQ(at(0, 18), style::color("links"));
    EXPECT_EQ(at(1, 5), style::color("links"));
    EXPECT_EQ(at(1, 25), style::color("dark"));
    EXPECT_EQ(at(2, 18), style::color("dark"));
    bar->setProgress(100, 3);
    EXPECT_EQ(bar->segments()[1]->percent(), 100);
    EXPECT_EQ(bar->segments()[2]->percent(), 100);
    window.resize(200, 30);
    test::snapshot(window, "auth-info-views-progress-bar");
}

TEST_F(AuthInfoViewsTest, ErrorLineShowsOnlyTheMessage) {
    AuthErrorInfoView view(ErrorMessage("Sign In Failed", "Could not sign in. Please try again."));
    ASSERT_TRUE(test::showAndWait(view));
    EXPECT_EQ(view.height(), 40);
    EXPECT_EQ(view.messageLabel()->text(), "Could not sign in. Please try again.");
    EXPECT_EQ(view.messageLabel()->font().pixelSize(), 13);
    EXPECT_EQ(view.messageLabel()->palette().color(QPalette::WindowText), style::color("error"));
    for (auto* label : view.findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("Sign In Failed"));
    // The warning icon is shown whole inside the 40-high line, not cut by the padding.
    auto* icon = view.findChild<QWidget*>("warningIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->visibleRegion().boundingRect().size(), QSize(24, 24));
    const QRect inView(icon->mapTo(&view, QPoint(0, 0)), icon->size());
    EXPECT_TRUE(view.rect().contains(inView)) << inView.y();
    EXPECT_NEAR(inView.center().y(), view.messageLabel()->geometry().center().y(), 1);
    test::snapshot(view, "auth-info-views-error-line");
}

TEST_F(AuthInfoViewsTest, AddressPillGrowsWithTheAddressButKeepsItsHeight) {
    AuthInfoView shortOne("ada@velmora.app");
    AuthInfoView longOne("ada.lovelace.countess.of.lovelace@analytical-engine.example.org");
    ASSERT_TRUE(test::showAndWait(shortOne));
    ASSERT_TRUE(test::showAndWait(longOne));
    EXPECT_EQ(shortOne.height(), 32);
    EXPECT_EQ(longOne.height(), 32);
    EXPECT_GT(longOne.width(), shortOne.width() + 100);
    EXPECT_EQ(shortOne.emailLabel()->font().pixelSize(), 15);
    // The pill is white at its middle, left of the text.
    EXPECT_EQ(test::pixelAt(shortOne, QPoint(2, 16)).lightness(), 255);
    test::snapshot(longOne, "auth-info-views-address-pill");
}
