// The card's query bar: sending trimmed text, Escape, the colours of hover
// and focus, and its fixed height.
#include <QLineEdit>
#include <QVBoxLayout>

#include "../ui/controls/ControlsTestSupport.h"
#include "Velmora/dot/InvokedDotSearchBarView.h"
#include "Velmora/ui/controls/VmButton.h"

using namespace velmora;
using namespace velmora::app;

namespace {

struct Bar {
    QString query;
    int sent = 0;
    QWidget window;
    InvokedDotSearchBarView* bar;

    explicit Bar(bool arrow, bool withSend = true) {
        window.resize(360, 120);
        window.move(0, 0);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        bar = new InvokedDotSearchBarView("Find anything", {[this] { return query; }, [this](QString q) { query = q; }},
                                          arrow, withSend ? std::function<void()>([this] { ++sent; }) : nullptr);
        column->addWidget(bar);
        column->addStretch();
    }
    QLineEdit* field() const { return bar->textField()->field(); }
};

} // namespace

class SearchBarTest : public test::ControlsTest {};

TEST_F(SearchBarTest, ReturnSendsOnlyTextThatIsNotBlankAndLeavesItAsTyped) {
    const struct {
        const char* typed;
        bool withSend;
        int sent;
    } cases[] = {
        {"", true, 0},
        {"   ", true, 0},
        {"  abc ", true, 1},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Bar b(true, c.withSend);
        ASSERT_TRUE(test::showAndWait(b.window));
        b.field()->setFocus();
        QTest::keyClicks(b.field(), c.typed);
        EXPECT_EQ(b.query, c.typed);
        QTest::keyClick(b.field(), Qt::Key_Return);
        EXPECT_EQ(b.sent, c.sent);
        EXPECT_EQ(b.query, c.typed);
    }
}

TEST_F(SearchBarTest, TheArrowSendsAndShowsOnlyWhenAskedFor) {
    Bar with(true);
    ASSERT_TRUE(test::showAndWait(with.window));
    ASSERT_NE(with.bar->sendButton(), nullptr);
    with.query = "  hello";
    with.bar->refresh();
    EXPECT_EQ(with.field()->text(), "  hello");
    QTest::mouseMove(&with.window, with.bar->sendButton()->mapTo(&with.window, QPoint(8, 8)));
    EXPECT_TRUE(with.bar->isButtonHovered());
    test::snapshot(with.window, "dot-query-bar-arrow-hovered");
    QTest::mouseClick(with.bar->sendButton(), Qt::LeftButton);
    EXPECT_EQ(with.sent, 1);

    Bar without(false);
    EXPECT_EQ(without.bar->sendButton(), nullptr);
    EXPECT_EQ(without.window.findChild<VmButton*>("send"), nullptr);
}

TEST_F(SearchBarTest, EscapeClearsTextButIsNotTakenWhenEmpty) {
    Bar b(false);
    ASSERT_TRUE(test::showAndWait(b.window));
    b.field()->setFocus();
    QTest::keyClicks(b.field(), "notes from Monday");
    test::snapshot(b.window, "dot-query-bar-typed");
    QTest::keyClick(b.field(), Qt::Key_Escape);
    EXPECT_EQ(b.query, "");
    EXPECT_EQ(b.field()->text(), "");

    // Empty: the bar leaves Escape to whoever else wants it.
    int reachedWindow = 0;
    struct Catcher : QObject {
        int& count;
        explicit Catcher(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++count;
            return false;
        }
    } catcher(reachedWindow);
    b.window.installEventFilter(&catcher);
    QTest::keyClick(b.field(), Qt::Key_Escape);
    EXPECT_EQ(reachedWindow, 1);
}

TEST_F(SearchBarTest, HoverTurnsTheTextLinksOnlyWhileNotTyping) {
    Bar b(true);
    ASSERT_TRUE(test::showAndWait(b.window));
    const QColor links = style::color("links");
    const QColor headings = style::color("dark-headings");
    // The field takes the focus when shown.
    EXPECT_TRUE(b.field()->hasFocus());
    b.field()->clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(b.bar->isTextFocused());
    EXPECT_EQ(b.bar->foregroundColor(), headings);
    test::snapshot(b.window, "dot-query-bar-placeholder");

    QTest::mouseMove(&b.window, b.bar->mapTo(&b.window, QPoint(40, 20)));
    EXPECT_TRUE(b.bar->isBarHovered());
    EXPECT_EQ(b.bar->foregroundColor(), links);
    EXPECT_EQ(b.field()->palette().color(QPalette::PlaceholderText), links);
    test::snapshot(b.window, "dot-query-bar-hovered");

    b.field()->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(b.bar->isTextFocused());
    EXPECT_EQ(b.bar->foregroundColor(), headings);
    EXPECT_EQ(b.field()->palette().color(QPalette::Text), headings);
}

TEST_F(SearchBarTest, FixedHeightAndAllTheWidthOffered) {
    Bar b(true);
    for (const int width : {200, 400, 700}) {
        b.window.resize(width, 200);
        ASSERT_TRUE(test::showAndWait(b.window));
        QApplication::processEvents();
        EXPECT_EQ(b.bar->height(), InvokedDotSearchBarView::queryBarHeight);
        EXPECT_EQ(b.bar->width(), width - 40);
    }
    EXPECT_EQ(b.field()->font().pixelSize(), 15);
}
