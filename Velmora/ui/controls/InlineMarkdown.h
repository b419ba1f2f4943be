#pragma once
// Inline Markdown into a text document: emphasis (* _), strong (** __),
// strikethrough (~~), code spans, links ([text](url), <url>) and backslash
// escapes. Block syntax (headings, lists, quotes) stays literal text, and
// spaces and line breaks are kept as written.
#include <QColor>
#include <QFont>
#include <QString>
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

// Replaces the document's content with the rendered text. Links carry their
// address as the anchor; emphasis keeps the weight and slant it asks for.
void renderInlineMarkdown(QTextDocument& document, const QString& markdown, const InlineMarkdownStyle& style);

// The same, written at the cursor into the block it stands in (line breaks
// start further blocks).
void appendInlineMarkdown(QTextCursor& cursor, const QString& markdown, const InlineMarkdownStyle& style);
// The block and base character formats the text is written with.
QTextBlockFormat blockFormat(const InlineMarkdownStyle& style);
QTextCharFormat baseFormat(const InlineMarkdownStyle& style);

// A read-only, frameless, transparent browser of a fixed width without scroll
// bars, whose text is selectable and whose links are handled by its owner.
void setUpMarkdownBrowser(QTextBrowser& view, double width, const QColor& foregroundColor);

} // namespace velmora::app
