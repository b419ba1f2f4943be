#include "Velmora/ask/VelmoraResponseTextView.h"

#include <cmath>
#include <numeric>

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QTextBlock>

#include "Platform/Workspace.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {
namespace {

constexpr QStringView kCitation = u"citation:";

} // namespace

VelmoraResponseTextView::VelmoraResponseTextView(const QString& text, double width, const QFont& font, const QColor& foregroundColor,
                                                 CitationPress onCitationPress, QWidget* parent)
    : QTextBrowser(parent), width_(width), font_(font), foregroundColor_(foregroundColor), onCitationPress_(std::move(onCitationPress)) {
    setObjectName(QStringLiteral("answerText"));
    setUpMarkdownBrowser(*this, width_, foregroundColor_);
    document()->setUndoRedoEnabled(false);
    document()->setTextWidth(width_);
    lineHeight_ = QFontMetricsF(font_).lineSpacing();
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { linkClicked(url, lastRelease_); });
    lines_ = QStringList{QString()};
    heights_ = {0};
    layOutFrom(0);
    setText(text);
}

void VelmoraResponseTextView::setText(const QString& text) {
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

void VelmoraResponseTextView::layOutFrom(int line) {
    const InlineMarkdownStyle style{font_, foregroundColor_, style::color("links"), 0};
    QTextDocument& doc = *document();
    QTextCursor cursor(&doc);
    // Drop the blocks from `line` on, keeping the ones before untouched.
    if (line == 0) {
        doc.clear();
        cursor = QTextCursor(&doc);
        cursor.setBlockFormat(blockFormat(style));
        cursor.setBlockCharFormat(baseFormat(style));
    } else {
        const QTextBlock keep = doc.findBlockByNumber(line - 1);
        cursor.setPosition(keep.position() + keep.length() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (int i = line; i < lines_.size(); ++i) {
        if (i > 0) cursor.insertBlock(blockFormat(style), baseFormat(style));
        appendInlineMarkdown(cursor, lines_[i], style);
    }
    heights_.resize(static_cast<std::size_t>(lines_.size()));
    auto* layout = doc.documentLayout();
    QTextBlock block = doc.findBlockByNumber(line);
    for (int i = line; i < lines_.size() && block.isValid(); ++i, block = block.next()) {
        heights_[static_cast<std::size_t>(i)] = lines_[i].isEmpty() ? lineHeight_ : layout->blockBoundingRect(block).height();
    }
    redone_ = static_cast<int>(lines_.size()) - line;
    const int height = static_cast<int>(std::ceil(textHeight()));
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

double VelmoraResponseTextView::textHeight() const { return std::accumulate(heights_.begin(), heights_.end(), 0.0); }

void VelmoraResponseTextView::mouseReleaseEvent(QMouseEvent* event) {
    lastRelease_ = viewport()->mapTo(this, event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
}

void VelmoraResponseTextView::linkClicked(const QUrl& link, QPointF at) {
    const QPointF unit(width() > 0 ? at.x() / width() : 0, height() > 0 ? at.y() / height() : 0);
    const QString text = QUrl::fromPercentEncoding(link.toEncoded());
    if (text.contains(kCitation)) {
        const QString id = text.split(kCitation.toString()).last();
        if (id.isEmpty()) return;
        VelmoraNotifications::post(VelmoraNotifications::markdownSourceClicked);
        if (onCitationPress_) onCitationPress_(id, unit);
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
