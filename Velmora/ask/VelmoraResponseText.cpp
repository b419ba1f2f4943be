#include "Velmora/ask/VelmoraResponseText.h"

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

} // namespace

VelmoraResponseText::VelmoraResponseText(const QString& text, double width, const QFont& font, const QColor& foregroundColor)
    : width_(width), font_(font), foregroundColor_(foregroundColor) {
    doc_.setUndoRedoEnabled(false);
    doc_.setDocumentMargin(0);
    doc_.setDefaultFont(font_);
    doc_.setTextWidth(width_);
    lineHeight_ = QFontMetricsF(font_).lineSpacing();
    lines_ = QStringList{QString()};
    heights_ = {0};
    layOutFrom(0);
    setText(text);
}

void VelmoraResponseText::setText(const QString& text) {
    text_ = text;
    QStringList next = text.split(u'\n');
    int first = 0;
    const int common = static_cast<int>(std::min(next.size(), lines_.size()));
    while (first < common && next[first] == lines_[first]) ++first;
    if (first == next.size() && next.size() == lines_.size()) {
        redone_ = 0;
        return;
    }
    lines_ = std::move(next);
    layOutFrom(first);
}

void VelmoraResponseText::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    doc_.setTextWidth(width_);
    auto* layout = doc_.documentLayout();
    QTextBlock block = doc_.begin();
    for (int i = 0; i < lines_.size() && block.isValid(); ++i, block = block.next()) {
        heights_[static_cast<std::size_t>(i)] = lines_[i].isEmpty() ? lineHeight_ : layout->blockBoundingRect(block).height();
    }
}

void VelmoraResponseText::layOutFrom(int line) {
    const InlineMarkdownStyle style{font_, foregroundColor_, style::color("links"), 0};
    QTextCursor cursor(&doc_);
    // Drop the blocks from `line` on, keeping the ones before untouched.
    if (line == 0) {
        doc_.clear();
        cursor = QTextCursor(&doc_);
        cursor.setBlockFormat(blockFormat(style));
        cursor.setBlockCharFormat(baseFormat(style));
    } else {
        const QTextBlock keep = doc_.findBlockByNumber(line - 1);
        cursor.setPosition(keep.position() + keep.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (int i = line; i < lines_.size(); ++i) {
        if (i > 0) cursor.insertBlock(blockFormat(style), baseFormat(style));
        appendInlineMarkdown(cursor, lines_[i], style);
    }
    heights_.resize(static_cast<std::size_t>(lines_.size()));
    auto* layout = doc_.documentLayout();
    QTextBlock block = doc_.findBlockByNumber(line);
    for (int i = line; i < lines_.size() && block.isValid(); ++i, block = block.next()) {
        heights_[static_cast<std::size_t>(i)] = lines_[i].isEmpty() ? lineHeight_ : layout->blockBoundingRect(block).height();
    }
    redone_ = static_cast<int>(lines_.size()) - line;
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

QString VelmoraResponseText::textBetween(int from, int to) const {
    QTextCursor cursor(const_cast<QTextDocument*>(&doc_));
    cursor.setPosition(std::min(from, to));
    cursor.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

void VelmoraResponseText::paint(QPainter& painter, int from, int to, const QColor& selection) const {
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, foregroundColor_);
    if (from != to) {
        QTextCursor cursor(const_cast<QTextDocument*>(&doc_));
        cursor.setPosition(std::min(from, to));
        cursor.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setBackground(selection);
        context.selections.append({cursor, format});
    }
    doc_.documentLayout()->draw(&painter, context);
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
