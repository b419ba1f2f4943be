#include <QBoxLayout>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;
using namespace std::chrono_literals;

namespace {

class ActionButtonsTest : public test::ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        window.setProperty(windowRoleProperty, "main");
        window.resize(260, 120);
    }
    VmTooltipButtonGroup* row(std::vector<VmTooltipOption> options) {
        std::vector<VmTooltipAction> actions;
        for (auto option : options) actions.push_back({option, [this, option] { ran.push_back(option); }});
        auto* group = new VmTooltipButtonGroup(std::move(actions), 12, false, &window);
        group->move(20, 70);
        return group;
    }
    // The tooltip content shown for a button now, if any.
    static VmTooltipView* tooltipOf(VmActionButton* button) {
        const auto& data = button->tooltip()->popoverData();
        if (!data || !data->content) return nullptr;
        return dynamic_cast<VmTooltipView*>(data->content->tooltipContent());
    }
    void hover(VmActionButton* button) { QTest::mouseMove(button); }

    QWidget window;
    std::vector<VmTooltipOption> ran;
};

} // namespace

TEST(VmTooltipOptionTest, TitlesAndIcons) {
    const struct {
        VmTooltipOption option;
        const char* title;
        const char* icon;
    } cases[] = {
        {VmTooltipOption::copyToClipboard, "Copy to Clipboard", "checklist"},
        {VmTooltipOption::copyLink, "Copy link", "link"},
        {VmTooltipOption::regenerate, "Regenerate", "refresh"},
        {VmTooltipOption::trash, "Delete", "trash"},
        {VmTooltipOption::append, "Insert", "plus-icon"},
        {VmTooltipOption::search, "Search", "search-v2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.option), c.title);
        EXPECT_STREQ(iconName(c.option), c.icon);
    }
}

TEST_F(ActionButtonsTest, HoverTintsTheIconAndShowsTheTitleAbove) {
    auto* group = row({VmTooltipOption::regenerate, VmTooltipOption::copyToClipboard});
    ASSERT_TRUE(test::showAndWait(window));
    test::snapshot(window, "action-buttons-action-row");
    VmActionButton* copy = group->buttons()[1];
    EXPECT_EQ(copy->iconView()->size(), QSize(24, 24));
    EXPECT_EQ(group->buttons()[1]->geometry().left() - group->buttons()[0]->geometry().right() - 1, 12);
    EXPECT_EQ(copy->iconView()->templateTint(), style::color("dark-body"));
    hover(copy);
    EXPECT_EQ(copy->iconView()->templateTint(), style::color("links"));
    VmTooltipView* tip = tooltipOf(copy);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Copy to Clipboard");
    PopoverPanel* panel = copy->tooltip()->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_LT(panel->geometry().bottom(), copy->mapToGlobal(QPoint(0, 0)).y()); // above the button
    test::snapshot(*panel, "action-buttons-tooltip-title");
    QTest::mouseMove(&window, QPoint(250, 10));
    EXPECT_EQ(copy->iconView()->templateTint(), style::color("dark-body"));
    EXPECT_EQ(tooltipOf(copy), nullptr);
}

TEST_F(ActionButtonsTest, CopiedForThreeSecondsOnlyForCopyingOptions) {
    auto* group = row({VmTooltipOption::copyToClipboard, VmTooltipOption::trash, VmTooltipOption::append,
                       VmTooltipOption::regenerate});
    ASSERT_TRUE(test::showAndWait(window));
    VmActionButton* copy = group->buttons()[0];
    VmActionButton* trash = group->buttons()[1];

    hover(trash);
    QTest::mouseClick(trash, Qt::LeftButton);
    test::drainMainQueue();
    EXPECT_EQ(ran, std::vector<VmTooltipOption>{VmTooltipOption::trash});
    EXPECT_FALSE(tooltipOf(trash)->showsConfirmation()); // "Delete" keeps its title
    EXPECT_EQ(tooltipOf(trash)->text(), "Delete");

    hover(copy);
    const auto clicked = std::chrono::steady_clock::now();
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(test::drainMainQueue([&] { return tooltipOf(copy) && tooltipOf(copy)->showsConfirmation(); }));
    EXPECT_EQ(tooltipOf(copy)->text(), "Copied");
    ASSERT_NE(tooltipOf(copy)->findChild<ImageView*>("check"), nullptr);
    test::snapshot(*copy->tooltip()->panel(), "action-buttons-tooltip-copied");

    // A second click a second later does not extend the first one's three seconds.
    QTest::qWait(1000);
    QTest::mouseClick(copy, Qt::LeftButton);
    ASSERT_TRUE(test::drainMainQueue([&] { return !tooltipOf(copy)->showsConfirmation(); }, 10s));
    const double shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_GE(shown, 2.9);
    EXPECT_LT(shown, 3.9);
    EXPECT_EQ(tooltipOf(copy)->text(), "Copy to Clipboard");
}

TEST_F(ActionButtonsTest, AnotherButtonOfTheRowClearsTheConfirmationAtOnce) {
    auto* group = row({VmTooltipOption::copyToClipboard, VmTooltipOption::regenerate});
    ASSERT_TRUE(test::showAndWait(window));
    QTest::mouseClick(group->buttons()[0], Qt::LeftButton);
    test::drainMainQueue();
    EXPECT_TRUE(group->tooltipsSelected()->isUsed(0));
    QTest::mouseClick(group->buttons()[1], Qt::LeftButton);
    test::drainMainQueue();
    EXPECT_FALSE(group->tooltipsSelected()->isUsed(0));
    EXPECT_TRUE(group->tooltipsSelected()->isUsed(1)); // set, but regenerate never shows "Copied"
    EXPECT_FALSE(group->tooltipsSelected()->isUsed(7)); // outside the row: not used
    // Keyboard: the buttons are named and act on Space.
    group->buttons()[0]->setFocus();
    QTest::keyClick(group->buttons()[0], Qt::Key_Space);
    EXPECT_EQ(ran.back(), VmTooltipOption::copyToClipboard);
    EXPECT_EQ(group->buttons()[0]->accessibleName(), "Copy to Clipboard");
}

TEST_F(ActionButtonsTest, EmptyRowAndTheSingleButton) {
    VmTooltipButtonGroup empty({}, 12, false);
    EXPECT_TRUE(empty.buttons().empty());
    EXPECT_EQ(empty.sizeHint().width(), 0);

    int copies = 0;
    auto* single = new VmTooltipButton({VmTooltipOption::copyLink, [&] { ++copies; }}, false, &window);
    single->move(20, 70);
    ASSERT_TRUE(test::showAndWait(window));
    hover(single->button());
    QTest::mouseClick(single->button(), Qt::LeftButton);
    EXPECT_EQ(copies, 1);
    ASSERT_TRUE(test::drainMainQueue([&] { return tooltipOf(single->button())->showsConfirmation(); }));
    EXPECT_TRUE(single->isSelected()->isUsed(0));
}
