// The searchable dropdown list, typed into and clicked like a person would.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "Velmora/ui/helpers/SearchableDropdownList.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

struct Person {
    QString name;
    QString id() const { return name; }
    QString searchableContent() const { return name; }
};

class SearchableDropdownListTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::setAnimationsEnabled(false);
    }

    using List = SearchableDropdownList<Person>;
    std::unique_ptr<List> make(std::vector<QString> names, SearchableDropdownSettings settings = {}) {
        std::vector<Person> people;
        for (auto& n : names) people.push_back({n});
        if (settings.placeholderText.isEmpty()) settings.placeholderText = "Search speakers";
        auto list = std::make_unique<List>(
            people, settings,
            [](const QString& text) {
                auto* empty = new EmptyFilteredResultsView(text, "speakers");
                empty->setObjectName("empty");
                return empty;
            },
            [](const Person& p) {
                auto* row = new QLabel(p.name);
                row->setObjectName("row");
                row->setFixedHeight(24);
                row->setFont(Font::bodyRegular());
                return row;
            },
            [](const QString&) { return new QLabel("Speakers"); }, [](const QString&) { return nullptr; });
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        return list;
    }
    static std::vector<QString> shown(List& list) {
        std::vector<QString> out;
        for (std::size_t i : list.filteredOptions()) out.push_back(list.option(i).name);
        return out;
    }
};

TEST_F(SearchableDropdownListTest, TypingNarrowsToOptionsContainingTheTextInOrder) {
    auto list = make({"Alice", "Bob", "Malik"});
    test::snapshot(*list, "dropdown-all");
    QTest::keyClicks(list->field(), "LI");
    EXPECT_EQ(shown(*list), (std::vector<QString>{"Alice", "Malik"}));
    EXPECT_NE(list->row(0), nullptr);
    EXPECT_EQ(list->row(1), nullptr);
    test::snapshot(*list, "dropdown-filtered");
    list->field()->clear();
    EXPECT_EQ(shown(*list), (std::vector<QString>{"Alice", "Bob", "Malik"}));
}

TEST_F(SearchableDropdownListTest, NoMatchShowsTheEmptyViewFourRowsHigh) {
    auto list = make({"Alice", "Bob"}, {.maxDisplayedElements = 5.0f, .rowsSpacing = 4.0});
    EXPECT_EQ(list->rowSize().height(), 28);  // the row and the spacing below it
    QTest::keyClicks(list->field(), "zz");
    EXPECT_TRUE(list->filteredOptions().empty());
    auto* empty = list->findChild<QWidget*>("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list->list()->isVisible());
    EXPECT_EQ(list->listHeight(), 4 * 28.0);
    EXPECT_EQ(list->findChild<QLabel*>("userQuery")->text(), "zz");
    EXPECT_EQ(list->findChild<QLabel*>("anyFilterFor")->text(), "any speakers for");
    test::snapshot(*list, "dropdown-no-match");
}

TEST_F(SearchableDropdownListTest, TheListIsAsTallAsItsRowsUpToTheMaximum) {
    auto two = make({"Alice", "Bob"}, {.maxDisplayedElements = 5.0f, .rowsSpacing = 4.0});
    EXPECT_EQ(two->listHeight(), 2 * 28.0);
    EXPECT_FALSE(two->list()->verticalScrollBar()->isVisible());

    std::vector<QString> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(QString("Person %1").arg(i));
    auto many = make(twelve, {.maxDisplayedElements = 5.0f, .rowsSpacing = 4.0});
    EXPECT_EQ(many->listHeight(), 5 * 28.0);
    EXPECT_TRUE(many->list()->verticalScrollBar()->isVisible());

    auto fixed = make({"Alice"}, {.height = 300.0});
    EXPECT_EQ(fixed->height(), 300);
    EXPECT_EQ(fixed->listHeight(), std::nullopt);
    auto both = make({"Alice"}, {.height = 300.0, .maxDisplayedElements = 3.0f});
    EXPECT_NE(both->height(), 300);

    auto none = make({}, {.maxDisplayedElements = 3.0f});  // nothing to measure
    EXPECT_EQ(none->rowSize(), QSizeF(0, 0));
    EXPECT_EQ(none->listHeight(), 0);
}

TEST_F(SearchableDropdownListTest, TheClearIconEmptiesTheFieldAndTakesTheFocus) {
    auto list = make({"Alice", "Bob", "Malik"});
    auto* clear = list->findChild<QLabel*>("clearSearch");
    EXPECT_FALSE(clear->isVisible());
    QTest::mouseClick(list->field(), Qt::LeftButton);
    QTest::keyClicks(list->field(), "bo");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_TRUE(list->isFocused());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(list->searchText(), "");
    EXPECT_FALSE(list->isFocused());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(list->filteredOptions().size(), 3u);
}

TEST_F(SearchableDropdownListTest, TheBarDarkensOnHoverOnlyWithoutFocus) {
    auto list = make({"Alice"});
    auto* bar = list->findChild<QWidget*>("searchBar");
    QTest::mouseMove(bar, QPoint(5, 5));
    EXPECT_TRUE(list->barHovered());
    EXPECT_EQ(list->barColor(), style::color("neutral-75"));
    QTest::mouseClick(list->field(), Qt::LeftButton);
    EXPECT_EQ(list->barColor(), style::color("neutral-25"));
}

TEST_F(SearchableDropdownListTest, ReturnTakesTheFocusAndSubmitsWhenAsked) {
    QString submitted;
    auto without = make({"Alice"});
    QTest::mouseClick(without->field(), Qt::LeftButton);
    QTest::keyClicks(without->field(), "al");
    QTest::keyClick(without->field(), Qt::Key_Return);
    EXPECT_FALSE(without->isFocused());

    auto with = make({"Alice"}, {.onSubmitAction = [&](const QString& t) { submitted = t; }});
    QTest::mouseClick(with->field(), Qt::LeftButton);
    QTest::keyClicks(with->field(), "al");
    QTest::keyClick(with->field(), Qt::Key_Return);
    EXPECT_EQ(submitted, "al");
    EXPECT_FALSE(with->isFocused());
}

TEST_F(SearchableDropdownListTest, ComingBackOnScreenShowsEveryOptionUntilTheTextChanges) {
    auto list = make({"Alice", "Bob", "Malik"});
    QTest::keyClicks(list->field(), "bob");
    EXPECT_EQ(list->filteredOptions().size(), 1u);
    list->hide();
    list->show();
    EXPECT_EQ(list->searchText(), "bob");
    EXPECT_EQ(list->filteredOptions().size(), 3u);
    QTest::keyClick(list->field(), Qt::Key_Backspace);
    EXPECT_EQ(shown(*list), (std::vector<QString>{"Bob"}));
}

} // namespace
} // namespace velmora::app
