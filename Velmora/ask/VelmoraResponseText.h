#pragma once
// An answer's text: inline Markdown parsed over the whole answer (emphasis,
// code and links may span lines), one block per line, at a given width and
// exactly as high as its lines. A streamed answer grows by what each chunk
// adds: the parse starts again at the last line that starts afresh before the
// first change, and only what then looks different is written again, in one
// edit of the document; each line's height is kept until its line changes. A
// line that runs on without a place to break may break after any character
// past its first part (allowBreaksInLongStretches), so it lays out in linear
// time; copied text leaves those breaks out. A line that wraps to many lines
// is held as several blocks ("pieces"), each ending where the layout wrapped
// it, so a growing paragraph lays out only its last pieces again.
//
// Links: a link whose text holds "citation:" names a source (the text after
// the last "citation:"): a click posts `markdownSourceClicked` (every answer
// closes its preview) and then calls `onCitationPress` with the id. Any other
// link opens in the default application only when it is http or https; every
// other scheme, files included, is refused and logged.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include "Velmora/ui/controls/InlineMarkdown.h"

class QPainter;

namespace velmora::app {

class VelmoraResponseText {
public:
    VelmoraResponseText(const QString& text, double width, const QFont& font, const QColor& foregroundColor);

    // Replaces the text; only the lines from the first changed one on are redone.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Lays every line out again at a new width.
    void setWidth(double width);
    double width() const { return width_; }
    // The sum of the lines' heights; an empty line counts one line of the font.
    double textHeight() const;
    // The height of one line of the font.
    double lineHeight() const { return lineHeight_; }
    // How many lines the last setText wrote and laid out again.
    int linesRedoneLastTime() const { return redone_; }
    // The top of the first line the last setText changed; the text above it
    // looks as it did. The text's height when nothing changed.
    double changedFrom() const { return changedFrom_; }
    // How many characters the last setText had laid out again.
    int charactersRedoneLastTime() const { return redoneCharacters_; }
    // How many lines the last setText parsed.
    int linesParsedLastTime() const { return parsed_; }
    QString toPlainText() const { return textBetween(0, doc_.characterCount() - 1); }
    const QTextDocument& document() const { return doc_; }
    // Whether a block of the document goes on with the line of the block before.
    static bool continuesLine(const QTextBlock& block);

    // The link under `at` (document coordinates), empty when there is none.
    QString linkAt(QPointF at) const;
    // The character position nearest to `at`, for selecting.
    int positionAt(QPointF at) const;
    // Where the middle of the first link whose address holds `href` stands.
    std::optional<QPointF> linkCenter(const QString& href) const;
    // The laid-out line nearest to `at`, from the text's left edge to its
    // right; document coordinates. None while the text is empty.
    std::optional<QRectF> lineRectAt(QPointF at) const;
    // The plain text between two positions, in either order.
    QString textBetween(int from, int to) const;
    // Draws the text with its top left at the painter's origin, only the
    // lines within the painter's clip when it has one; a non-empty range
    // [from, to) is drawn selected.
    void paint(QPainter& painter, int from = 0, int to = 0, const QColor& selection = {}) const;

private:
    // Writes the lines from `line` on (from `column` of that line), which differ from what is shown.
    void writeFrom(std::size_t line, int column, std::size_t shown);
    void measureFrom(std::size_t line);
    // The piece of `line` that holds `column`; `column` becomes an offset into it.
    QTextBlock pieceAt(std::size_t line, int& column) const;
    // Cuts each block from `block` on that wraps to many lines into pieces.
    void splitFrom(int block);
    // Where each line's first block stands, from `line` on.
    void numberFrom(std::size_t line);
    // Where the visual line holding `column` of `line` starts.
    double lineTop(std::size_t line, int column) const;
    InlineMarkdownStyle style() const;

    QTextDocument doc_;
    QString text_;
    std::vector<MarkdownLine> lines_;
    std::vector<qsizetype> starts_; // where each line starts in text_
    std::vector<double> heights_;   // by line
    std::vector<int> firstBlocks_;  // by line
    bool hasPieces_ = false;
    double width_;
    QFont font_;
    QColor foregroundColor_;
    double lineHeight_ = 0;
    int redone_ = 0;
    int redoneCharacters_ = 0;
    double changedFrom_ = 0;
    int parsed_ = 0;
    // Set once the first text is in: later writes are a stream being watched.
    bool streaming_ = false;
};

using CitationPress = std::function<void(const QString& id)>;

// What a click on an answer's link does.
void answerLinkClicked(const QUrl& link, const CitationPress& onCitationPress);

} // namespace velmora::app
