#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "../ui/controls/ControlsTestSupport.h"
#include "Velmora/memory/VmFilterDropdown.h"
#include "Velmora/ui/controls/AppIcon.h"
#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmSelectableView.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/SearchableDropdownList.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;

TEST(AvatarPlaceholderTest, InitialsAndColourFromTheName) {
    const struct {
        QString name;
        QString initials;
        const char* color;
    } cases[] = {
        {"", "", "arctic"},
        {"Speaker A", "A", "peach"},
        {"Speaker_B", "B", "arctic"},
        {"Speaker_A_2", "S", "peach"},
        {"jane doe", "JD", "plum-25"},
        {"3D Team", "DT", "frost"},
        {"Mary Ann Smith", "MA", "peach"},
        {QString::fromUtf8("\xC3\x89lodie Roux"), QString::fromUtf8("\xC3\x89R"), "arctic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvatarPlaceholder::initials(c.name), c.initials) << c.name.toStdString();
        EXPECT_STREQ(AvatarPlaceholder::colorName(c.name), c.color) << c.name.toStdString();
    }
}

namespace {

class FilterDropdownTest : public test::ControlsTest {
protected:
    void build(FilterType type, std::vector<FilterOption> values, const QString& title = "People") {
        filters = std::move(values);
        shown = false;
        changes = 0;
        window = std::make_unique<QWidget>();
        window->resize(480, 520);
        dropdown = new VmFilterDropdown(title, type, {[this] { return shown; }, [this](bool v) { shown = v; }},
                                        {[this] { return filters; }, [this](std::vector<FilterOption> v) { filters = std::move(v); }},
                                        [this] { ++changes; }, window.get());
        dropdown->move(40, 30);
    }
    SearchableApplicationRowView* row(const QString& key) {
        return dropdown->list() ? dropdown->list()->findChild<SearchableApplicationRowView*>(key) : nullptr;
    }
    void open() {
        QTest::mouseClick(dropdown->label(), Qt::LeftButton);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    VmFilterDropdown* dropdown = nullptr;
    std::vector<FilterOption> filters;
    bool shown = false;
    int changes = 0;
};

std::vector<FilterOption> people() {
    return {{"p1", "Ana Lima"}, {"p2", "Bo Chen"}, {"p3", "Carla Diaz"}};
}

} // namespace

TEST_F(FilterDropdownTest, BadgeAndColoursFollowTheSelection) {
    build(FilterType::people, people());
    ASSERT_TRUE(test::showAndWait(*window));
    EXPECT_FALSE(dropdown->badge()->isVisible());
    EXPECT_EQ(dropdown->backgroundColor(), style::color("neutral-25"));
    EXPECT_EQ(dropdown->strokeColor(), style::color("neutral-75"));
    test::snapshot(*window, "filter-dropdown-closed");

    open();
    EXPECT_TRUE(shown);
    SearchableApplicationRowView* bo = row("p2");
    ASSERT_NE(bo, nullptr);
    QTest::mouseClick(bo->selector(), Qt::LeftButton);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(filters[1].selected);
    EXPECT_FALSE(filters[0].selected);
    EXPECT_FALSE(filters[2].selected);
    EXPECT_TRUE(dropdown->badge()->isVisible());
    EXPECT_EQ(dropdown->badge()->text(), "1");
    EXPECT_EQ(dropdown->backgroundColor(), style::color("pale-pink"));
    EXPECT_EQ(dropdown->strokeColor(), style::color("plum-75"));
    test::snapshot(*window, "filter-dropdown-open-one-selected");
    QTest::mouseClick(row("p3")->selector(), Qt::LeftButton);
    EXPECT_EQ(dropdown->badge()->text(), "2"); // several at once
    EXPECT_EQ(changes, 2);
}

TEST_F(FilterDropdownTest, TheListSitsBelowTheLabelWithItsSearchField) {
    build(FilterType::people, people());
    ASSERT_TRUE(test::showAndWait(*window));
    open();
    SearchableDropdownListBase* list = dropdown->list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->field()->placeholderText(), "Search People");
    QWidget* frame = list->parentWidget();
    const QRect label(dropdown->label()->mapTo(window.get(), QPoint(0, 0)), dropdown->label()->size());
    EXPECT_EQ(frame->geometry().top(), label.bottom() + 1 + 8);
    if (frame->width() > label.width()) {
        EXPECT_EQ(frame->geometry().left(), label.left());
    }
    EXPECT_EQ(list->width(), int(VmFilterDropdown::listWidth(filters, "Search People")));

    // Nothing matches: the empty view names the filter in lower case.
    QTest::keyClicks(list->field(), "zzz");
    QApplication::processEvents();
    bool named = false;
    for (auto* text : list->findChildren<QLabel*>()) named = named || text->text().contains("any people");
    EXPECT_TRUE(named);
    test::snapshot(*window, "filter-dropdown-no-results");
}

TEST_F(FilterDropdownTest, EscapeAClickBesideOrTheLabelClose) {
    build(FilterType::people, people());
    ASSERT_TRUE(test::showAndWait(*window));
    shown = true;
    dropdown->refresh();
    ASSERT_NE(dropdown->list(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(shown);
    EXPECT_EQ(dropdown->list(), nullptr);
    // Closed, it leaves Escape to whoever else listens in the window.
    int elsewhere = 0;
    (new HandleKeyPress(Qt::Key_Escape, Qt::NoModifier, [&] { ++elsewhere; }, window.get()))->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(elsewhere, 1);

    open();
    ASSERT_TRUE(shown);
    test::clickAt(*window, QPoint(470, 510)); // beside the list
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    open();
    ASSERT_TRUE(shown);
    // The label again, where the pointer would find it with the list open.
    test::clickAt(*window, dropdown->label()->mapTo(window.get(), dropdown->label()->rect().center()));
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

TEST_F(FilterDropdownTest, PicturesByKindAndRowsWhoseValueWentAway) {
    build(FilterType::apps, {{"com.example.mail", "Mail"}, {"com.example.notes", "", false, QString("blob-1")}}, "Apps");
    ASSERT_TRUE(test::showAndWait(*window));
    open();
    SearchableApplicationRowView* mail = row("com.example.mail");
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(dynamic_cast<WhiteBubbleImage*>(mail->picture()), nullptr);
    EXPECT_NE(mail->picture()->findChild<AppIcon*>(), nullptr);
    EXPECT_EQ(mail->selector()->selectableType(), VmToggleType::radioButton);
    EXPECT_EQ(mail->selector()->boxPosition(), TogglePosition::right);
    test::snapshot(*window, "filter-dropdown-apps");

    // The value left the list while the row is still shown: no write, no report.
    filters.erase(filters.begin());
    QTest::mouseClick(mail->selector(), Qt::LeftButton);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(filters.size(), 1u);

    build(FilterType::organizations, {{"o1", "Acme"}}, "Organizations");
    ASSERT_TRUE(test::showAndWait(*window));
    open();
    ASSERT_NE(row("o1"), nullptr);
    // Short names, a long title: the search field's placeholder is still read whole.
    QLineEdit* search = dropdown->list()->field();
    EXPECT_LE(search->fontMetrics().horizontalAdvance(search->placeholderText()), search->width())
        << search->placeholderText().toStdString() << " in " << search->width();
    test::snapshot(*window, "filter-dropdown-short-names-long-title");
    EXPECT_NE(dynamic_cast<AvatarPlaceholder*>(row("o1")->picture()), nullptr);
}

TEST(FilterDropdownWidthTest, WidestNameOrKeyPlusAHundred) {
    test::useSourceResources();
    EXPECT_EQ(VmFilterDropdown::listWidth({}), 232);
    const double key = std::ceil(stringWidth("com.example.a-rather-long-identifier", NSFont::smallBody()));
    const double name = std::ceil(stringWidth("Notes", NSFont::smallBody()));
    EXPECT_EQ(VmFilterDropdown::listWidth({{"com.example.a-rather-long-identifier", ""}, {"k", "Notes"}}), key + 100);
    EXPECT_EQ(VmFilterDropdown::listWidth({{"k", "Notes"}}), name + 100);
}
