#include "Velmora/ask/VelmoraResponseText.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include "Platform/Workspace.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {
namespace {

constexpr QStringView kCitation = u"citation:";

// A block that goes on with the line of the block before it.
constexpr int kContinued = 1;
constexpr int kLineStart = -1;
// A line's last piece wraps to fewer than twice this many lines: a growing
// paragraph lays out that much again, whatever its length.
constexpr int kPieceLines = 8;

// How much of two lines looks the same from their start.
int sharedLength(const MarkdownLine& a, const MarkdownLine& b) {
    int at = 0;
    for (std::size_t r = 0; r < a.runs.size() && r < b.runs.size(); ++r) {
        const MarkdownRun& x = a.runs[r];
        const MarkdownRun& y = b.runs[r];
        if (x.marks != y.marks || x.link != y.link || x.href != y.href) break;
        const int n = std::min(x.length, y.length);
        int same = 0;
        while (same < n && a.text[at + same] == b.text[at + same]) ++same;
        at += same;
        if (same < x.length || same < y.length) break;
    }
    return at;
}

} // namespace

VelmoraResponseText::VelmoraResponseText(const QString& text, double width, const QFont& font, const QColor& foregroundColor)
    : width_(width), font_(font), foregroundColor_(foregroundColor) {
    doc_.setUndoRedoEnabled(false);
    doc_.setDocumentMargin(0);
    doc_.setDefaultFont(font_);
    doc_.setTextWidth(width_);
    lineHeight_ = QFontMetricsF(font_).lineSpacing();
    QTextCursor cursor(&doc_);
    cursor.setBlockFormat(blockFormat(style()));
    cursor.setBlockCharFormat(baseFormat(style()));
    lines_.resize(1);
    lines_[0].freshStart = true;
    starts_ = {0};
    heights_ = {lineHeight_};
    firstBlocks_ = {0};
    setText(text);
    streaming_ = true;
}

InlineMarkdownStyle VelmoraResponseText::style() const { return {font_, foregroundColor_, style::color("links"), 0}; }

void VelmoraResponseText::setText(const QString& text) {
    const auto [changedOld, changedNew] = std::mismatch(text_.cbegin(), text_.cend(), text.cbegin(), text.cend());
    const qsizetype same = changedOld - text_.cbegin();
    if (same == text_.size() && same == text.size()) {
        redone_ = parsed_ = redoneCharacters_ = 0;
        changedFrom_ = textHeight();
        return;
    }
    text_ = text;
    // The line of the first change, and the last fresh start at or before it.
    std::size_t line = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), same) - starts_.begin()) - 1;
    while (line > 0 && !lines_[line].freshStart) --line;
    std::vector<MarkdownLine> fresh = parseInlineMarkdown(QStringView(text_).mid(starts_[line]));
    // A line that runs on without a place to break lays out in linear time.
    for (MarkdownLine& l : fresh) allowBreaksInLongStretches(l);
    parsed_ = static_cast<int>(fresh.size());
    starts_.resize(line + 1);
    for (qsizetype at = starts_[line]; (at = text_.indexOf(u'\n', at)) >= 0; ++at) starts_.push_back(at + 1);
    // Lines that look as they did stay as they are.
    std::size_t differs = line;
    while (differs < lines_.size() && differs - line < fresh.size() && lines_[differs].sameLook(fresh[differs - line])) ++differs;
    // Within the first line that differs, only what follows the part both share is written again.
    const int column = differs < lines_.size() && differs - line < fresh.size() ? sharedLength(lines_[differs], fresh[differs - line]) : 0;
    const std::size_t shown = lines_.size();
    lines_.resize(line + fresh.size());
    for (std::size_t l = line; l < lines_.size(); ++l) {
        if (l < differs) {
            lines_[l].freshStart = fresh[l - line].freshStart;
        } else {
            lines_[l] = std::move(fresh[l - line]);
        }
    }
    writeFrom(differs, column, shown);
    // Pieces may have been cut from the line before the first one written.
    numberFrom(std::min(differs > 0 ? differs - 1 : 0, lines_.size() - 1));
    measureFrom(differs);
    changedFrom_ = lineTop(differs, column);
    redone_ = static_cast<int>(lines_.size() - std::min(differs, lines_.size()));
}

