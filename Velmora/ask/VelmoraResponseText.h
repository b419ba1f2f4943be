#pragma once
// An answer's text: inline Markdown parsed over the whole answer (emphasis,
// code and links may span lines), one paragraph per line, at a given width.
//
// Only what is looked at is laid out. Painting, a hit test or a link's place
// lays out the lines it reaches, in chunks of about a thousand characters:
// of each chunk every line but the last is kept (the text after the chunk may
// move the last one's end), so a line wraps exactly as it would laid out
// whole, in time linear in its length, and the work can stop at a deadline
// between two chunks and go on at the next paint. Each chunk is laid out
// once per width. Where nothing is laid out yet the text is as high as an
// estimate from its characters' widths; the view learns the real height
// from the paint that laid it out. A line longer than `maxMarkdownLine`
// (shown as it stands) is cut into parts that each start a new line, so its
// end can be laid out without the rest of it.
//
// A streamed answer grows by what each event adds: the parse starts again at
// the last line that starts afresh before the first change, and only what
// then looks different loses its layout: of a changed line, the lines laid
// out before the one the change is on stay. While the whole text is laid
// out (an answer being watched as it streams), what changed is laid out again
// at once, within a budget; what the budget leaves waits for the paint.
//
// A stretch without a place to break wraps anywhere, as a document wraps it;
// laid out a chunk at a time, it takes time linear in its length.
//
// Links: a link whose text holds "citation:" names a source (the text after
// the last "citation:"): a click posts `markdownSourceClicked` (every answer
// closes its preview) and then calls `onCitationPress` with the id. Any other
// link opens in the default application only when it is http or https; every
// other scheme, files included, is refused and logged.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QUrl>

#include "Velmora/ui/controls/InlineMarkdown.h"

class QPainter;
class QTextLayout;

namespace velmora::app {

// How far one pass of an answer's text lays out.
struct ResponseTextBudget {
    // Past it no further chunk is begun (one always is); none: all that is asked.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Lines laid out above the first one in sight that was already laid out
    // (or, when none was, above the text's end if it is in sight) do not
    // move what is below them: the pass reports how far they would, and
    // draws as if they had not.
    bool keepInPlace = false;
    // The part of the text the window shows (text coordinates), when a pass
    // paints less than that.
    std::optional<std::pair<double, double>> sight;
};

// What a pass did.
struct ResponseTextPass {
    // How far the kept point moved down (see keepInPlace).
    double shift = 0;
    // The deadline came before everything asked for was laid out.
    bool unfinished = false;
};

class VelmoraResponseText {
public:
    using Clock = std::chrono::steady_clock;
    using Budget = ResponseTextBudget;
    using Pass = ResponseTextPass;

    VelmoraResponseText(const QString& text, double width, const QFont& font, const QColor& foregroundColor);
    ~VelmoraResponseText();
    VelmoraResponseText(const VelmoraResponseText&) = delete;
    VelmoraResponseText& operator=(const VelmoraResponseText&) = delete;

    // Replaces the text; only the lines from the first changed one on are
    // redone. Much new text is shown a slice at a time: catchUp() shows the next.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Part of the text is still to be shown: it counts an estimated height.
    bool isBehind() const { return shown_ < text_.size(); }
    void catchUp();
    // A new width: what was laid out is laid out again when it is next looked at.
    void setWidth(double width);
    double width() const { return width_; }
    // The sum of the lines' heights, estimated where they are not laid out;
    // an empty line counts one line of the font.
    double textHeight() const;
    // The height of one line of the font.
    double lineHeight() const { return lineHeight_; }
    // Every line is laid out at this width: the height is exact.
    bool isLaidOut() const { return undone_ == 0; }
    // Lays out the lines between `top` and `bottom` (text coordinates) and
    // those their wrapping needs.
    Pass layOut(double top, double bottom, const Budget& budget = {}) const;
    // Shows the whole text and lays all of it out.
    void layOutAll();

    // How many lines the last setText wrote again.
    int linesRedoneLastTime() const { return redone_; }
    // The top of the first line the last setText changed; the text above it
    // looks as it did. The text's height when nothing changed.
    double changedFrom() const { return changedFrom_; }
    // How many characters the last setText laid out again.
    int charactersRedoneLastTime() const { return redoneCharacters_; }
    // How many lines the last setText parsed.
    int linesParsedLastTime() const { return parsed_; }
    // The characters laid out so far, each as often as it was.
    qint64 charactersLaidOut() const { return laidOutCharacters_; }

    // The lines as shown: text and runs.
    const std::vector<MarkdownLine>& lines() const { return lines_; }
    QString toPlainText() const;
    // Positions run from 0 to length(): each line's characters, then one for its end.
    int length() const;
    // The text of each line as laid out, all of it laid out first.
    std::vector<QString> laidOutLines();

    // The link under `at` (text coordinates), empty when there is none.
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
    // lines within the painter's clip when it has one (laying out what they
    // need first, within the budget); a non-empty range [from, to) is drawn
    // selected. Without a clip everything is laid out and drawn.
    Pass paint(QPainter& painter, int from = 0, int to = 0, const QColor& selection = {}, const Budget& budget = {}) const;

private:
    struct Chunk;
    struct Part;
    // Shows the text again from its first `same` characters on.
    void show(qsizetype same);
    void estimatePending();
    // Shows lines from `line` on again; of `line` the layout before `column` stays.
    // New parts keep their glyphs when `watched` (drawn after each layout).
    void rebuildFrom(std::size_t line, int column, std::size_t shown, bool watched);
    // The parts a line is shown in: [from, to) of its text.
    std::vector<std::pair<int, int>> cuts(std::size_t line, int from) const;
    // Lays out the next chunk of a part; the characters it took.
    int layOutChunk(std::size_t part) const;
    // Forgets a part's lines from the one before the line `column` is on.
    void restart(Part& part, int column) const;
    void setHeight(std::size_t part, double height) const;
    // Lays out every line shown.
    void layOutShown() const;
    double estimate(const Part& part) const;
    double advance(QStringView text) const;
    void ensureTops() const;
    // The part holding `y`, text coordinates (the last one below the text).
    std::size_t partAt(double y) const;
    // The part, its chunk and the chunk's line holding `y`; laid out first.
    struct Hit {
        std::size_t part;
        int chunk = -1;
        int line = -1;
        double top = 0; // the chunk's top
    };
    std::optional<Hit> hit(QPointF at) const;
    // A position's line and the offset in its text.
    std::pair<std::size_t, int> lineOf(int position) const;
    void drawPart(QPainter& painter, std::size_t part, double top, const QRectF& clip, int from, int to, const QColor& selection) const;
    InlineMarkdownStyle style() const;

    QString text_;
    qsizetype shown_ = 0;           // the part of text_ the lines show
    qsizetype pendingBreaks_ = 0;   // the line breaks in the rest
    double pendingHeight_ = 0;      // the estimated height of the rest
    std::vector<MarkdownLine> lines_;
    std::vector<qsizetype> starts_;  // where each line starts in text_
    std::vector<int> positions_;     // where each line starts among positions; one more for the end
    std::vector<std::size_t> firstParts_; // by line; one more for the end
    mutable std::vector<Part> parts_;
    mutable std::vector<double> tops_; // by part; one more for the end
    mutable std::size_t topsFrom_ = 0; // tops_ hold from here on no longer
    mutable std::size_t undone_ = 0;   // parts not wholly laid out
    mutable qint64 laidOutCharacters_ = 0;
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
