#pragma once
// Inline Markdown into a text document: emphasis (* _), strong (** __),
// strikethrough (~~), code spans, links ([text](url), <url>) and backslash
// escapes. Block syntax (headings, lists, quotes) stays literal text, and
// spaces and line breaks are kept as written.
#include <QColor>
#include <QFont>
#include <QString>
#include <QTextDocument>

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

} // namespace velmora::app