bool VelmoraResponseText::continuesLine(const QTextBlock& block) { return block.userState() == kContinued; }

QTextBlock VelmoraResponseText::pieceAt(std::size_t line, int& column) const {
    QTextBlock block = doc_.findBlockByNumber(firstBlocks_[line]);
    for (QTextBlock next = block.next(); column > block.length() - 1 && continuesLine(next); next = next.next()) {
        column -= block.length() - 1;
        block = next;
    }
    return block;
}

void VelmoraResponseText::writeFrom(std::size_t line, int column, std::size_t shown) {
    if (line >= shown && line >= lines_.size()) return;
    const InlineMarkdownStyle look = style();
    QTextCursor cursor(&doc_);
    // One edit: the document lays out what changed once, not after each run.
    cursor.beginEditBlock();
    if (line < shown) {
        if (line < lines_.size()) {
            int inPiece = column;
            const QTextBlock piece = pieceAt(line, inPiece);
            // A change on a piece's first line may move the wrap that ended
            // the piece before: the two are laid out together again.
            const QTextLayout* lines = piece.layout();
            const bool onFirstLine = !lines || lines->lineCount() == 0 || inPiece <= lines->lineAt(0).textLength();
            const bool join = continuesLine(piece) && onFirstLine;
            cursor.setPosition(piece.position() + inPiece);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            if (join) {
                const int state = piece.previous().userState();
                QTextCursor separator(&doc_);
                separator.setPosition(piece.position() - 1);
                separator.setPosition(piece.position(), QTextCursor::KeepAnchor);
                separator.removeSelectedText();
                cursor.block().setUserState(state);
            }
        } else {
            const QTextBlock last = doc_.findBlockByNumber(firstBlocks_[lines_.size()] - 1);
            cursor.setPosition(last.position() + last.length() - 1);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    const int firstWritten = cursor.block().blockNumber();
    for (std::size_t l = line; l < lines_.size(); ++l) {
        const bool within = l == line && l < shown;
        if (!within) {
            cursor.insertBlock(blockFormat(look), baseFormat(look));
            cursor.block().setUserState(kLineStart);
        }
        insertMarkdownLine(cursor, lines_[l], look, within ? column : 0);
    }
    // A streamed line is drawn right after each layout: it keeps its shaped
    // glyphs instead of shaping them again for every paint.
    if (streaming_) {
        for (QTextBlock b = doc_.findBlockByNumber(firstWritten); b.isValid(); b = b.next()) b.layout()->setCacheEnabled(true);
    }
    cursor.endEditBlock();
    redoneCharacters_ = doc_.characterCount() - doc_.findBlockByNumber(firstWritten).position();
    splitFrom(firstWritten);
}

void VelmoraResponseText::splitFrom(int first) {
    auto* layout = doc_.documentLayout();
    // Everything laid out first: the layout left half done by a block's
    // rectangle would leave the blocks after a cut unlaid.
    layout->documentSize();
    std::vector<int> cuts; // document positions where a piece starts
    for (QTextBlock block = doc_.findBlockByNumber(first); block.isValid(); block = block.next()) {
        if (block.length() < 2 * kPieceLines) continue;
        layout->blockBoundingRect(block); // laid out now, if not yet
        const QTextLayout* lines = block.layout();
        for (int i = kPieceLines; i + kPieceLines <= lines->lineCount(); i += kPieceLines) {
            cuts.push_back(block.position() + lines->lineAt(i).textStart());
        }
    }
    if (cuts.empty()) return;
    hasPieces_ = true;
    const InlineMarkdownStyle look = style();
    QTextCursor cursor(&doc_);
    cursor.beginEditBlock();
    // From the end, so that the positions before stay where they were.
    for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
        cursor.setPosition(*cut);
        const int state = cursor.block().userState();
        cursor.insertBlock(blockFormat(look), baseFormat(look));
        cursor.block().previous().setUserState(state);
        cursor.block().setUserState(kContinued);
        if (streaming_) cursor.block().layout()->setCacheEnabled(true);
    }
    cursor.endEditBlock();
    layout->documentSize();
}

void VelmoraResponseText::numberFrom(std::size_t line) {
    firstBlocks_.resize(lines_.size() + 1);
    QTextBlock block = doc_.findBlockByNumber(firstBlocks_[line]);
    for (std::size_t l = line; l < lines_.size() && block.isValid(); ++l) {
        firstBlocks_[l] = block.blockNumber();
        block = block.next();
        while (continuesLine(block)) block = block.next();
    }
    // One past the last line: where another would start.
    firstBlocks_[lines_.size()] = doc_.blockCount();
}

void VelmoraResponseText::measureFrom(std::size_t line) {
    heights_.resize(lines_.size());
    auto* layout = doc_.documentLayout();
    for (std::size_t l = line; l < lines_.size(); ++l) {
        if (lines_[l].text.isEmpty()) {
            heights_[l] = lineHeight_;
            continue;
        }
        double height = 0;
        for (int b = firstBlocks_[l]; b < firstBlocks_[l + 1]; ++b) height += layout->blockBoundingRect(doc_.findBlockByNumber(b)).height();
        heights_[l] = height;
    }
}

double VelmoraResponseText::lineTop(std::size_t line, int column) const {
    const QTextBlock block = line < lines_.size() ? pieceAt(line, column) : doc_.findBlockByNumber(firstBlocks_[lines_.size() - 1]);
    if (!block.isValid()) return 0;
    double top = doc_.documentLayout()->blockBoundingRect(block).top();
    if (line < lines_.size() && block.layout()) {
        const QTextLine at = block.layout()->lineForTextPosition(std::min(column, block.length() - 1));
        if (at.isValid()) top += at.y();
    }
    return top;
}

void VelmoraResponseText::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    doc_.setTextWidth(width_);
    // Pieces end where the old width wrapped: the lines are written again whole.
    if (hasPieces_) {
        hasPieces_ = false;
        QTextCursor cursor(&doc_);
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.block().setUserState(kLineStart);
        writeFrom(0, 0, lines_.size());
        numberFrom(0);
    }
    measureFrom(0);
}

