#pragma once
// Inline Markdown into a text document, by CommonMark's inline rules:
// emphasis (* _), strong (** __), strikethrough (~~), code spans, links
// ([text](url), <url>, <name@host>), backslash escapes, entity and numeric
// character references and backslash line breaks. Block syntax (headings,
// lists, quotes) stays literal text; raw HTML (tags, comments and the like)
// is taken whole as literal text, before emphasis and links as CommonMark
// says, so the markers inside it stay as typed. Spaces and line breaks
// are kept as written: each line of the source is one line of the result.
//
// Emphasis, code and links may span line breaks within a paragraph (lines
// up to a blank line). The parse is linear in the text's length and uses no
// recursion; a line longer than `maxMarkdownLine` is shown as it stands.
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringView>
#include <QTextCursor>
#include <QTextDocument>

class QTextBrowser;

namespace velmora::app {

struct InlineMarkdownStyle {
    QFont font;                 // every run's family and size
    QColor foregroundColor;     // text colour; invalid leaves the document's default
    QColor linkColor;           // links; invalid leaves them in the text colour
    double lineSpacing = 0;     // extra space between lines
};

// Longer lines are plain text: no answer needs one, and laying one out is slow.
inline constexpr qsizetype maxMarkdownLine = 16384;

// A stretch of one line's text in one style.
struct MarkdownRun {
    enum Mark : unsigned char { bold = 1, italic = 2, strike = 4, code = 8 };
    int length = 0;
    unsigned char marks = 0;
    bool link = false;
    QString href; // when a link; may be empty ("[text]()")
    bool operator==(const MarkdownRun&) const = default;
};

// One line of the source as shown.
struct MarkdownLine {
    QString text;
    std::vector<MarkdownRun> runs;
    // The lines before this one parse the same whatever follows, and this one
    // and those after parse the same without them: a parse may start here.
    bool freshStart = false;
    bool sameLook(const MarkdownLine& other) const { return text == other.text && runs == other.runs; }
};

// The source's lines (split at "\n"), rendered.
std::vector<MarkdownLine> parseInlineMarkdown(QStringView markdown);

// A document lays out a stretch without a break opportunity (a word, in the
// line-breaking sense) in time that grows with the square of its length: each
// line of it looks for the word's end first. Past this many characters of such
// a stretch a line may break after any character.
inline constexpr qsizetype maxUnbrokenStretch = 1024;
// What marks those breaks: U+200B ZERO WIDTH SPACE, which shows nothing.
inline constexpr char16_t insertedBreak = 0x200B;
// Marks a break after every character (grapheme) of each stretch of the line
// that goes on past `maxUnbrokenStretch` characters without a break
// opportunity; the runs grow with it. Laid out at any width the line wraps as
// before, where a word longer than a line breaks anywhere anyway, and in time
// linear in its length.
void allowBreaksInLongStretches(MarkdownLine& line);
// The text without the marks of `allowBreaksInLongStretches`: what a copy holds.
QString withoutInsertedBreaks(QString text);

// Replaces the document's content with the rendered text. Links carry their
// address as the anchor; emphasis keeps the weight and slant it asks for.
// With `breakLongStretches`, each line is marked as allowBreaksInLongStretches
// does, so the document lays it out in linear time.
void renderInlineMarkdown(QTextDocument& document, const QString& markdown, const InlineMarkdownStyle& style,
                          bool breakLongStretches = false);

// The same, written at the cursor into the block it stands in (line breaks
// start further blocks), in one edit of the document.
void appendInlineMarkdown(QTextCursor& cursor, const QString& markdown, const InlineMarkdownStyle& style, bool breakLongStretches = false);
// One rendered line's runs from `from` (a character offset into the line)
// on, written at the cursor; the caller groups edits.
void insertMarkdownLine(QTextCursor& cursor, const MarkdownLine& line, const InlineMarkdownStyle& style, int from = 0);
// The block and base character formats the text is written with, and the
// format of one run.
QTextBlockFormat blockFormat(const InlineMarkdownStyle& style);
QTextCharFormat baseFormat(const InlineMarkdownStyle& style);
QTextCharFormat runFormat(const MarkdownRun& run, const InlineMarkdownStyle& style);

// A read-only, frameless, transparent browser of a fixed width without scroll
// bars, whose text is selectable and whose links are handled by its owner.
void setUpMarkdownBrowser(QTextBrowser& view, double width, const QColor& foregroundColor);

} // namespace velmora::app
