// Tagged bold and underlined runs, and highlighted search terms.
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

StyledRun plain(const char* t) { return {t}; }
StyledRun bold(const char* t) { return {t, true, false}; }
StyledRun underlined(const char* t) { return {t, false, true}; }

TEST(RichTextTest, TagsBecomeRunsInTheOrderTheyStand) {
    struct Case {
        const char* input;
        StyledText runs;
    };
    const Case cases[] = {
        {"Say <b>hello</b> to <u>you</u> now",
         {plain("Say "), bold("hello"), plain(" to "), underlined("you"), plain(" now")}},
        {"<u>1</u> and <b>2</b>", {underlined("1"), plain(" and "), bold("2")}},
        {"<B>loud</B>", {plain("<B>loud</B>")}},
        {"<b>a<u>b</u></b>", {plain("<b>a"), underlined("b"), plain("</b>")}},
        {"x<b></b>y", {plain("x"), bold(""), plain("y")}},
        {"<b>never closed", {plain("<b>never closed")}},
        {"<b>only</b>", {bold("only")}},
        {"", {}},
        {"é <b>ü</b> 😀 <u>ß</u>", {plain("é "), bold("ü"), plain(" 😀 "), underlined("ß")}},
    };
    for (const auto& [input, runs] : cases) {
        EXPECT_EQ(RichTextView::formattedText(QString::fromUtf8(input)), runs) << input;
    }
}

TEST(RichTextTest, RunTextsAreEscapedWhenShown) {
    const QString html = toHtml({plain("a < b & "), bold("<i>x</i>")}, 12);
    EXPECT_TRUE(html.contains("a &lt; b &amp; "));
    EXPECT_TRUE(html.contains("<b>&lt;i&gt;x&lt;/i&gt;</b>"));
    EXPECT_TRUE(html.contains("line-height:12px"));
}

TEST(HighlightedTextTest, OccurrencesIgnoreCaseAndAccentsAndNeverOverlap) {
    using Ranges = std::vector<std::pair<int, int>>;
    struct Case {
        const char* text;
        const char* term;
        Ranges ranges;
    };
    const Case cases[] = {
        {"Hello hello HELLO", "hello", {{0, 5}, {6, 5}, {12, 5}}},
        {"café", "CAFE", {{0, 4}}},
        {"cafe\xCC\x81 au lait", "CAFÉ", {{0, 5}}},  // a combining accent stays with its letter
        {"aaaa", "aa", {{0, 2}, {2, 2}}},
        {"nothing here", "absent", {}},
        {"anything", "", {}},
        {"😀 Ünïcode", "unicode", {{3, 7}}},  // positions count the text's own characters
        {"Straße STRASSE", "strasse", {{7, 7}}},
    };
    for (const auto& [text, term, ranges] : cases) {
        EXPECT_EQ(HighlightedText::occurrences(QString::fromUtf8(text), QString::fromUtf8(term)), ranges) << text;
    }
}

TEST(HighlightedTextTest, ShowsTheTextWithMarkedOccurrences) {
    test::useSourceResources();
    const QColor mark = style::color("plum-25");
    const QString html = HighlightedText::html("<b>Hi</b> hi", "hi", mark);
    EXPECT_EQ(html.count("<span style=\"background-color:" + mark.name(QColor::HexArgb) + "\">"), 2);
    EXPECT_TRUE(html.contains("&lt;b&gt;"));
    EXPECT_FALSE(HighlightedText::html("plain", "", mark).contains("span"));

    QWidget sheet;
    style::setBackgroundColor(sheet, Qt::white);
    auto* column = new QVBoxLayout(&sheet);
    auto* highlighted = new HighlightedText("We talked about the Café launch; the cafe opens in May. CAFÉ!", "cafe",
                                            mark);
    highlighted->setFont(Font::bodyRegular());
    style::setTextColor(*highlighted, "dark-body");
    column->addWidget(highlighted);
    auto* rich = new RichTextView(RichTextView::formattedText("Notes from <b>Monday</b>: follow up with <u>Dana</u> "
                                                              "about the <b>budget</b>, and send the deck."),
                                  12);
    rich->setFont(Font::bodyRegular());
    rich->setFixedWidth(260);
    rich->setMinimumHeight(rich->heightForWidth(260));
    column->addWidget(rich);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    test::snapshot(sheet, "rich-and-highlighted-text");
}

} // namespace
} // namespace velmora::app
