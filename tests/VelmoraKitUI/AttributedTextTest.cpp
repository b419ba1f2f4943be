#include "VelmoraKit/ui/AttributedText.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using velmora::setFontFace;

namespace {

// "bold text" with a bold font, then "plain" with no font properties at all.
struct HalfBold {
    QTextDocument doc;
    HalfBold() {
        QTextCursor cursor(&doc);
        QTextCharFormat bold;
        QFont boldFont("Serif", 20);
        boldFont.setBold(true);
        bold.setFont(boldFont);
        cursor.insertText("bold text", bold);
        cursor.insertText("plain", QTextCharFormat());
    }
    QTextCharFormat formatAt(int position) {
        QTextCursor cursor(&doc);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }
};

} // namespace

TEST(AttributedText, FontFaceChangesOnlyRunsWithAFontAndKeepsTheirTraits) {
    HalfBold text;
    const QFont face("Monospace", 13);
    setFontFace(text.doc, face, QColor("#D8D8D8"));

    const QTextCharFormat first = text.formatAt(0);
    EXPECT_EQ(first.fontFamilies().toStringList(), QStringList{"Monospace"});
    EXPECT_EQ(first.fontPointSize(), 13.0);
    EXPECT_TRUE(first.font().bold());
    EXPECT_FALSE(first.font().italic());
    EXPECT_EQ(first.foreground().color(), QColor(216, 216, 216));

    const QTextCharFormat second = text.formatAt(10);
    EXPECT_FALSE(second.hasProperty(QTextFormat::FontFamilies));
    EXPECT_FALSE(second.hasProperty(QTextFormat::FontPointSize));
    EXPECT_FALSE(second.hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_EQ(text.doc.toPlainText(), "bold textplain");
}

TEST(AttributedText, WithoutAColourTheRunsKeepTheirOwn) {
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextCharFormat italicRed;
    QFont italic("Serif", 10);
    italic.setItalic(true);
    italicRed.setFont(italic);
    italicRed.setForeground(QColor(Qt::red));
    cursor.insertText("a", italicRed);

    setFontFace(doc, QFont("Sans", 30));
    cursor.setPosition(1);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList(), QStringList{"Sans"});
    EXPECT_EQ(format.fontPointSize(), 30.0);
    EXPECT_TRUE(format.font().italic());
    EXPECT_FALSE(format.font().bold());
    EXPECT_EQ(format.foreground().color(), QColor(Qt::red));

    // One edit: a single undo brings the old face back.
    doc.undo();
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().fontPointSize(), 10.0);
}
