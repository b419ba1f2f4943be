// Key-press controls, rounded outlines, text presets, overflow, bubbles and
// per-corner rounding.
#include <functional>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/RoundedCorners.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

class ModifiersTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::setAnimationsEnabled(false);
    }
};

// A white ground of 140 by 80 holding one plain child at (20, 20), 100 by 40.
struct Ground {
    QWidget window;
    QWidget* view;
    Ground() {
        window.setFixedSize(140, 80);
        style::setBackgroundColor(window, Qt::white);
        view = new QWidget(&window);
        view->setGeometry(20, 20, 100, 40);
    }
    QImage picture() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window.grab().toImage();
    }
};

TEST_F(ModifiersTest, HandleKeyPressRunsOnItsCombinationOnlyAndTakesNoRoom) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    field->setObjectName("field");
    int escapes = 0;
    int finds = 0;
    auto* escape = new HandleKeyPress(Qt::Key_Escape, {}, [&] { ++escapes; });
    auto* find = new HandleKeyPress(QChar('f'), Qt::ControlModifier, [&] { ++finds; });
    column->addWidget(field);
    column->addWidget(escape);
    column->addWidget(find);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    field->setFocus();

    EXPECT_EQ(escape->size(), QSize(0, 0));
    EXPECT_TRUE(escape->isVisible());
    EXPECT_TRUE(escape->testAttribute(Qt::WA_TransparentForMouseEvents));

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    QTest::keyClick(field, Qt::Key_F);
    EXPECT_EQ(finds, 0);
    EXPECT_EQ(field->text(), "f");
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);

    // The modifiers can change after creation.
    find->setModifiers(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(finds, 1);
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(finds, 2);

    // Gone from the screen, the shortcut is gone too.
    delete escape;
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

TEST_F(ModifiersTest, HiddenListIndicators) {
    QListWidget list;
    hideListIndicators(list);
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(ModifiersTest, RoundedBackgroundStrokeLiesBehindTheFill) {
    const QColor red(255, 0, 0), blue(0, 0, 255);
    struct Case {
        QColor fill, stroke;
        bool ringOutside, lineInside;
        const char* name;
    };
    for (const auto& c : {Case{red, blue, true, false, "opaque fill"}, Case{Qt::transparent, blue, true, true, "clear fill"},
                          Case{red, Qt::transparent, false, false, "clear stroke"}}) {
        Ground g;
        auto* background = roundedBackground(*g.view, c.fill, c.stroke, 0);
        EXPECT_EQ(background->geometry(), QRect(19, 19, 102, 42)) << c.name;
        const QImage picture = g.picture();
        const QColor outside = picture.pixelColor(19, 40);  // the half-point ring just outside
        const QColor inside = picture.pixelColor(20, 40);   // first pixel inside the bounds
        EXPECT_EQ(outside.blue() > 100 && outside.red() < 200, c.ringOutside) << c.name;
        if (c.fill == red) {
            EXPECT_EQ(inside, red) << c.name;
        } else {
            EXPECT_EQ(inside.blue() > 100 && inside.red() < 200, c.lineInside) << c.name;
        }
        EXPECT_EQ(picture.pixelColor(17, 40), QColor(Qt::white)) << c.name;
        EXPECT_EQ(picture.pixelColor(70, 40), c.fill == red ? red : QColor(Qt::white)) << c.name;
    }
}

TEST_F(ModifiersTest, RoundedBordersLieInsideTheirBounds) {
    const QColor line(0, 128, 0);
    {
        Ground g;
        overlay(*g.view, roundedBorder(line, 0));
        const QImage picture = g.picture();
        EXPECT_EQ(picture.pixelColor(20, 40), line);   // 0...1 inside the left edge
        EXPECT_EQ(picture.pixelColor(119, 40), line);  // and the right one
        EXPECT_EQ(picture.pixelColor(19, 40), QColor(Qt::white));
        EXPECT_EQ(picture.pixelColor(21, 40), QColor(Qt::white));
    }
    {
        Ground g;
        auto* back = roundedBorder(*g.view, QColor(255, 255, 0), line, 0);
        EXPECT_EQ(back->geometry(), g.view->geometry());
        const QImage picture = g.picture();
        EXPECT_EQ(picture.pixelColor(20, 40), line);
        EXPECT_EQ(picture.pixelColor(21, 40), QColor(255, 255, 0));
        EXPECT_EQ(picture.pixelColor(19, 40), QColor(Qt::white));
    }
}

TEST_F(ModifiersTest, BackdropsFollowTheirView) {
    Ground g;
    auto* background = roundedBackground(*g.view, Qt::red, Qt::blue, 8);
    g.picture();
    g.view->move(10, 10);
    EXPECT_EQ(background->geometry(), QRect(9, 9, 102, 42));
    g.view->hide();
    EXPECT_FALSE(background->isVisible());
    g.view->show();
    EXPECT_TRUE(background->isVisible());
    background->setFill(Qt::green);
    EXPECT_EQ(background->fill(), QColor(Qt::green));
}

TEST_F(ModifiersTest, TextPresetsSetTheirFontAndOneLineSpacing) {
    struct Case {
        void (*preset)(QLabel&);
        const QFont& font;
    };
    for (const auto& [preset, font] : {Case{h1Text, Font::h1()}, Case{h2Text, Font::h2()}, Case{h3Text, Font::h3()},
                                       Case{h4Text, Font::h4()}, Case{h5Text, Font::h5()},
                                       Case{bodyRegularText, Font::bodyRegular()},
                                       Case{bodyMediumText, Font::bodyMedium()}, Case{smallBodyText, Font::smallBody()},
                                       Case{smallBodyBoldText, Font::smallBodyBold()},
                                       Case{subtitleBodyText, Font::subtitleBody()}}) {
        Text text("Line");
        preset(text);
        EXPECT_EQ(text.font(), font);
        EXPECT_EQ(text.lineSpacing(), 12);
    }
    // The spacing goes between lines only.
    Text one("Line");
    Text two("Line\nLine");
    subtitleBodyText(one);
    subtitleBodyText(two);
    EXPECT_EQ(two.sizeHint().height(), 2 * one.sizeHint().height() + 12);
    Text wrapped("Words that wrap onto several lines when the label is narrow");
    bodyRegularText(wrapped);
    wrapped.setWordWrap(true);
    const int narrow = wrapped.heightForWidth(120);
    EXPECT_GT(narrow, wrapped.heightForWidth(2000) + 12);

    QWidget sheet;
    auto* column = new QVBoxLayout(&sheet);
    column->setSpacing(style::defaultSpacing);
    for (auto preset : {h3Text, h5Text, bodyRegularText, smallBodyText, subtitleBodyText}) {
        auto* t = new Text("First line of the preset\nand its second line");
        preset(*t);
        style::setTextColor(*t, "dark-headings");
        column->addWidget(t);
    }
    test::snapshot(sheet, "modifiers-text-presets");
}

// Shapes are kept between measurements: each change of what is shaped measures anew.
TEST_F(ModifiersTest, SpacedTextMeasuresAgainAfterEachChange) {
    Text text("Words that wrap onto several lines when the label is narrow");
    bodyRegularText(text);
    text.setWordWrap(true);
    const int narrow = text.heightForWidth(120);
    const int wide = text.heightForWidth(2000);
    // Asked again, in turns, at widths kept and new.
    EXPECT_EQ(text.heightForWidth(120), narrow);
    EXPECT_EQ(text.heightForWidth(2000), wide);
    EXPECT_GT(text.heightForWidth(60), narrow);
    EXPECT_EQ(text.heightForWidth(120), narrow);

    struct Case {
        const char* change;
        std::function<void(Text&)> apply;
    };
    const Case cases[] = {
        {"text", [](Text& t) { t.setText("Words"); }},
        {"font", [](Text& t) { t.setFont(Font::h1()); }},
        {"line spacing", [](Text& t) { t.setLineSpacing(40); }},
        {"wrapping", [](Text& t) { t.setWordWrap(false); }},
    };
    for (const auto& c : cases) {
        Text changed("Words that wrap onto several lines when the label is narrow");
        bodyRegularText(changed);
        changed.setWordWrap(true);
        const int before = changed.heightForWidth(120);
        const QSize hint = changed.sizeHint();
        c.apply(changed);
        EXPECT_TRUE(changed.heightForWidth(120) != before || changed.sizeHint() != hint) << c.change;
    }
}

TEST_F(ModifiersTest, FontSettersSetFontThenColour) {
    QLabel label;
    setFont(label, FontWeight::semibold, FontSize::h4, style::color("links"));
    EXPECT_EQ(label.font(), Font::custom(FontWeight::semibold, FontSize::h4));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), style::color("links"));
    setFont(label, FontWeight::bold, 14.0, Qt::red);
    EXPECT_EQ(label.font().pixelSize(), 14);
    EXPECT_EQ(label.font().weight(), QFont::Bold);
    setFont(label, FontWeight::light, FontSize::h1);
    EXPECT_EQ(label.font(), Font::custom(FontWeight::light, FontSize::h1));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(ModifiersTest, ContentScrollsOnlyWhenTallerThanItsSpace) {
    struct Case {
        int contentHeight;
        bool flash;
        bool overflow;
    };
    for (const auto& c : {Case{100, true, false}, Case{101, true, true}, Case{101, false, true}}) {
        QWidget window;
        window.setFixedSize(200, 100);
        auto* content = new QWidget;
        content->setMinimumHeight(c.contentHeight);
        auto* column = new QVBoxLayout(content);
        column->addStretch();
        auto* over = overflowContent(content, c.flash, &window);
        over->setGeometry(0, 0, 200, 100);
        int flashes = 0;
        over->onFlashScrollers = [&] { ++flashes; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(20);
        EXPECT_EQ(over->contentOverflow(), c.overflow) << c.contentHeight;
        EXPECT_EQ(over->scrollArea()->isVisible(), c.overflow);
        EXPECT_EQ(over->scrollArea()->widget() == content, c.overflow);
        if (c.overflow) {
            EXPECT_TRUE(over->scrollArea()->verticalScrollBar()->isVisible());
            EXPECT_EQ(over->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
        EXPECT_EQ(flashes, c.overflow && c.flash ? 1 : 0);
    }
}

TEST_F(ModifiersTest, WhiteBubbleFitsItsIconOnTheCircle) {
    QImage wide(40, 20, QImage::Format_ARGB32);
    wide.fill(QColor(91, 42, 134));
    WhiteBubbleImage bubble(wide, 32, 16);
    EXPECT_EQ(bubble.size(), QSize(32, 32));
    EXPECT_EQ(bubble.iconRect(), QRectF(8, 12, 16, 8));

    QWidget sheet;
    style::setBackgroundColor(sheet, style::color("neutral-25"));
    auto* row = new QHBoxLayout(&sheet);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(new WhiteBubbleImage(style::image("zoom", {64, 64}, 2), 32, 16));
    row->addWidget(new WhiteBubbleImage(style::image("chrome", {64, 64}, 2), 40, 20));
    row->addWidget(new WhiteBubbleImage(wide, 32, 16));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    auto* first = static_cast<QWidget*>(row->itemAt(0)->widget());
    const QImage picture = first->grab().toImage();
    EXPECT_EQ(picture.pixelColor(16, 3), QColor(Qt::white));  // on the circle, off the icon
    test::snapshot(sheet, "modifiers-white-bubble");
}

TEST(RoundedCornersTest, EachCornerIsLimitedToHalfTheShorterSide) {
    // All square: the plain rectangle.
    const QPainterPath square = RoundedCorners{}.path(QRectF(5, 5, 100, 60));
    EXPECT_EQ(square.boundingRect(), QRectF(0, 0, 100, 60));  // laid out from the origin
    EXPECT_TRUE(square.contains(QPointF(0.2, 0.2)));

    const QPainterPath top = RoundedCorners{8, 8, 0, 0}.path(QRectF(0, 0, 100, 60));
    EXPECT_FALSE(top.contains(QPointF(1, 1)));
    EXPECT_FALSE(top.contains(QPointF(99, 1)));
    EXPECT_TRUE(top.contains(QPointF(0.5, 59.5)));
    EXPECT_TRUE(top.contains(QPointF(99.5, 59.5)));
    EXPECT_TRUE(top.contains(QPointF(8, 1)));
    EXPECT_EQ(top.boundingRect(), QRectF(0, 0, 100, 60));

    // 100 on 100 by 40 is limited to 20: half-circle ends.
    const QPainterPath pill = RoundedCorners{100, 100, 100, 100}.path(QRectF(0, 0, 100, 40));
    EXPECT_EQ(pill.boundingRect(), QRectF(0, 0, 100, 40));
    EXPECT_TRUE(pill.contains(QPointF(1, 20)));
    EXPECT_FALSE(pill.contains(QPointF(3, 5)));
    EXPECT_TRUE(pill.contains(QPointF(20, 1)));
    // The outline starts at the middle of the top edge.
    EXPECT_EQ(pill.elementAt(0).x, 50);
    EXPECT_EQ(pill.elementAt(0).y, 0);

    for (QRectF empty : {QRectF(0, 0, 0, 40), QRectF(0, 0, 100, 0), QRectF()}) {
        const QPainterPath degenerate = RoundedCorners{8, 8, 8, 8}.path(empty);
        EXPECT_EQ(degenerate.boundingRect().width() * degenerate.boundingRect().height(), 0);
    }
}

} // namespace
} // namespace velmora::app
