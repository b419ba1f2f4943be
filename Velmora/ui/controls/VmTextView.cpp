#include "Velmora/ui/controls/VmTextView.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>

#include "Platform/Workspace.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

// The application's own deep links.
constexpr const char* kOwnScheme = "velmora";

double laidOutHeight(QTextDocument& document, double width) {
    document.setDocumentMargin(0);
    document.setTextWidth(width);
    return document.documentLayout()->documentSize().height();
}

} // namespace

VmTextView::VmTextView(const QString& text, double width, const QFont& font, const QColor& foregroundColor,
                       std::optional<double> lineSpacing, std::function<void(const QUrl&)> onLinkClick, QWidget* parent)
    : QTextBrowser(parent), text_(text), width_(width), font_(font), foregroundColor_(foregroundColor),
      lineSpacing_(lineSpacing), onLinkClick_(std::move(onLinkClick)) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse |
                            Qt::LinksAccessibleByKeyboard);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, style::color("plum-50"));
    palette.setColor(QPalette::HighlightedText, foregroundColor_);
    palette.setColor(QPalette::Text, foregroundColor_);
    setPalette(palette);
    document()->setDocumentMargin(0);
    setFixedWidth(static_cast<int>(std::lround(width_)));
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
    renderInlineMarkdown(*document(), text_, style);
    document()->setTextWidth(width_);
    setAccessibleName(document()->toPlainText());
}

double VmTextView::measureHeight(const QString& text) const {
    InlineMarkdownStyle style{font_, {}, {}, lineSpacing_.value_or(0)};
    QTextDocument measuring;
    renderInlineMarkdown(measuring, QStringLiteral(" "), style);
    const double emptyLine = laidOutHeight(measuring, width_);
    double total = 0;
    for (const QString& piece : text.split(u'\n')) {
        if (piece.isEmpty()) {
            total += emptyLine;
            continue;
        }
        renderInlineMarkdown(measuring, piece, style);
        total += laidOutHeight(measuring, width_);
    }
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