double VelmoraResponseText::textHeight() const { return std::accumulate(heights_.begin(), heights_.end(), 0.0); }

QString VelmoraResponseText::linkAt(QPointF at) const { return doc_.documentLayout()->anchorAt(at); }

int VelmoraResponseText::positionAt(QPointF at) const {
    const int position = doc_.documentLayout()->hitTest(at, Qt::FuzzyHit);
    return position < 0 ? 0 : position;
}

std::optional<QPointF> VelmoraResponseText::linkCenter(const QString& href) const {
    for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isAnchor() || !f.charFormat().anchorHref().contains(href)) continue;
            const QTextLayout* layout = block.layout();
            const int inBlock = f.position() + f.length() / 2 - block.position();
            const QTextLine line = layout->lineForTextPosition(inBlock);
            if (!line.isValid()) continue;
            const QPointF origin = doc_.documentLayout()->blockBoundingRect(block).topLeft();
            return origin + QPointF(line.cursorToX(inBlock), line.y() + line.height() / 2);
        }
    }
    return std::nullopt;
}

std::optional<QRectF> VelmoraResponseText::lineRectAt(QPointF at) const {
    const int position = doc_.documentLayout()->hitTest(at, Qt::FuzzyHit);
    if (position < 0) return std::nullopt;
    const QTextBlock block = doc_.findBlock(position);
    if (!block.isValid() || !block.layout()) return std::nullopt;
    // By height: a position where a line wraps belongs to both lines.
    const QTextLayout& layout = *block.layout();
    if (layout.lineCount() == 0) return std::nullopt;
    const double top = doc_.documentLayout()->blockBoundingRect(block).top();
    QTextLine line = layout.lineAt(0);
    for (int i = 1; i < layout.lineCount() && top + layout.lineAt(i).y() <= at.y(); ++i) line = layout.lineAt(i);
    return QRectF(0, top + line.y(), width_, line.height());
}

