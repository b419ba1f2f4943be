#include "Velmora/developer/DeveloperLists.h"

#include <cmath>
#include <unordered_map>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include "Platform/Pasteboard.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/system/KeyEvents.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app::developer {

namespace {

QPixmap fitted(const QImage& image, int size, qreal ratio) {
    const int pixels = std::max(1, int(std::lround(size * ratio)));
    QPixmap pixmap = QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QString iconKey(const std::string& bundleIdentifier, int size, qreal ratio) {
    return QString::fromStdString(bundleIdentifier) + QLatin1Char('@') + QString::number(size) + QLatin1Char('x') +
           QString::number(ratio);
}

// ICU's date pattern in QLocale's letters: fractions of a second ("SSS") are
// "zzz", the day period ("a") is "AP"; quoted literals are kept.
QString qtPattern(std::string_view icu) {
    QString out;
    bool quoted = false;
    for (std::size_t i = 0; i < icu.size(); ++i) {
        const char c = icu[i];
        if (c == '\'') {
            quoted = !quoted;
            out += QLatin1Char('\'');
        } else if (quoted) {
            out += QLatin1Char(c);
        } else if (c == 'S') {
            out += QLatin1Char('z');
        } else if (c == 'a') {
            out += QStringLiteral("AP");
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

QString unescapeMarkup(QString text) {
    if (!text.contains(QLatin1Char('&'))) return text;
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

std::unique_ptr<QTextLayout> lay(QString text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                                 double width, double& height) {
    // Line breaks stay line breaks inside the one paragraph of a layout.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    height = std::ceil(y);
    return layout;
}

} // namespace

RowList::RowList(QWidget* parent) : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    style::setBackgroundColor(*viewport(), Qt::white);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && onRowPicked) onRowPicked(index.row());
    });
}

void RowList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before && onRowPicked) onRowPicked(after.row());
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int width = rowWidth();
    if (width != measuredWidth_) {
        heights_.clear();
        measuredWidth_ = width;
    }
    const auto k = key(index);
    if (k) {
        if (auto it = heights_.find(*k); it != heights_.end()) return {width, it->second};
    }
    const int height = measure(index, width);
    if (k) {
        // Bounded: keys of rows long gone are let go all at once.
        if (heights_.size() > 4096) heights_.clear();
        heights_.emplace(*k, height);
    }
    return {width, height};
}

int RowDelegate::rowWidth() const { return std::max(1, list_.viewport()->width()); }

void RowDelegate::paintFocus(QPainter& painter, const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_HasFocus)) return;
    painter.save();
    painter.setPen(QPen(style::color("links"), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter.restore();
}

namespace {

// Rows laid out per pass of the event loop.
constexpr int textRowsBatch = 100;

class TextRowDelegate : public RowDelegate {
public:
    TextRowDelegate(RowList& list, const RecordList<QString>& rows, QFont font, QColor color)
        : RowDelegate(list), rows_(rows), font_(std::move(font)), color_(std::move(color)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        double height = 0;
        const auto layout = layoutText(rows_.shown(index.row()), font_, option.rect.width(), height);
        painter->save();
        painter->setPen(color_);
        layout->draw(painter, option.rect.topLeft(), {}, option.rect);
        paintFocus(*painter, option);
        painter->restore();
    }

protected:
    int measure(const QModelIndex& index, int width) const override {
        double height = 0;
        layoutText(rows_.shown(index.row()), font_, width, height);
        return std::max(1, int(height));
    }
    std::optional<std::int64_t> key(const QModelIndex& index) const override { return index.row(); }

private:
    const RecordList<QString>& rows_;
    QFont font_;
    QColor color_;
};

} // namespace

TextRows::TextRows(std::vector<QString> rows, QFont font, QColor color, QWidget* parent)
    : RowList(parent), rows_([](const QString& row) { return row; }, RecordList<QString>::Pace::atOnce) {
    rows_.assign(std::move(rows));
    setLayoutMode(QListView::Batched);
    setBatchSize(textRowsBatch);
    setItemDelegate(new TextRowDelegate(*this, rows_, std::move(font), std::move(color)));
    setModel(&rows_);
}

QString TextRows::joined() const {
    qsizetype length = 0;
    for (const auto& row : rows_.rows()) length += row.size();
    QString whole;
    whole.reserve(length);
    for (const auto& row : rows_.rows()) whole += row;
    return whole;
}

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, const char* objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    style::setTextColor(*label, color);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QScrollArea* detailArea(const char* objectName) {
    auto* detail = new QScrollArea;
    detail->setObjectName(objectName);
    detail->setFrameShape(QFrame::NoFrame);
    detail->setWidgetResizable(true);
    detail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail->viewport()->setAutoFillBackground(false);
    return detail;
}

void placeListAndDetail(QWidget& view, QWidget* list, QScrollArea* detail, int trailingPadding) {
    auto* columns = new SplitColumns(list, detail, 0.65, 0.3, style::defaultSpacing, trailingPadding, &view);
    auto* root = new QVBoxLayout(&view);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(columns);
}

QColor selectionColor() { return style::hex("#D3D3D3"); }

void paintHighlight(QPainter& painter, const QRect& rect) { painter.fillRect(rect, selectionColor()); }

void paintDivider(QPainter& painter, const QRect& rect) {
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Qt::black);
}

