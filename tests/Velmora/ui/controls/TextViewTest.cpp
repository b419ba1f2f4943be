#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/controls/VmTextView.h"

using namespace velmora;
using namespace velmora::app;

namespace {

// Each run of the document: its text and what it carries.
struct TextRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    QString href;
    bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> runsOf(const QString& markdown) {
    QTextDocument document;
    InlineMarkdownStyle style{QFont("Inter"), Qt::black, Qt::blue, 0};
    renderInlineMarkdown(document, markdown, style);
    std::vector<TextRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) runs.push_back({"\n"});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            runs.push_back({it.fragment().text(), f.fontWeight() >= QFont::Bold, f.fontItalic(), f.fontStrikeOut(),
                            f.fontFixedPitch(), f.anchorHref()});
        }
    }
    return runs;
}

std::ostream& operator<<(std::ostream& os, const TextRun& r) {
    return os << "{" << r.text.toStdString() << (r.bold ? " b" : "") << (r.italic ? " i" : "") << (r.strike ? " s" : "")
              << (r.code ? " code" : "") << (r.href.isEmpty() ? "" : " -> " + r.href.toStdString()) << "}";
}

} // namespace

TEST(InlineMarkdownTest, InlineSyntaxOnlyWithWhitespaceKept) {
    const struct {
        QString markdown;
        std::vector<TextRun> runs;
    } cases[] = {
        {"**bold** and *it*", {{"bold", true}, {" and "}, {"it", false, true}}},
        {"# Heading stays", {{"# Heading stays"}}},
        {"- item\n- item", {{"- item"}, {"\n"}, {"- item"}}},
        {"snake_case_name", {{"snake_case_name"}}},
        {"`code *x*` done", {{"code *x*", false, false, false, true}, {" done"}}},
        {"see [the site](https://example.com/a) now", {{"see "}, {"the site", false, false, false, false, "https://example.com/a"}, {" now"}}},
        {"[**bold link**](velmora://memory)", {{"bold link", true, false, false, false, "velmora://memory"}}},
        {"<https://a.example>", {{"https://a.example", false, false, false, false, "https://a.example"}}},
        {"\\*not\\* emphasis", {{"*not* emphasis"}}},
        {"~~gone~~ here", {{"gone", false, false, true}, {" here"}}},
        {"spaces   kept", {{"spaces   kept"}}},
        {"**unclosed", {{"**unclosed"}}},
        {"***both***", {{"both", true, true}}},
        {"a * b * c", {{"a * b * c"}}},
        {"100% <b>not html</b>", {{"100% <b>not html</b>"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(runsOf(c.markdown), c.runs) << c.markdown.toStdString();
}

class TextViewTest : public test::ControlsTest {};

TEST_F(TextViewTest, HeightIsMeasuredLineByLineAndOnlyGrows) {
    const QFont font = style::font("MatterSQTrial-Regular", 15);
    VmTextView view("", 300, font, style::color("dark-body"), 4, {});
    EXPECT_EQ(view.height(), 0); // nothing until shown
    ASSERT_TRUE(test::showAndWait(view));
    const double emptyLine = view.measureHeight("");
    EXPECT_GT(emptyLine, 0);
    EXPECT_DOUBLE_EQ(view.viewHeight(), emptyLine);
    const double one = view.measureHeight("First line");
    EXPECT_DOUBLE_EQ(view.measureHeight("First line\n\nSecond line"), 2 * one + emptyLine);
    EXPECT_GT(view.measureHeight(QString("word ").repeated(80)), 2 * one); // wraps at the width
    // Lines measured before are remembered; a fresh view measures the same.
    const QString answer = "A *first* line\n\n- a [link](https://example.com)\nA *first* line";
    VmTextView fresh("", 300, font, style::color("dark-body"), 4, {});
    EXPECT_DOUBLE_EQ(fresh.measureHeight(answer), view.measureHeight(answer));
    EXPECT_DOUBLE_EQ(view.measureHeight(answer), 2 * view.measureHeight("A *first* line") + emptyLine +
                                                     view.measureHeight("- a [link](https://example.com)"));

    view.setText("First line\n\nSecond line with a [link](https://example.com) and **bold** text");
    const double grown = view.viewHeight();
    EXPECT_GT(grown, emptyLine);
    EXPECT_EQ(view.height(), int(std::ceil(grown)));
    EXPECT_EQ(view.width(), 300);
    test::snapshot(view, "text-view-text-view");
    view.setText("Short");
    EXPECT_DOUBLE_EQ(view.viewHeight(), grown); // a shorter text never shrinks it
    EXPECT_EQ(view.toPlainText(), "Short");
}

TEST_F(TextViewTest, LinksCallBackAndOnlyWebAndOwnLinksOpen) {
    auto workspace = platform::sim::SimulatedWorkspace::install();
    std::vector<QUrl> clicked;
    VmTextView view("[web](https://example.com/x) [file](file:///etc/hosts) [own](velmora://memory)", 400,
                    style::font("MatterSQTrial-Regular", 15), style::color("dark-body"), std::nullopt,
                    [&](const QUrl& url) { clicked.push_back(url); });
    ASSERT_TRUE(test::showAndWait(view));
    auto clickOn = [&](const QString& word) {
        const int at = view.toPlainText().indexOf(word) + 1;
        QTextCursor cursor(view.document());
        cursor.setPosition(at);
        const QPoint point = view.cursorRect(cursor).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    };
    clickOn("web");
    clickOn("file");
    clickOn("own");
    ASSERT_EQ(clicked.size(), 3u);
    EXPECT_EQ(clicked[0], QUrl("https://example.com/x"));
    EXPECT_EQ(clicked[1], QUrl("file:///etc/hosts"));
    const auto opened = workspace->opened();
    ASSERT_EQ(opened.size(), 2u); // the file link is not opened
    EXPECT_EQ(opened[0].url, "https://example.com/x");
    EXPECT_EQ(opened[1].url, "velmora://memory");

    // Read-only, selectable, with the selection colour and link colour of the style.
    view.setFocus();
    QTest::keyClicks(&view, "typed");
    EXPECT_EQ(view.toPlainText(), "web file own");
    EXPECT_EQ(view.palette().color(QPalette::Highlight), style::color("plum-50"));
    QTextCursor first(view.document());
    first.setPosition(1);
    EXPECT_EQ(first.charFormat().foreground().color(), style::color("links"));
    EXPECT_FALSE(first.charFormat().fontUnderline());
    view.selectAll();
    test::snapshot(view, "text-view-text-view-selected");
}

// The measured height holds everything the view draws, its last line included.
TEST_F(TextViewTest, HeightHoldsTheLastDrawnLine) {
    const std::optional<double> spacings[] = {std::nullopt, 4.0, 12.0};
    const QString texts[] = {"One line", "First line\nSecond line", "A\n\nB\nC **bold** and a [link](https://x.example)",
                             QString("word ").repeated(60) + "\nlast"};
    for (int size : {13, 15, 17}) {
        for (const auto& spacing : spacings) {
            for (const QString& text : texts) {
                VmTextView view(text, 300, style::font("MatterSQTrial-Regular", size), style::color("dark-body"), spacing, {});
                ASSERT_TRUE(test::showAndWait(view));
                const QTextBlock last = view.document()->lastBlock();
                const QTextLine line = last.layout()->lineAt(last.layout()->lineCount() - 1);
                const double lastBottom = view.document()->documentLayout()->blockBoundingRect(last).top() +
                                          line.y() + line.height() + spacing.value_or(0);
                EXPECT_GE(view.viewport()->height(), std::floor(lastBottom))
                    << size << " px, spacing " << spacing.value_or(0) << ": " << text.left(20).toStdString();
            }
        }
    }
    VmTextView answer("An answer\n\nwith **three** lines\nand the *last* one", 300,
                      style::font("MatterSQTrial-Regular", 15), style::color("dark-body"), 12.0, {});
    ASSERT_TRUE(test::showAndWait(answer));
    test::snapshot(answer, "text-view-line-spacing");
}

// The longest stretch of a document's text without a place to break a line.
qsizetype longestUnbroken(const QTextDocument& document) {
    qsizetype longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.text());
        qsizetype start = 0;
        for (qsizetype next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
            longest = std::max(longest, next - start);
            start = next;
        }
    }
    return longest;
}

// A line without a place to break is laid out in linear time (a layout takes
// time growing with the square of a stretch it cannot break), as high as a
// document that breaks it anywhere makes it, and copies as written.
TEST_F(TextViewTest, ALineWithoutAPlaceToBreakWrapsAsADocumentDoesAndCopiesAsWritten) {
    const QFont font = style::font("MatterSQTrial-Regular", 15);
    for (const QString& text : {"see " + QString(5000, u'<') + " end", QStringLiteral("_a").repeated(3000)}) {
        SCOPED_TRACE(text.left(8).toStdString());
        VmTextView view(text, 300, font, style::color("dark-body"), std::nullopt, {});
        ASSERT_TRUE(test::showAndWait(view));
        EXPECT_LE(longestUnbroken(*view.document()), maxUnbrokenStretch + 3);
        QTextDocument whole;
        whole.setDocumentMargin(0);
        renderInlineMarkdown(whole, text, InlineMarkdownStyle{font, style::color("dark-body"), style::color("links"), 0});
        whole.setTextWidth(300);
        EXPECT_NEAR(view.viewHeight(), whole.documentLayout()->documentSize().height(), 0.5);
        view.selectAll();
        view.copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), whole.toPlainText());
        EXPECT_EQ(view.accessibleName(), whole.toPlainText());
    }
}
