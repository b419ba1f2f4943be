#include "Velmora/ui/controls/VmTextView.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QTextDocumentFragment>
#include <QScrollBar>
#include <QTextBlock>

#include "Platform/Workspace.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

// The application's own deep links.
constexpr const char* kOwnScheme = "velmora";
// Lines remembered with their height; beyond this the memo starts afresh.
constexpr std::size_t kMaxMemoLines = 4096;


} // namespace

VmTextView::VmTextView(const QString& text, double width, const QFont& font, const QColor& foregroundColor,
                       std::optional<double> lineSpacing, std::function<void(const QUrl&)> onLinkClick, QWidget* parent)
    : QTextBrowser(parent), text_(text), width_(width), font_(font), foregroundColor_(foregroundColor),
      lineSpacing_(lineSpacing), onLinkClick_(std::move(onLinkClick)) {
    setUpMarkdownBrowser(*this, width_, foregroundColor_);
    setFixedHeight(0);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { linkClicked(url); });
    render();
}

void VmTextView::setText(const QString& text) {
    text_ = text;
    render();
    if (shown_) grow(measureHeight(text_));
}

void VmTextView::render() {
    InlineMarkdownStyle style{font_, foregroundColor_, style::color("links"), lineSpacing_.value_or(0)};
    // A line without a place to break lays out in linear time.
    renderInlineMarkdown(*document(), text_, style, true);
    document()->setTextWidth(width_);
    setAccessibleName(withoutInsertedBreaks(document()->toPlainText()));
}

double VmTextView::measureHeight(const QString& text) const {
    const InlineMarkdownStyle style{font_, {}, {}, lineSpacing_.value_or(0)};
    if (lineHeights_.size() > kMaxMemoLines) lineHeights_.clear();
    // Lines not measured before are laid out together, each parsed on its
    // own and standing in a block of its own, so one layout pass serves them all.
    QTextDocument measuring;
    measuring.setDocumentMargin(0);
    QTextCursor cursor(&measuring);
    cursor.setBlockFormat(blockFormat(style));
    cursor.setBlockCharFormat(baseFormat(style));
    const QStringList pieces = text.split(u'\n');
    std::vector<QString> fresh;
    bool first = true;
    auto add = [&](const QString& piece) {
        if (!first) cursor.insertBlock(blockFormat(style), baseFormat(style));
        first = false;
        appendInlineMarkdown(cursor, piece.isEmpty() ? QStringLiteral(" ") : piece, style, true);
        fresh.push_back(piece);
    };
    for (const QString& piece : pieces) {
        if (!lineHeights_.contains(piece)) add(piece);
    }
    if (!lineHeights_.contains(QString())) add(QString()); // an empty line: one line of a single space
    if (!fresh.empty()) {
        measuring.setTextWidth(width_);
        auto* layout = measuring.documentLayout();
        // A block takes up to where the next one starts: its bounding rectangle
        // leaves out the spacing under its last line, which the view still draws.
        const double end = layout->documentSize().height();
        QTextBlock block = measuring.begin();
        for (const QString& piece : fresh) {
            const QTextBlock next = block.next();
            const double top = layout->blockBoundingRect(block).top();
            const double bottom = next.isValid() ? layout->blockBoundingRect(next).top() : end;
            lineHeights_.emplace(piece, bottom - top);
            block = next;
        }
    }
    double total = 0;
    for (const QString& piece : pieces) total += lineHeights_.at(piece);
    return total;
}

void VmTextView::grow(double height) {
    if (height <= height_) return;
    height_ = height;
    setFixedHeight(static_cast<int>(std::ceil(height_)));
}

void VmTextView::showEvent(QShowEvent* event) {
    QTextBrowser::showEvent(event);
    if (shown_) return;
    shown_ = true;
    height_ = measureHeight(text_);
    setFixedHeight(static_cast<int>(std::ceil(height_)));
}

QMimeData* VmTextView::createMimeDataFromSelection() const {
    // A copy holds the text as written, without the marks that let long stretches break.
    auto* data = new QMimeData;
    data->setText(withoutInsertedBreaks(textCursor().selection().toPlainText()));
    return data;
}

bool VmTextView::mayOpen(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String(kOwnScheme);
}

void VmTextView::linkClicked(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return;
    if (onLinkClick_) onLinkClick_(url);
    // Text from the backend may echo captured pages: no file or foreign-app links.
    if (mayOpen(url)) platform::Workspace::shared()->openURLWithDefaultApplication(url.toString().toStdString());
}

} // namespace velmora::app