void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
               Qt::Alignment alignment) {
    if (rect.width() <= 0) return;
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(rect, int(alignment | Qt::TextSingleLine), metrics.elidedText(shown, Qt::ElideRight, rect.width()));
}

std::unique_ptr<QTextLayout> layoutText(const StyledText& text, const QFont& font, double width, double& height) {
    QString joined;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : text) {
        if (run.bold || run.underline) {
            QTextLayout::FormatRange range;
            range.start = int(joined.size());
            range.length = int(run.text.size());
            if (run.bold) range.format.setFontWeight(QFont::Bold);
            range.format.setFontUnderline(run.underline);
            formats.push_back(range);
        }
        joined += run.text;
    }
    return lay(joined, font, formats, width, height);
}

std::unique_ptr<QTextLayout> layoutText(const QString& text, const QFont& font, double width, double& height) {
    return lay(text, font, {}, width, height);
}

StyledText sentenceRuns(const std::string& description) {
    StyledText runs = RichTextView::formattedText(QString::fromStdString(description));
    for (auto& run : runs) run.text = unescapeMarkup(std::move(run.text));
    return runs;
}

QString plainText(const StyledText& text) {
    QString out;
    for (const auto& run : text) out += run.text;
    return out;
}

std::optional<QPixmap> installedIcon(const std::string& bundleIdentifier, int size, qreal ratio) {
    static std::unordered_map<QString, QPixmap> found;
    const QString key = iconKey(bundleIdentifier, size, ratio);
    if (auto it = found.find(key); it != found.end()) return it->second;
    const auto icon = NSImage::getIconFor(bundleIdentifier);
    if (!icon || icon->isNull()) return std::nullopt;
    return found.emplace(key, fitted(icon->bitmap(), size, ratio)).first->second;
}

QPixmap iconOrDefault(const std::string& bundleIdentifier, int size, qreal ratio) {
    if (auto icon = installedIcon(bundleIdentifier, size, ratio)) return *icon;
    static std::unordered_map<QString, QPixmap> defaults;
    const QString key = iconKey({}, size, ratio);
    if (auto it = defaults.find(key); it != defaults.end()) return it->second;
    const NSImage& fallback = NSImage::defaultAppIcon();
    QPixmap pixmap = fallback.isNull() ? QPixmap() : fitted(fallback.bitmap(), size, ratio);
    return defaults.emplace(key, pixmap).first->second;
}

TimeFormatter::TimeFormatter() : locale_(QLocale::system()), pattern_(qtPattern(developerTimeFormat)) {}

QString TimeFormatter::string(const QDateTime& date) const { return locale_.toString(date.toLocalTime(), pattern_); }

QByteArray rtfDocument(const QString& text) {
    QByteArray body;
    body.reserve(text.size() + 64);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            body += '\\';
            body += char(unit);
        } else if (unit == u'\n') {
            body += "\\par\n";
        } else if (unit == u'\t') {
            body += "\\tab ";
        } else if (unit < 0x20) {
            continue;
        } else if (unit < 0x80) {
            body += char(unit);
        } else {
            // Signed 16-bit, as RTF readers expect; "?" for readers without Unicode.
            body += "\\u" + QByteArray::number(int(static_cast<std::int16_t>(unit))) + '?';
        }
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 " + body + "}";
}

void copyAsRTF(const QString& text) {
    auto pasteboard = platform::Pasteboard::general();
    pasteboard->declareTypes({platform::kPasteboardTypeRTF});
    pasteboard->setData(rtfDocument(text), platform::kPasteboardTypeRTF);
}

void copyAsString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    NSPasteboard::copy(*platform::Pasteboard::general(), std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

SplitColumns::SplitColumns(QWidget* left, QWidget* right, double leftShare, double rightShare, int spacing,
                           int trailingPadding, QWidget* parent)
    : QWidget(parent), left_(left), right_(right), leftShare_(leftShare), rightShare_(rightShare), spacing_(spacing),
      trailingPadding_(trailingPadding) {
    left_->setParent(this);
    right_->setParent(this);
    right_->installEventFilter(this);
}

QSize SplitColumns::sizeHint() const { return {860, 640}; }

void SplitColumns::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool SplitColumns::eventFilter(QObject* watched, QEvent* event) {
    if (watched == right_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) place();
    return QWidget::eventFilter(watched, event);
}

void SplitColumns::place() {
    const int w = width() - 2 * margin;
    if (right_->isHidden()) {
        left_->setGeometry(margin, 0, std::max(0, w), height());
        return;
    }
    const int leftWidth = int(std::floor(w * leftShare_));
    const int rightWidth = std::max(0, int(std::floor(w * rightShare_)) - trailingPadding_);
    left_->setGeometry(margin, 0, leftWidth, height());
    right_->setGeometry(margin + leftWidth + spacing_, 0, rightWidth, height());
}

} // namespace velmora::app::developer