QString VelmoraResponseText::textBetween(int from, int to) const {
    const int start = std::max(0, std::min(from, to));
    const int end = std::min(std::max(from, to), doc_.characterCount() - 1);
    QString text;
    QTextCursor cursor(const_cast<QTextDocument*>(&doc_));
    for (QTextBlock block = doc_.findBlock(start); block.isValid() && block.position() <= end; block = block.next()) {
        // Only the ends of lines are line breaks; the ends of pieces are not.
        if (block.position() > start && !continuesLine(block)) text += u'\n';
        const int first = std::max(start, block.position());
        const int last = std::min(end, block.position() + block.length() - 1);
        if (last <= first) continue;
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        text += cursor.selection().toPlainText();
    }
    return withoutInsertedBreaks(text);
}

void VelmoraResponseText::paint(QPainter& painter, int from, int to, const QColor& selection) const {
    auto* layout = doc_.documentLayout();
    const int start = std::min(from, to), end = std::max(from, to);
    QTextCharFormat selected;
    selected.setBackground(selection);
    if (!painter.hasClipping()) {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, foregroundColor_);
        if (start != end) {
            QTextCursor cursor(const_cast<QTextDocument*>(&doc_));
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            context.selections.append({cursor, selected});
        }
        layout->draw(&painter, context);
        return;
    }
    // Only the lines in sight, the first of them found by halves: the
    // document's own drawing walks every line above them too.
    const QRectF clip = painter.clipBoundingRect();
    int low = 0, high = doc_.blockCount() - 1;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (layout->blockBoundingRect(doc_.findBlockByNumber(middle)).bottom() < clip.top()) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    painter.save();
    painter.setPen(foregroundColor_);
    for (QTextBlock block = doc_.findBlockByNumber(low); block.isValid(); block = block.next()) {
        const QRectF at = layout->blockBoundingRect(block);
        if (at.top() > clip.bottom()) break;
        QList<QTextLayout::FormatRange> selections;
        const int first = std::max(start, block.position());
        const int last = std::min(end, block.position() + block.length());
        if (first < last) selections.append({first - block.position(), last - first, selected});
        // A block's layout stands where the document placed it.
        block.layout()->draw(&painter, QPointF(), selections, clip);
    }
    painter.restore();
}

void answerLinkClicked(const QUrl& link, const CitationPress& onCitationPress) {
    const QString text = QUrl::fromPercentEncoding(link.toEncoded());
    if (text.contains(kCitation)) {
        const QString id = text.split(kCitation.toString()).last();
        if (id.isEmpty()) return;
        VelmoraNotifications::post(VelmoraNotifications::markdownSourceClicked);
        if (onCitationPress) onCitationPress(id);
        return;
    }
    const QUrl target(text, QUrl::StrictMode);
    if (!target.isValid() || target.isEmpty()) return;
    const QString scheme = target.scheme().toLower();
    // Answers echo what was captured: only web links leave the application.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        Log::error("refusedAnswerLink", [&] { return "refused a link of scheme \"" + scheme.toStdString() + "\" in an answer"; });
        return;
    }
    platform::Workspace::shared()->openURLWithDefaultApplication(target.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace velmora::app
