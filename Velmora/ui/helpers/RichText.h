#pragma once
// Texts with bold and underlined runs marked by <b>…</b> and <u>…</u>, and
// texts with every occurrence of a search term marked by a background.
#include <utility>
#include <vector>

#include <QColor>
#include <QLabel>
#include <QString>

namespace velmora::app {

struct StyledRun {
    QString text;
    bool bold = false;
    bool underline = false;
    bool operator==(const StyledRun&) const = default;
};
using StyledText = std::vector<StyledRun>;

// The runs as rich text for a label; the texts themselves are escaped.
QString toHtml(const StyledText& text, double lineSpacing = 0);

// Shows a styled text with extra space between its lines.
class RichTextView : public QLabel {
public:
    RichTextView(StyledText text, double lineSpacing, QWidget* parent = nullptr);
    const StyledText& textView() const { return text_; }
    double lineSpacing() const { return lineSpacing_; }

    // <b>…</b> and <u>…</u> (case-sensitive, no "<" inside) become bold and
    // underlined runs in the order they stand; everything else is plain.
    static StyledText formattedText(const QString& text);

    // The text without any "<b>", "</b>", "<u>" or "</u>": how a title from
    // the backend reads as plain text, whatever its markup pairs up to.
    static QString plainText(const QString& text);
    // A title from the backend as a view shows it. The backend marks a search
    // result's words that matched the searched text with <b> and <u>: such a
    // title (`highlighted`) shows those runs bold and underlined, with any tag
    // left unpaired taken out; any other title is one plain run.
    static StyledText titleText(const QString& title, bool highlighted);

private:
    StyledText text_;
    double lineSpacing_;
};

// Shows `text` with every occurrence of `highlightText` on `highlightColor`,
// matched without regard to case or accents. Font and colour are the caller's.
class HighlightedText : public QLabel {
public:
    HighlightedText(QString text, QString highlightText, QColor highlightColor, QWidget* parent = nullptr);
    void setContent(QString text, QString highlightText, QColor highlightColor);

    // Where the occurrences lie in `text` (start, length in UTF-16 units):
    // lower-cased and folded without diacritics, searched left to right
    // without overlaps, mapped back by characters.
    static std::vector<std::pair<int, int>> occurrences(const QString& text, const QString& term);
    static QString html(const QString& text, const QString& term, const QColor& color);
};

// The text as occurrences() compares it: lower-cased, without diacritics.
QString foldedForSearch(const QString& text);

} // namespace velmora::app
