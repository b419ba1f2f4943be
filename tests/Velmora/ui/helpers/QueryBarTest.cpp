// The query bar driven through real clicks, keys and focus changes.
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

class QueryBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::setAnimationsEnabled(false);
    }

    void build(QString initialQuery = {}, bool initiallyActive = false, bool memoryBar = false,
               std::optional<double> width = 300.0) {
        query = initialQuery;
        active = initiallyActive;
        auto* column = new QVBoxLayout(&window);
        bar = new QueryBar({[this] { return query; }, [this](QString q) { query = q; }},
                           {[this] { return active; }, [this](bool a) { active = a; }}, "Search memories", width,
                           memoryBar, [this] { ++submits; });
        other = new QPushButton("Elsewhere");
        other->setObjectName("elsewhere");
        column->addWidget(bar);
        column->addWidget(other);
        window.resize(500, 150);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        test::drainMainQueue();
    }
    QLineEdit* field() const { return bar->findChild<QLineEdit*>("query"); }
    QWidget* clearButton() const { return bar->findChild<QWidget*>("clearButton"); }
    void settle() { test::drainMainQueue(); }

    QWidget window;
    QueryBar* bar = nullptr;
    QPushButton* other = nullptr;
    QString query;
    bool active = false;
    int submits = 0;
};

TEST_F(QueryBarTest, ClickingIntoAnEmptyBarStartsASearchAndEscapeEndsIt) {
    build();
    EXPECT_EQ(bar->height(), 40);
    EXPECT_EQ(bar->width(), 300);
    EXPECT_FALSE(clearButton()->isVisible());
    test::snapshot(window, "querybar-idle");

    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(200, 20));
    settle();
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_TRUE(active);
    EXPECT_EQ(bar->height(), 56);
    EXPECT_TRUE(clearButton()->isVisible());
    EXPECT_EQ(bar->borderColor(), style::color("plum-25"));

    QTest::keyClicks(field(), "notes");
    EXPECT_EQ(query, "notes");
    // The placeholder shows only while the query is empty.
    auto* placeholder = bar->findChild<QLabel*>("placeholder");
    EXPECT_EQ(static_cast<QGraphicsOpacityEffect*>(placeholder->graphicsEffect())->opacity(), 0);
    test::snapshot(window, "querybar-active-with-text");

    QTest::keyClick(field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(active);
    EXPECT_EQ(query, "");
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_FALSE(clearButton()->isVisible());
    EXPECT_EQ(bar->height(), 40);
}

TEST_F(QueryBarTest, LeavingTheFieldEndsOnlyAnEmptySearch) {
    build();
    QTest::mouseClick(field(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(active);
    other->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_FALSE(active);

    QTest::mouseClick(field(), Qt::LeftButton);
    QTest::keyClicks(field(), "x");
    other->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(active);
    EXPECT_TRUE(clearButton()->isVisible());

    // Clicking into a bar that holds text focuses it and leaves the flag alone.
    active = false;
    bar->refresh();
    QTest::mouseClick(field(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_FALSE(active);
}

TEST_F(QueryBarTest, EscapeDoesNothingWithoutASearchAndReturnSubmits) {
    build();
    QTest::keyClick(field(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(active);

    QTest::mouseClick(field(), Qt::LeftButton);
    QTest::keyClicks(field(), "q");
    QTest::keyClick(field(), Qt::Key_Return);
    settle();
    EXPECT_EQ(submits, 1);
    EXPECT_TRUE(active);
    EXPECT_EQ(query, "q");
}

TEST_F(QueryBarTest, TheClearButtonEndsTheSearch) {
    build("meeting", /*initiallyActive=*/true);
    EXPECT_TRUE(field()->hasFocus());  // shown with an active search, it takes the focus
    EXPECT_EQ(field()->text(), "meeting");
    ASSERT_TRUE(clearButton()->isVisible());
    QTest::mouseMove(clearButton());
    EXPECT_TRUE(bar->isClearButtonHovered());
    test::snapshot(window, "querybar-clear-hovered");
    QTest::mouseClick(clearButton(), Qt::LeftButton);
    EXPECT_TRUE(active);  // after the current event
    settle();
    EXPECT_FALSE(active);
    EXPECT_EQ(query, "");
    EXPECT_EQ(field()->text(), "");
}

TEST_F(QueryBarTest, APlaceholderTooLongForTheBarEndsInAnEllipsis) {
    build({}, false, false, 90.0);
    auto* placeholder = dynamic_cast<ElidedText*>(bar->findChild<QLabel*>("placeholder"));
    ASSERT_NE(placeholder, nullptr);
    const QString shown = placeholder->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString("Search memories").startsWith(shown.chopped(1))) << "cut at its end, not its start";
    test::snapshot(window, "query-bar-long-placeholder");
}

TEST_F(QueryBarTest, TheMemoryTopBarStaysFortyHigh) {
    build({}, false, /*memoryBar=*/true, std::nullopt);
    QTest::mouseClick(field(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(active);
    EXPECT_EQ(bar->height(), 40);
}

TEST_F(QueryBarTest, BackgroundTurnsDarkerOnHoverOnlyWithoutFocus) {
    build();
    QTest::mouseMove(bar, QPoint(150, 20));
    EXPECT_TRUE(bar->isBarHovered());
    EXPECT_EQ(bar->backgroundColor(), style::color("neutral-75"));
    EXPECT_EQ(bar->borderColor(), style::color("neutral-75"));
    test::snapshot(window, "querybar-hovered");
    QTest::mouseClick(field(), Qt::LeftButton);
    settle();
    EXPECT_EQ(bar->backgroundColor(), style::color("neutral-25"));
    EXPECT_EQ(bar->borderColor(), style::color("plum-25"));
    test::snapshot(window, "querybar-focused");
}

TEST_F(QueryBarTest, ClearingAnimatesTheHeightOverAQuarterSecond) {
    style::setAnimationsEnabled(true);
    build("a", true);
    EXPECT_EQ(bar->height(), 56);
    QTest::mouseClick(clearButton(), Qt::LeftButton);
    settle();
    EXPECT_GT(bar->height(), 40);  // still settling
    QTRY_COMPARE_WITH_TIMEOUT(bar->height(), 40, 1000);
    style::setAnimationsEnabled(false);
}

} // namespace
} // namespace velmora::app
