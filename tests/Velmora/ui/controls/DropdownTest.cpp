#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmDropdown.h"
#include "Velmora/ui/helpers/Modifiers.h"

using namespace velmora;
using namespace velmora::app;

namespace {

std::vector<DropdownOption> optionsOf(int count) {
    std::vector<DropdownOption> options;
    for (int i = 0; i < count; ++i) options.push_back({QString("k%1").arg(i), QString("Option %1").arg(i)});
    return options;
}

class DropdownTest : public test::ControlsTest {
protected:
    void build(DropdownOption selected, std::vector<DropdownOption> options) {
        window = std::make_unique<QWidget>();
        window->resize(260, 360);
        dropdown = new VmDropdown(std::move(selected), std::move(options),
                                  [this](const DropdownOption& o) { chosen.push_back(o); }, 24, window.get());
        dropdown->move(40, 20);
        ASSERT_TRUE(test::showAndWait(*window));
    }
    void clickButton() {
        QTest::mouseClick(dropdown->button(), Qt::LeftButton);
        QApplication::processEvents();
    }
    void clickRow(int index) {
        ASSERT_NE(dropdown->list(), nullptr);
        QTest::mouseClick(dropdown->list()->rows().at(index)->button(), Qt::LeftButton);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    VmDropdown* dropdown = nullptr;
    std::vector<DropdownOption> chosen;
};

} // namespace

TEST_F(DropdownTest, OpensUnderTheButtonChoosesAndCloses) {
    auto options = optionsOf(3);
    build(options[0], options);
    EXPECT_EQ(dropdown->buttonText()->text(), "Option 0");
    EXPECT_EQ(dropdown->buttonText()->font().pixelSize(), 13);
    EXPECT_EQ(dropdown->buttonText()->palette().color(QPalette::WindowText), style::hex("#A8A8A8"));
    EXPECT_EQ(dropdown->chevron()->objectName(), "chevron-down-v1");
    EXPECT_EQ(dropdown->button()->height(), 24);
    test::snapshot(*window, "dropdown-dropdown-closed");

    clickButton();
    ASSERT_TRUE(dropdown->shouldShowDropdown());
    Dropdown* list = dropdown->list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dropdown->chevron()->objectName(), "chevron-up-v1");
    EXPECT_EQ(list->size(), QSize(110, 84 + 20));
    EXPECT_EQ(list->geometry().topLeft(), QPoint(40, 20 + 24)); // the button's left edge, right under it
    EXPECT_TRUE(list->rows()[0]->selected());
    EXPECT_FALSE(list->rows()[1]->selected());
    EXPECT_NE(list->rows()[0]->findChild<ImageView*>("checkmark"), nullptr);
    EXPECT_EQ(list->rows()[1]->findChild<ImageView*>("checkmark"), nullptr);
    EXPECT_EQ(list->rows()[1]->text()->font().pixelSize(), 12);
    EXPECT_EQ(list->rows()[1]->text()->palette().color(QPalette::WindowText), style::hex("#383838"));
    test::snapshot(*window, "dropdown-dropdown-open");

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(250, 350)); // elsewhere: stays open
    EXPECT_TRUE(dropdown->shouldShowDropdown());

    clickRow(2);
    EXPECT_FALSE(dropdown->shouldShowDropdown());
    EXPECT_EQ(dropdown->list(), nullptr);
    EXPECT_EQ(dropdown->selectedOption(), options[2]);
    EXPECT_EQ(dropdown->buttonText()->text(), "Option 2");
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], options[2]);

    // The chosen option again: closes and still reports.
    clickButton();
    EXPECT_TRUE(dropdown->list()->rows()[2]->selected());
    clickRow(2);
    EXPECT_FALSE(dropdown->shouldShowDropdown());
    EXPECT_EQ(chosen.size(), 2u);

    // The button closes what it opened.
    clickButton();
    clickButton();
    EXPECT_FALSE(dropdown->shouldShowDropdown());
    EXPECT_EQ(chosen.size(), 2u);
}

// Rows start at the left whatever their text's length; a text wider than the
// list ends in "…" inside the row instead of being cut mid-letter.
TEST_F(DropdownTest, RowsStartAtTheLeftAndLongTitlesEndInAnEllipsis) {
    std::vector<DropdownOption> options{{"a", "Short"}, {"b", "Option 1"}, {"c", "A title far too long for the list"}};
    build(options[0], options);
    clickButton();
    ASSERT_NE(dropdown->list(), nullptr);
    const auto& rows = dropdown->list()->rows();
    auto leftOf = [](DropdownRow* row, QWidget* child) { return child->mapTo(row, QPoint(0, 0)).x(); };
    EXPECT_EQ(leftOf(rows[0], rows[0]->findChild<QWidget*>("checkmark")), 4);
    for (int i : {1, 2}) {
        EXPECT_EQ(leftOf(rows[i], rows[i]->text()), 4 + 18) << i; // the padding, then the text's own leading room
        EXPECT_LE(leftOf(rows[i], rows[i]->text()) + rows[i]->text()->width(), rows[i]->width() - 4) << i;
    }
    auto* longText = static_cast<ElidedText*>(rows[2]->text());
    EXPECT_EQ(longText->text(), "A title far too long for the list");
    EXPECT_TRUE(longText->shownText().endsWith(u'…')) << longText->shownText().toStdString();
    EXPECT_EQ(static_cast<ElidedText*>(rows[1]->text())->shownText(), "Option 1");
    test::snapshot(*window, "dropdown-long-title");
}

TEST_F(DropdownTest, ListHeightFollowsTheOptionsUpToTheCap) {
    const struct {
        int count;
        int height;
        bool scrolls;
    } cases[] = {{0, 20, false}, {3, 104, false}, {8, 244, false}, {9, 270, true}, {10, 270, true}};
    for (const auto& c : cases) {
        auto options = optionsOf(c.count);
        build(c.count ? options[0] : DropdownOption{"none", "None"}, options);
        clickButton();
        ASSERT_NE(dropdown->list(), nullptr) << c.count;
        EXPECT_EQ(dropdown->list()->height(), c.height) << c.count;
        EXPECT_EQ(dropdown->list()->width(), 110) << c.count;
        EXPECT_EQ(dropdown->list()->scrollArea()->verticalScrollBar()->maximum() > 0, c.scrolls) << c.count;
        if (c.count == 10) test::snapshot(*window, "dropdown-dropdown-ten-options");
        if (c.count == 0) test::snapshot(*window, "dropdown-dropdown-empty");
    }
}

TEST_F(DropdownTest, SelectionIsMatchedByKeyAndWorksFromTheKeyboard) {
    std::vector<DropdownOption> options{{"en", "English"}, {"de", "Deutsch"}};
    build({"de", "German"}, options); // same key, other text
    EXPECT_EQ(dropdown->buttonText()->text(), "German");
    dropdown->button()->setFocus();
    QTest::keyClick(dropdown->button(), Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_NE(dropdown->list(), nullptr);
    EXPECT_FALSE(dropdown->list()->rows()[0]->selected());
    EXPECT_TRUE(dropdown->list()->rows()[1]->selected());

    VmButton* english = dropdown->list()->rows()[0]->button();
    EXPECT_EQ(english->accessibleName(), "English");
    english->setFocus();
    QTest::keyClick(english, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(dropdown->shouldShowDropdown());
    EXPECT_EQ(dropdown->selectedOption(), options[0]);
}
