#include "Velmora/memory/MemoryResultsView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/app/Navigator.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/speakers/SpeakerAvatar.h"
#include "Velmora/memory/MemoryPlaceholders.h"
#include "Velmora/memory/MemoryText.h"
#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/controls/VelmoraAsyncImage.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/RoundedCorners.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KnownAppIds.h"
#include "VelmoraKit/ui/ImageHelpers.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {

namespace memory_results_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr double kCardRadius = 16;
constexpr double kGridTileRadius = 8;
constexpr double kListTileRadius = 6;
constexpr QSizeF kTileSize(280, 184);
constexpr int kTextPadding = 16;
constexpr int kRowPadding = 24;
constexpr int kBubble = 32;
constexpr int kRingRoom = 4;
constexpr int kBubbleIcon = 16;
constexpr int kSpeakerTile = 48;
constexpr int kTrailingInset = 10;

QFont textFont(double size) { return style::font("MatterSQTrial-Regular", size); }

// Pictures drawn by the cells at a size that covers `size`, their aspect
// kept; made once per size and pixel ratio.
const QImage& asset(const char* name, QSize size, qreal ratio) {
    static QHash<QString, QImage> cache;
    const QString key = QStringLiteral("%1/%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(ratio);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QSize natural = style::image(name).size();
        const QSizeF covering = natural.isEmpty() ? QSizeF(size) : QSizeF(natural.scaled(size, Qt::KeepAspectRatioByExpanding));
        it = cache.insert(key, style::image(name, covering, ratio));
    }
    return *it;
}

QPainterPath tileShape(const QRectF& rect, double radius, double bottom) {
    return RoundedCorners{radius, radius, bottom, bottom}.path(QRectF(QPointF(), rect.size())).translated(rect.topLeft());
}

// The image scaled to cover `target`, centred.
void drawFilled(QPainter& p, const QRectF& target, const QImage& image) {
    if (image.isNull()) return;
    const QSizeF source = image.size();
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF from((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(), shown.height());
    p.drawImage(target, image, from);
}

void drawPlain(QPainter& p, const QRectF& area, const QString& text, const QFont& font, const QColor& color, Qt::Alignment align) {
    p.save();
    p.setFont(font);
    p.setPen(color);
    p.drawText(area, int(align) | Qt::TextSingleLine, QFontMetricsF(font).elidedText(text, Qt::ElideRight, area.width()));
    p.restore();
}

QString plainTitle(const std::string& title) { return RichTextView::plainText(QString::fromStdString(title)); }

QString age(const MemoryItem& item) { return QString::fromStdString(timestampString(item.createdAt).value_or("")); }

QImage iconOf(const MemoryItem& item) { return item.icon().bitmap(); }

} // namespace
} // namespace memory_results_view

namespace memorypaint {

void drawBubble(QPainter& p, QPointF topLeft, const QImage& icon) {
    const QRectF circle(topLeft, QSizeF(memory_results_view::kBubble, memory_results_view::kBubble));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 38));
    p.drawEllipse(circle.translated(0, 1.75));
    p.setBrush(Qt::white);
    p.drawEllipse(circle);
    if (!icon.isNull()) {
        const double inset = (memory_results_view::kBubble - memory_results_view::kBubbleIcon) / 2.0;
        QSizeF fitted = icon.size().scaled(QSize(memory_results_view::kBubbleIcon, memory_results_view::kBubbleIcon), Qt::KeepAspectRatio).toSizeF();
        const QRectF box(circle.left() + inset + (memory_results_view::kBubbleIcon - fitted.width()) / 2, circle.top() + inset + (memory_results_view::kBubbleIcon - fitted.height()) / 2,
                         fitted.width(), fitted.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, icon);
    }
    p.restore();
}

// Lays out the styled runs within `width`, at most `maxLines` lines, the last
// one ending in "…" when the text goes on. Returns the height used.
double drawStyledText(QPainter* p, const QRectF& area, const StyledText& text, const QFont& font, const QColor& color, int maxLines) {
    QString plain;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : text) {
        if (run.bold || run.underline) {
            QTextCharFormat f;
            if (run.bold) f.setFontWeight(QFont::Bold);
            f.setFontUnderline(run.underline);
            formats.append({static_cast<int>(plain.size()), static_cast<int>(run.text.size()), f});
        }
        plain += run.text;
    }
    plain.replace('\n', QChar::LineSeparator);
    QTextLayout layout(plain, font);
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(area.width());
        if (lines == maxLines) {
            cut = true;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
    }
    layout.endLayout();
    if (!p) return y;
    p->save();
    p->setPen(color);
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.lineAt(i);
        if (i == lines - 1 && cut) {
            // The last line shown ends in "…" with the rest of the text.
            p->setFont(font);
            p->drawText(QPointF(area.left(), area.top() + line.y() + line.ascent()),
                        QFontMetricsF(font).elidedText(plain.mid(line.textStart()), Qt::ElideRight, area.width()));
        } else {
            line.draw(p, area.topLeft());
        }
    }
    p->restore();
    return y;
}

} // namespace memorypaint

using memorypaint::drawBubble;
using memorypaint::drawStyledText;

// ---- model ----

MemoryResultsModel::MemoryResultsModel(std::shared_ptr<MemoryViewModel> viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(std::move(viewModel)), self_(std::make_shared<MemoryResultsModel*>(this)) {
    follow(viewModel_->results.value());
    subscription_ = viewModel_->results.sink(DispatchQueue::main(), [this](const MemoryViewModel::Results& r) { follow(r); });
}

int MemoryResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(items_.size()); }

QVariant MemoryResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& item = items_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return memory_results_view::plainTitle(item->title);
    return {};
}

StyledText MemoryResultsModel::title(const MemoryItem& item) const {
    return RichTextView::titleText(QString::fromStdString(item.title), !viewModel_->resultsQuery().trimmed().isEmpty());
}

std::shared_ptr<MemoryItem> MemoryResultsModel::item(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return items_[static_cast<std::size_t>(row)];
}

void MemoryResultsModel::follow(const MemoryViewModel::Results& next) {
    const bool appended = next.size() > items_.size() && std::equal(items_.begin(), items_.end(), next.begin());
    if (appended) {
        const int first = rowCount();
        beginInsertRows({}, first, static_cast<int>(next.size()) - 1);
        for (std::size_t i = items_.size(); i < next.size(); ++i) rows_[next[i].get()] = static_cast<int>(i);
        items_.insert(items_.end(), next.begin() + first, next.end());
        endInsertRows();
        return;
    }
    if (next == items_) return;
    beginResetModel();
    items_ = next;
    rows_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) rows_[items_[i].get()] = static_cast<int>(i);
    // A result that stays keeps its loaded meeting; the others let theirs go.
    std::erase_if(meetings_, [&](const auto& entry) { return !rows_.contains(entry.first); });
    endResetModel();
}

void MemoryResultsModel::rowChanged(const MemoryItem* item) {
    auto it = rows_.find(item);
    if (it == rows_.end()) return;
    const QModelIndex i = index(it->second);
    Q_EMIT dataChanged(i, i);
}

std::shared_ptr<MemoryMeetingItemViewModel> MemoryResultsModel::meetingModel(int row) {
    auto meetingItem = std::dynamic_pointer_cast<MemoryMeetingItem>(item(row));
    if (!meetingItem) return nullptr;
    auto& entry = meetings_[meetingItem.get()];
    if (!entry.model) {
        entry.model = MemoryMeetingItemViewModel::create(meetingItem);
        std::weak_ptr<MemoryResultsModel*> weak = self_;
        const MemoryItem* key = meetingItem.get();
        auto changed = [weak, key] {
            if (auto self = weak.lock()) (*self)->rowChanged(key);
        };
        entry.details = meetingItem->details.sink(DispatchQueue::main(), [changed](const auto&) { changed(); });
        entry.state = entry.model->loadingState.sink(DispatchQueue::main(), [changed](const auto&) { changed(); });
    }
    return entry.model;
}

std::optional<QImage> MemoryResultsModel::screenshot(const std::string& blobId, QSize pixelSize) {
    if (auto it = imageIndex_.find(blobId); it != imageIndex_.end()) {
        images_.splice(images_.end(), images_, it->second); // most recent last
        return it->second->second;
    }
    if (!downloading_.insert(blobId).second) return std::nullopt;
    std::weak_ptr<MemoryResultsModel*> weak = self_;
    ImageDownloadManager::shared().downloadImage(blobId, false, [weak, blobId, pixelSize](auto result) {
        // Kept at the tile's size, not the blob's: a full-screen picture shrinks to a few hundred kilobytes.
        QImage image;
        if (result) image = result->scaled(pixelSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        DispatchQueue::main().async([weak, blobId, image = std::move(image)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto& m = **self;
            m.downloading_.erase(blobId);
            if (image.isNull()) image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied); // failed: not asked for again
            m.imageBytes_ += static_cast<std::size_t>(image.sizeInBytes());
            m.images_.emplace_back(blobId, std::move(image));
            m.imageIndex_[blobId] = std::prev(m.images_.end());
            while (m.imageBytes_ > screenshotCapacityBytes && m.images_.size() > 1) {
                m.imageBytes_ -= static_cast<std::size_t>(m.images_.front().second.sizeInBytes());
                m.imageIndex_.erase(m.images_.front().first);
                m.images_.pop_front();
            }
            for (std::size_t i = 0; i < m.items_.size(); ++i) {
                if (m.items_[i]->screenshotBlobId == blobId) Q_EMIT m.dataChanged(m.index(int(i)), m.index(int(i)));
            }
        });
    });
    return std::nullopt;
}

// ---- delegate ----

MemoryResultDelegate::MemoryResultDelegate(MemoryResultsModel& model, bool gridView, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), gridView_(gridView) {}

QSize MemoryResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return gridView_ ? QSize(itemWidth_, gridPitch) : QSize(itemWidth_, gapAbove + rowHeight);
}

QRectF MemoryResultDelegate::cardRect(const QRect& r) const {
    if (gridView_) return QRectF(r.left() + (r.width() - cardWidth) / 2.0, r.top() + gapAbove, cardWidth, cardHeight);
    return QRectF(r.left(), r.top() + gapAbove, r.width(), rowHeight);
}

QRectF MemoryResultDelegate::tileRect(const QRect& r) const {
    const QRectF card = cardRect(r);
    if (gridView_) return QRectF(card.topLeft(), memory_results_view::kTileSize);
    return QRectF(card.right() - memory_results_view::kRowPadding - memory_results_view::kTileSize.width(), card.top() + memory_results_view::kRowPadding, memory_results_view::kTileSize.width(), memory_results_view::kTileSize.height());
}

void MemoryResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    auto item = model_.item(index.row());
    if (!item) return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = cardRect(option.rect);
    const QPainterPath frame = painting::roundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), memory_results_view::kCardRadius);
    p.fillPath(frame, style::color("neutral-25"));
    p.strokePath(frame, QPen(style::color("neutral-75"), 1));

    auto* meeting = dynamic_cast<MemoryMeetingItem*>(item.get());
    const QRectF tile = tileRect(option.rect);
    if (meeting) paintMeetingTile(p, tile, *meeting, index.row());
    else paintTile(p, tile, *item, index.row(), hoveredRow == index.row());

    const QFont title = memory_results_view::textFont(15);
    const QFont small = memory_results_view::textFont(13);
    const QColor headings = style::color("dark-headings");
    const QColor body = style::color("dark-body");
    const StyledText styled = model_.title(*item);
    const QImage icon = memory_results_view::iconOf(*item);
    const QString time = meeting ? QString::fromStdString(formatToLocalTimeString(item->createdAt)) : memory_results_view::age(*item);
    const auto duration = meeting ? meeting->durationText() : std::nullopt;

    if (gridView_) {
        const double rowTop = card.bottom() - memory_results_view::kTextPadding - memory_results_view::kBubble;
        const double titleHeight = QFontMetricsF(title).height();
        drawStyledText(&p, QRectF(card.left() + memory_results_view::kTextPadding, rowTop - 8 - titleHeight, card.width() - 2 * memory_results_view::kTextPadding, titleHeight),
                       styled, title, headings, 1);
        drawBubble(p, QPointF(card.left() + memory_results_view::kTextPadding, rowTop), icon);
        const double textLeft = card.left() + memory_results_view::kTextPadding + memory_results_view::kBubble + 8;
        const QRectF line(textLeft, rowTop, card.right() - memory_results_view::kTextPadding - textLeft, memory_results_view::kBubble);
        double durationWidth = 0;
        if (duration) {
            durationWidth = QFontMetricsF(small).horizontalAdvance(QString::fromStdString(*duration));
            memory_results_view::drawPlain(p, line, QString::fromStdString(*duration), small, body, Qt::AlignRight | Qt::AlignVCenter);
        }
        memory_results_view::drawPlain(p, line.adjusted(0, 0, -durationWidth - (duration ? 8 : 0), 0), time, small, body, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        const QRectF content = card.adjusted(memory_results_view::kRowPadding, memory_results_view::kRowPadding, -memory_results_view::kRowPadding, -memory_results_view::kRowPadding);
        const double metaWidth = std::max(0.0, tile.left() - 40 - content.left());
        const double textLeft = content.left() + memory_results_view::kBubble + 16;
        const double textWidth = std::max(0.0, content.left() + metaWidth - textLeft);
        const QRectF titleArea(textLeft, 0, textWidth, 0);
        const double titleHeight = drawStyledText(nullptr, titleArea, styled, title, headings, 2);
        const double lineHeight = QFontMetricsF(small).height();
        std::vector<QString> lines;
        if (!time.isEmpty()) lines.push_back(time);
        if (duration) lines.push_back(QString::fromStdString(*duration));
        const double linesHeight = lines.size() * (lineHeight + 5);
        const double headerHeight = std::max<double>(memory_results_view::kBubble, titleHeight + linesHeight);
        const double top = content.top();
        drawBubble(p, QPointF(content.left(), top + (headerHeight - memory_results_view::kBubble) / 2), icon);
        double y = top + (headerHeight - titleHeight - linesHeight) / 2;
        drawStyledText(&p, QRectF(textLeft, y, textWidth, titleHeight), styled, title, headings, 2);
        y += titleHeight;
        for (const auto& text : lines) {
            y += 5;
            memory_results_view::drawPlain(p, QRectF(textLeft, y, textWidth, lineHeight), text, small, body, Qt::AlignLeft | Qt::AlignVCenter);
            y += lineHeight;
        }
        const QRectF contentArea(content.left(), top + headerHeight + 24, metaWidth, content.bottom() - (top + headerHeight + 24));
        if (contentArea.height() > 0) {
            p.save();
            p.setClipRect(contentArea);
            drawStyledText(&p, contentArea, RichTextView::formattedText(QString::fromStdString(item->content)), title, body,
                           std::max(1, int(contentArea.height() / QFontMetricsF(title).height())));
            p.restore();
        }
    }
    p.restore();
}

bool MemoryResultDelegate::isLoading(int row) const {
    auto item = model_.item(row);
    if (!item) return false;
    if (dynamic_cast<MemoryMeetingItem*>(item.get())) {
        auto model = model_.meetingModel(row);
        return model && model->loadingState.value().is<MemoryMeetingItemViewModel::LoadingState::Loading>();
    }
    return item->screenshotBlobId && !model_.hasScreenshot(*item->screenshotBlobId);
}

void MemoryResultDelegate::paintLoading(QPainter& p, const QRectF& rect, const QPainterPath& clip, int row) const {
    ShimmerFrames::paint(p, rect, clip, shimmerFrame);
    loadingRows_.insert(row);
    if (loadingPainted) loadingPainted();
}

const QImage* MemoryResultDelegate::blurredPicture(const QString& key, QSize pixels, qreal ratio, const QPainterPath& shape,
                                                   const std::function<void(QPainter&)>& draw) const {
    if (auto found = blurredIndex_.find(key); found != blurredIndex_.end()) {
        blurred_.splice(blurred_.end(), blurred_, *found);
        return &blurred_.back().second;
    }
    if (blurring_.contains(key)) return nullptr;
    blurring_.insert(key);
    // Cut to the shape first, then blurred: the edges soften into the ground.
    QImage sharp(pixels, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(ratio);
    sharp.fill(Qt::transparent);
    {
        QPainter painter(&sharp);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipPath(shape);
        draw(painter);
    }
    static auto* queue = new DispatchQueue(".MemoryResultBlur");
    QPointer<MemoryResultDelegate> self(const_cast<MemoryResultDelegate*>(this));
    queue->async([self, key, sharp = std::move(sharp)] {
        QImage image = painting::blurred(sharp, hoverBlurRadius);
        DispatchQueue::main().async([self, key, image = std::move(image)]() mutable {
            if (self) self->keepBlurred(key, std::move(image));
        });
    });
    return nullptr;
}

void MemoryResultDelegate::keepBlurred(const QString& key, QImage image) {
    blurring_.remove(key);
    blurredBytes_ += static_cast<std::size_t>(image.sizeInBytes());
    blurred_.emplace_back(key, std::move(image));
    blurredIndex_.insert(key, std::prev(blurred_.end()));
    while (blurredBytes_ > blurredCapacityBytes && blurred_.size() > 1) {
        blurredBytes_ -= static_cast<std::size_t>(blurred_.front().second.sizeInBytes());
        blurredIndex_.remove(blurred_.front().first);
        blurred_.pop_front();
    }
    if (pictureReady) pictureReady();
}

void MemoryResultDelegate::paintTile(QPainter& p, const QRectF& tile, MemoryItem& item, int row, bool hovered) const {
    const double radius = gridView_ ? memory_results_view::kGridTileRadius : memory_results_view::kListTileRadius;
    const double bottom = gridView_ ? 0 : radius;
    const double pictureHeight = tile.height() - (gridView_ ? 8 : 16);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    // A hovered picture is drawn blurred, from a copy made once per picture,
    // size and ratio; sharp until that copy is ready. False: drawn sharp.
    const auto drawBlurred = [&](const QString& name, const QRectF& picture, const std::function<void(QPainter&, const QRectF&)>& draw) {
        const QSize pixels = (picture.size() * ratio).toSize();
        const QString key = QStringLiteral("%1/%2x%3@%4").arg(name).arg(pixels.width()).arg(pixels.height()).arg(ratio);
        const QRectF local(QPointF(), picture.size());
        const QImage* image = blurredPicture(key, pixels, ratio, memory_results_view::tileShape(local, radius, bottom), [&](QPainter& q) { draw(q, local); });
        if (!image) return false;
        const double margin = painting::blurMargin(hoverBlurRadius, ratio) / ratio;
        p.drawImage(picture.topLeft() - QPointF(margin, margin), *image);
        return true;
    };
    if (item.screenshotBlobId) {
        p.fillPath(memory_results_view::tileShape(tile, radius, bottom), item.color());
        const QRectF picture(tile.left() + 8, tile.top() + 8, tile.width() - 16, pictureHeight);
        const QSize pixels = (picture.size() * ratio).toSize();
        if (auto image = model_.screenshot(*item.screenshotBlobId, pixels)) {
            if (hovered && drawBlurred(QString::fromStdString("blob:" + *item.screenshotBlobId), picture,
                                       [&](QPainter& q, const QRectF& r) { memory_results_view::drawFilled(q, r, *image); }))
                return;
            p.save();
            p.setClipPath(memory_results_view::tileShape(picture, radius, bottom));
            memory_results_view::drawFilled(p, picture, *image);
            p.restore();
        } else {
            paintLoading(p, picture, painting::roundedRect(picture, 4), row);
        }
        return;
    }
    const char* placeholder = item.kind == MemoryItem::Kind::web_history   ? "web_history_placeholder"
                              : item.kind == MemoryItem::Kind::transcription ? "all_audio_placeholder"
                                                                             : nullptr;
    if (!placeholder) return;
    const QRectF picture(tile.left(), tile.top(), tile.width(), pictureHeight);
    const QImage& art = memory_results_view::asset(placeholder, picture.size().toSize(), ratio);
    if (hovered && drawBlurred(QStringLiteral("asset:%1").arg(placeholder), picture, [&](QPainter& q, const QRectF& r) { memory_results_view::drawFilled(q, r, art); }))
        return;
    p.save();
    p.setClipPath(memory_results_view::tileShape(picture, radius, bottom));
    memory_results_view::drawFilled(p, picture, art);
    p.restore();
}

void MemoryResultDelegate::paintMeetingTile(QPainter& p, const QRectF& tile, MemoryMeetingItem& item, int row) const {
    const double radius = gridView_ ? memory_results_view::kGridTileRadius : memory_results_view::kListTileRadius;
    const double bottom = gridView_ ? 0 : radius;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    p.fillPath(memory_results_view::tileShape(tile, radius, bottom), style::color("frost"));
    const double innerHeight = tile.height() - (gridView_ ? 8 : 16);
    const QRectF inner(tile.left() + 8, tile.top() + 8, tile.width() - 16, innerHeight);
    const QPainterPath shape = memory_results_view::tileShape(inner, radius, bottom);
    auto model = model_.meetingModel(row);
    if (model && model->loadingState.value().is<MemoryMeetingItemViewModel::LoadingState::Loading>()) {
        paintLoading(p, inner, shape, row);
        return;
    }
    p.save();
    p.setClipPath(shape);
    memory_results_view::drawFilled(p, inner, memory_results_view::asset("meeting-os-background", inner.size().toSize(), ratio));
    p.restore();

    const auto cells = MeetingTileSpeakers::cells(item.details.value().speakers, inner.center());
    for (const auto& cell : cells) {
        p.save();
        p.setOpacity(cell.opacity);
        switch (cell.kind) {
        case MeetingTileSpeakers::Cell::Kind::more:
            p.fillPath(painting::roundedRect(cell.frame, 8), style::color("plum-75"));
            memory_results_view::drawPlain(p, cell.frame, cell.moreText, style::font("MatterSQTrial-Medium", 15), style::color("plum-25"),
                                           Qt::AlignCenter);
            break;
        case MeetingTileSpeakers::Cell::Kind::avatar:
            p.fillPath(painting::roundedRect(cell.frame, 8), style::color(AvatarPlaceholder::colorName(cell.name)));
            memory_results_view::drawPlain(p, cell.frame, AvatarPlaceholder::initials(cell.name), memory_results_view::textFont(15), Qt::white,
                                           Qt::AlignCenter);
            if (cell.suggested) {
                const QRectF badge(cell.frame.center().x() - 8, cell.frame.bottom() - 8 + 4, 16, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(badge);
                p.drawPixmap(QRectF(badge.center().x() - 4, badge.center().y() - 4, 8, 8).toRect(),
                             style::icon("suggested", QSizeF(8, 8), style::color("woodsmoke"), ratio));
            }
            break;
        case MeetingTileSpeakers::Cell::Kind::unknown:
            p.drawImage(cell.frame, memory_results_view::asset("unknown_speaker", cell.frame.size().toSize(), ratio));
            break;
        }
        p.restore();
    }
}

std::vector<MeetingTileSpeakers::Cell> MeetingTileSpeakers::cells(const std::vector<MeetingSpeaker>& speakers, QPointF centre) {
    const int n = static_cast<int>(speakers.size());
    std::vector<Cell> out;
    if (n == 0) return out;
    const int columnCount = columns(speakers.size());
    const int count = std::min(maxTiles, n);
    const int rows = (count + columnCount - 1) / columnCount;
    const double spacing = style::defaultSpacing;
    const QSizeF grid(columnCount * tileSize + (columnCount - 1) * spacing, rows * tileSize + (rows - 1) * spacing);
    const QPointF origin(centre.x() - grid.width() / 2, centre.y() - grid.height() / 2);
    for (int i = 0; i < count; ++i) {
        Cell cell;
        cell.frame = QRectF(origin.x() + (i % columnCount) * (tileSize + spacing), origin.y() + (i / columnCount) * (tileSize + spacing),
                            tileSize, tileSize);
        const auto& s = speakers[std::size_t(i)];
        if (i == maxTiles - 1 && n > maxTiles) {
            cell.kind = Cell::Kind::more;
            // The three tiles before it are speakers already.
            cell.moreText = QStringLiteral("+%1").arg(n - (maxTiles - 1));
            cell.opacity = 0.8;
        } else if (s.userProvidedLabel || s.systemProvidedLabel) {
            cell.kind = Cell::Kind::avatar;
            cell.name = QString::fromStdString(s.userProvidedLabel.value_or(s.systemProvidedLabel.value_or("")));
            cell.suggested = s.type == MeetingSpeaker::SpeakerType::unconfirmed;
            cell.opacity = 0.8;
        }
        out.push_back(std::move(cell));
    }
    return out;
}

std::vector<MeetingTileSpeakers::Cell> MemoryResultDelegate::speakerCells(const QRect& itemRect, int row) const {
    auto* item = dynamic_cast<MemoryMeetingItem*>(model_.item(row).get());
    if (!item) return {};
    auto model = model_.meetingModel(row);
    if (model && model->loadingState.value().is<MemoryMeetingItemViewModel::LoadingState::Loading>()) return {};
    const QRectF tile = tileRect(itemRect);
    const QRectF inner(tile.left() + 8, tile.top() + 8, tile.width() - 16, tile.height() - (gridView_ ? 8 : 16));
    return MeetingTileSpeakers::cells(item->details.value().speakers, inner.center());
}

// ---- hover overlay ----

namespace memory_results_view {
namespace {

// A text on a pill of "woodsmoke" at 85 %.
class FloatingTextPill : public QWidget {
public:
    explicit FloatingTextPill(const QString& text) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(0);
        label_ = new Text(text);
        label_->setTextFormat(Qt::PlainText);
        label_->setWordWrap(true);
        label_->setFont(textFont(13));
        label_->setLineSpacing(presetLineSpacing);
        style::setTextColor(*label_, "light-body");
        row->addWidget(label_);
    }
    Text* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = style::color("woodsmoke");
        fill.setAlphaF(0.85f);
        p.fillPath(painting::roundedRect(QRectF(rect()), std::min(50.0, height() / 2.0)), fill);
    }

private:
    Text* label_;
};

QLabel* smallLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(13));
    style::setTextColor(*label, "light-body");
    return label;
}

// An icon drawn as a template in `color` on a `fill` tile.
class IconTile : public QWidget {
public:
    IconTile(const char* name, QSizeF iconSize, QColor color, QColor fill, double radius, QSize size)
        : name_(name), iconSize_(iconSize), color_(color), fill_(fill), radius_(radius) {
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(painting::roundedRect(QRectF(rect()), radius_), fill_);
        const QRectF box((width() - iconSize_.width()) / 2, (height() - iconSize_.height()) / 2, iconSize_.width(), iconSize_.height());
        p.drawPixmap(box.toRect(), style::icon(name_, iconSize_, color_, devicePixelRatioF()));
    }

private:
    const char* name_;
    QSizeF iconSize_;
    QColor color_;
    QColor fill_;
    double radius_;
};

} // namespace
} // namespace memory_results_view

MemoryResultScreenshotBlurView::MemoryResultScreenshotBlurView(std::shared_ptr<MemoryItem> item, bool gridView, QSizeF size, double radius,
                                                               std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), gridView_(gridView), radius_(radius), memoryViewModel_(std::move(memoryViewModel)) {
    setObjectName("memoryResultOverlay");
    resize(size.toSize());

    controls_ = new QWidget(this);
    controls_->setObjectName("controls");
    controls_->setGeometry(rect());
    controls_->installEventFilter(this);
    auto* column = new QVBoxLayout(controls_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(style::defaultSpacing);

    options_ = new QWidget;
    options_->setObjectName("blockOptions");
    auto* choices = new QVBoxLayout(options_);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(8);
    const std::optional<QString> appName = memoryViewModel_->applicationName(item_->bundleIdentifier);
    auto makeChoice = [&](const QString& text, const char* name, std::function<void()> action) {
        auto* button = new VmButton(new memory_results_view::FloatingTextPill(text), nullptr, [this, action = std::move(action)] {
            blockOperationSelected_ = true;
            blockBtnActive_ = false;
            action();
        });
        button->setObjectName(name);
        choices->addWidget(button, 0, Qt::AlignLeft);
        return button;
    };
    blockApplication_ = makeChoice(blockAllText(appName), "blockApplication", [this, appName] { blockApplication(appName); });
    blockItem_ = makeChoice(memoryText("Block only this item"), "blockItem", [this] { blockItem(); });
    column->addWidget(options_, 0, Qt::AlignLeft);
    column->addStretch();

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(16);
    auto* askContent = new QWidget;
    auto* askRow = new QHBoxLayout(askContent);
    // A little room after the words keeps the keyboard's ring clear of them.
    askRow->setContentsMargins(0, 0, memory_results_view::kRingRoom, 0);
    askRow->setSpacing(style::defaultSpacing);
    askRow->addWidget(new memory_results_view::IconTile("velmora", QSizeF(18, 18), style::color("dark-headings"), style::color("light-body"), 8, QSize(32, 32)));
    askRow->addWidget(memory_results_view::smallLabel(memoryText("Ask Velmora")));
    askButton_ = new VmButton(askContent, nullptr, [this] { askAboutItem(); });
    askButton_->setObjectName("askVelmora");
    askButton_->setAccessibleName(memoryText("Ask Velmora"));
    bottom->addWidget(askButton_, 0, Qt::AlignLeft);

    auto* blockContent = new QWidget;
    auto* blockRow = new QHBoxLayout(blockContent);
    blockRow->setContentsMargins(0, 0, memory_results_view::kRingRoom, 0);
    blockRow->setSpacing(style::defaultSpacing);
    blockIcon_ = new QLabel;
    blockIcon_->setFixedSize(memory_results_view::kBubble, memory_results_view::kBubble);
    blockRow->addWidget(blockIcon_);
    blockText_ = memory_results_view::smallLabel(memoryText("Block"));
    blockText_->setObjectName("blockText");
    blockRow->addWidget(blockText_);
    blockButton_ = new VmButton(blockContent, nullptr, [this] { toggleBlockOrUndo(); });
    blockButton_->setObjectName("blockOrUndo");
    bottom->addWidget(blockButton_, 0, Qt::AlignLeft);
    column->addLayout(bottom);
    render();
}

QString MemoryResultScreenshotBlurView::blockAllText(std::optional<QString> appName) {
    return memoryText("Block all %@", {appName.value_or(memoryText("from this application"))});
}

void MemoryResultScreenshotBlurView::render() {
    options_->setVisible(blockBtnActive_);
    askButton_->setVisible(!blockBtnActive_ && !blockOperationSelected_);
    blockText_->setText(blockOperationSelected_ ? memoryText("Undo") : memoryText("Block"));
    // The icon on its white bubble, redrawn for the label it goes with.
    QImage bubble(QSize(memory_results_view::kBubble, memory_results_view::kBubble) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    bubble.setDevicePixelRatio(devicePixelRatioF());
    bubble.fill(Qt::transparent);
    {
        QPainter p(&bubble);
        p.setRenderHint(QPainter::Antialiasing);
        drawBubble(p, QPointF(0, 0), style::image(blockOperationSelected_ ? "undo" : "block-v2", QSizeF(memory_results_view::kBubbleIcon, memory_results_view::kBubbleIcon), devicePixelRatioF()));
    }
    blockIcon_->setPixmap(QPixmap::fromImage(bubble));
    controls_->layout()->activate();
    update();
}

void MemoryResultScreenshotBlurView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor dim = style::color("woodsmoke");
    dim.setAlphaF(0.5f);
    p.fillPath(memory_results_view::tileShape(QRectF(rect()), radius_, gridView_ ? 0 : radius_), dim);
}

bool MemoryResultScreenshotBlurView::eventFilter(QObject* watched, QEvent* event) {
    // Hidden with the results while they load, the controls lose the pointer
    // without its leaving: the tile's Undo must outlast that.
    if (watched == controls_ && event->type() == QEvent::Leave && controls_->isVisible()) resetOnHoverExit(false);
    return QWidget::eventFilter(watched, event);
}

void MemoryResultScreenshotBlurView::toggleBlockOrUndo() {
    const auto notice = memoryViewModel_->blockNotice.value();
    if (noticeId_ && notice && notice->id == *noticeId_) {
        // Undo: the block chosen here, whether made yet or not, and nothing else.
        memoryViewModel_->undoBlock(*noticeId_);
        blockOperationSelected_ = false;
        noticeId_.reset();
    } else {
        blockBtnActive_ = !blockBtnActive_;
    }
    render();
}

void MemoryResultScreenshotBlurView::resetOnHoverExit(bool hovering) {
    if (hovering) return;
    // The notice stays with the results, its Undo too.
    blockOperationSelected_ = false;
    blockBtnActive_ = false;
    noticeId_.reset();
    render();
}

void MemoryResultScreenshotBlurView::announce(std::optional<QUrl> url, const QString& text) {
    // Nothing to block: the notice says so, and the tile is back as it was.
    if (!url) blockOperationSelected_ = false;
    const auto id = memoryViewModel_->announceBlock(std::move(url), text);
    noticeId_ = blockOperationSelected_ ? std::optional(id) : std::nullopt;
    render();
}

void MemoryResultScreenshotBlurView::blockApplication(std::optional<QString> appName) {
    std::map<telemetry::MDKeys, JSON> data{{telemetry::MDKeys::value, JSON(telemetry::rawValue(telemetry::MDValues::app))}};
    if (auto known = velmora::getAppName(item_->bundleIdentifier)) data[telemetry::MDKeys::source] = JSON(*known);
    Telemetry::record(telemetry::Command::all_memory_item_blocked, data);
    blockBtnActive_ = false;
    const QString identifier = QString::fromStdString(item_->bundleIdentifier);
    const QUrl url(identifier, QUrl::StrictMode);
    const QString name = appName.value_or(memoryText("This application"));
    if (identifier.trimmed().isEmpty() || !url.isValid()) {
        announce(std::nullopt, memoryText("%@ could not be added to your Block List", {name}));
        return;
    }
    announce(url, memoryText("%@ has been added to your Block List in Settings", {name}));
}

void MemoryResultScreenshotBlurView::blockItem() {
    Telemetry::record(telemetry::Command::all_memory_item_blocked, {{telemetry::MDKeys::value, JSON(telemetry::rawValue(telemetry::MDValues::item))}});
    blockBtnActive_ = false;
    if (!item_->deepLink.isValid() || item_->deepLink.isEmpty()) {
        announce(std::nullopt, memoryText("This item could not be added to your Block List"));
        return;
    }
    announce(item_->deepLink, memoryText("‘%@’ has been added to your Block List in Settings", {memory_results_view::plainTitle(item_->title)}));
}

void MemoryResultScreenshotBlurView::askAboutItem() {
    Telemetry::recordV2(telemetry::Command::ask_velmora_about_this_clicked,
                        {{telemetry::MDKeys::source, item_->kind == MemoryItem::Kind::transcription ? telemetry::MDValues::meetings : telemetry::MDValues::all_memory}});
    if (auto* navigator = Navigator::shared()) {
        navigator->show(MainViewModel::State::landing(MainViewModel::HomeState::ask_velmora(draftAbout(*item_))));
    }
}

std::shared_ptr<AskVelmoraThreadDraft> MemoryResultScreenshotBlurView::draftAbout(const MemoryItem& item) {
    auto draft = std::make_shared<AskVelmoraThreadDraft>();
    const std::string title = memory_results_view::plainTitle(item.title).toStdString();
    draft->title = title;
    draft->sources.push_back({item.id, title, item.bundleIdentifier, item.kind, item.deepLink});
    return draft;
}

// ---- grid and list ----

MemoryResultsCollection::MemoryResultsCollection(MemoryResultsModel& model, bool gridView, QWidget* parent)
    : QListView(parent), model_(model), gridView_(gridView), delegate_(new MemoryResultDelegate(model, gridView, this)) {
    setObjectName(gridView ? "memoryResultsGrid" : "memoryResultsList");
    prepareResultList(*this, model, delegate_);
    // The keyboard goes through the results as the pointer does: Tab reaches
    // the tiles, the arrows go from one to the next, Return opens one.
    setFocusPolicy(Qt::StrongFocus);
    ringCurrentTile();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    setViewportMargins(0, 0, memory_results_view::kTrailingInset, 0);
    if (gridView) {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
    } else {
        setViewMode(QListView::ListMode);
    }
    updateItemSize();
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { checkPaging(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        if (pointerInside_) changedUnderPointer_ = true;
        paging_.reset();
        delegate_->loadingRows().clear();
        // The search that follows a block takes its tile away: the tile's Undo
        // stays under the pointer for as long as the notice offers it, so a
        // click aimed at it still takes the block back.
        if (!overlayOffersUndo()) hoverRow(std::nullopt);
        checkPaging();
    });
    // Once the notice is gone (ended, undone, replaced), an Undo kept for a tile
    // no longer shown goes too, and a tile still shown reads "Block" again.
    noticeSubscription_ = model.viewModel().blockNotice.sink(DispatchQueue::main(), [this](const auto&) {
        if (!overlay_ || overlayOffersUndo()) return;
        const auto row = delegate_->hoveredRow;
        if (!row || model_.item(*row) != overlay_->item()) hoverRow(std::nullopt);
        else if (overlay_->noticeId()) overlay_->resetOnHoverExit(false);
    });
    delegate_->loadingPainted = [this] { startShimmer(); };
    delegate_->pictureReady = [this] { viewport()->update(); };
}

void MemoryResultsCollection::startShimmer() {
    // One timer for all loading cells, running only while one is in view;
    // with animations off the shimmer stands still, as a LoadingShape's does.
    if (shimmer_.isValid() || !style::animationsEnabled() || ShimmerFrames::count() == 0) return;
    QPointer<MemoryResultsCollection> self(this);
    shimmer_ = ClockTimer::scheduled(ShimmerFrames::interval(), true, DispatchQueue::main(), [self] {
        if (self) self->shimmerTick();
    });
}

void MemoryResultsCollection::shimmerTick() {
    const int frames = ShimmerFrames::count();
    delegate_->shimmerFrame = frames > 0 ? (delegate_->shimmerFrame + 1) % frames : 0;
    auto& rows = delegate_->loadingRows();
    const QRect shown = viewport()->rect();
    for (auto it = rows.begin(); it != rows.end();) {
        const QRect cell = visualRect(model_.index(*it));
        if (isVisible() && delegate_->isLoading(*it) && cell.intersects(shown)) {
            viewport()->update(delegate_->tileRect(cell).toAlignedRect());
            ++it;
        } else {
            it = rows.erase(it);
        }
    }
    if (rows.empty()) shimmer_.invalidate();
}

void prepareResultList(QListView& view, MemoryResultsModel& model, QAbstractItemDelegate* delegate) {
    view.setModel(&model);
    view.setItemDelegate(delegate);
    view.setFrameShape(QFrame::NoFrame);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setUniformItemSizes(true);
    view.setMouseTracking(true);
    view.viewport()->setMouseTracking(true);
    view.viewport()->setAutoFillBackground(false);
    view.setAutoFillBackground(false);
    QWidget* viewport = view.viewport();
    QObject::connect(&model, &QAbstractItemModel::dataChanged, viewport, [viewport] { viewport->update(); });
}

void MemoryResultsCollection::updateItemSize() {
    const int width = std::max(1, viewport()->width());
    if (gridView_) {
        const int columns = std::max(1, width / MemoryResultDelegate::cardWidth);
        // One pixel spare: a row exactly as wide as the view would wrap its last card.
        const int column = std::max(MemoryResultDelegate::cardWidth, (width - 1) / columns);
        delegate_->setItemWidth(column);
        setGridSize(QSize(column, MemoryResultDelegate::gridPitch));
    } else {
        delegate_->setItemWidth(width);
    }
    scheduleDelayedItemsLayout();
}

void MemoryResultsCollection::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    updateItemSize();
    hoverRow(std::nullopt);
    hoverSpeakers(std::nullopt);
    checkPaging();
}

void MemoryResultsCollection::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    updateItemSize();
    checkPaging();
}

void MemoryResultsCollection::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    ringCurrentTile();
    followPointer(viewport()->mapFromGlobal(QCursor::pos()));
    checkPaging();
}

void MemoryResultsCollection::checkPaging() {
    if (isVisible()) executeDelayedItemsLayout();
    if (paging_.check(*this, model_.rowCount())) model_.viewModel().fetchResults(false, false);
}

bool PagingWatch::check(QAbstractItemView& view, int count) {
    // Nothing appears while the view is hidden: what it holds then appears when it is shown.
    if (!view.isVisible() || !view.model()) return false;
    const int target = count - distance;
    if (target < 0) {
        known_ = count;
        return false;
    }
    const bool shown = view.visualRect(view.model()->index(target, 0)).intersects(view.viewport()->rect());
    if (target != target_) {
        // An item that was there before the list grew has had its appearance already.
        const bool appearedBefore = target < known_;
        target_ = target;
        shown_ = appearedBefore && shown;
    }
    known_ = count;
    const bool appears = shown && !shown_;
    shown_ = shown;
    return appears;
}

void PagingWatch::reset() {
    target_ = -1;
    shown_ = false;
    known_ = 0;
}

void MemoryResultsCollection::followPointer(QPoint pos) {
    const QModelIndex index = indexAt(pos);
    std::optional<int> row;
    std::optional<int> meetingRow;
    bool overCard = false;
    if (index.isValid()) {
        const QRect r = visualRect(index);
        overCard = delegate_->cardRect(r).contains(pos);
        auto item = model_.item(index.row());
        const bool meeting = item && dynamic_cast<MemoryMeetingItem*>(item.get());
        if (item && delegate_->tileRect(r).contains(pos)) (meeting ? meetingRow : row) = index.row();
    }
    viewport()->setCursor(overCard ? Qt::PointingHandCursor : Qt::ArrowCursor);
    hoverRow(row);
    hoverSpeakers(meetingRow);
}

std::vector<QWidget*> MemoryResultsCollection::speakerAnchors() const {
    std::vector<QWidget*> out;
    for (const auto& anchor : speakerAnchors_) {
        if (anchor) out.push_back(anchor);
    }
    return out;
}

void MemoryResultsCollection::hoverSpeakers(std::optional<int> row) {
    std::vector<std::pair<QRectF, QString>> wanted;
    if (row) {
        for (const auto& cell : delegate_->speakerCells(visualRect(model_.index(*row)), *row)) {
            if (cell.kind == MeetingTileSpeakers::Cell::Kind::avatar) wanted.emplace_back(cell.frame, cell.name);
        }
    }
    if (row == speakerRow_ && wanted == speakerAnchorsFor_) return;
    for (auto& anchor : speakerAnchors_) delete anchor.data();
    speakerAnchors_.clear();
    speakerRow_ = row;
    speakerAnchorsFor_ = wanted;
    // The tiles are painted; these empty widgets over them carry the names' tooltips.
    for (const auto& [frame, name] : wanted) {
        auto* anchor = new QWidget(viewport());
        anchor->setObjectName("speakerTooltipAnchor");
        anchor->setAccessibleName(name);
        anchor->setCursor(Qt::PointingHandCursor);
        anchor->setGeometry(frame.toAlignedRect());
        SpeakerAvatar::nameTooltip(*anchor, name);
        anchor->show();
        speakerAnchors_.emplace_back(anchor);
    }
}

bool MemoryResultsCollection::overlayOffersUndo() const {
    if (!overlay_ || !overlay_->noticeId()) return false;
    const auto notice = model_.viewModel().blockNotice.value();
    return notice && notice->id == *overlay_->noticeId() && notice->url;
}

void MemoryResultsCollection::hoverRow(std::optional<int> row) {
    if (overlay_ && row && delegate_->hoveredRow == row) return;
    // Taken out first: hiding it can bring a hover back here.
    if (QPointer<MemoryResultScreenshotBlurView> overlay = std::exchange(overlay_, nullptr)) {
        overlay->hide();
        if (overlay) overlay->deleteLater();
    }
    delegate_->hoveredRow = row;
    viewport()->update();
    if (!row) return;
    auto item = model_.item(*row);
    if (!item) return;
    const QRectF tile = delegate_->tileRect(visualRect(model_.index(*row)));
    overlay_ = new MemoryResultScreenshotBlurView(item, gridView_, tile.size(), gridView_ ? memory_results_view::kGridTileRadius : memory_results_view::kListTileRadius,
                                                  model_.sharedViewModel(), viewport());
    overlay_->move(tile.topLeft().toPoint());
    overlay_->show();
}

void MemoryResultsCollection::mouseMoveEvent(QMouseEvent* event) {
    // Only a move to a new place is the user's (the toolkit repeats the last one after a change).
    const QPoint pos = event->position().toPoint();
    if (pos != lastPointer_) changedUnderPointer_ = false;
    lastPointer_ = pos;
    pointerInside_ = true;
    followPointer(pos);
    QListView::mouseMoveEvent(event);
}

void MemoryResultsCollection::mousePressEvent(QMouseEvent* event) {
    QListView::mousePressEvent(event);
    // A tile that took the place of another under a still pointer shows its
    // hover first; the next click opens it.
    clickOpens_ = !changedUnderPointer_;
    pointerInside_ = true;
    changedUnderPointer_ = false;
    lastPointer_ = event->position().toPoint();
    if (!clickOpens_) followPointer(lastPointer_);
}

void MemoryResultsCollection::leaveEvent(QEvent* event) {
    // Hidden while the new results load, the pointer has not left.
    if (isVisible()) {
        pointerInside_ = false;
        changedUnderPointer_ = false;
    }
    QListView::leaveEvent(event);
    const bool keptForUndo = !isVisible() && overlayOffersUndo();
    if ((!overlay_ || !overlay_->underMouse()) && !keptForUndo) hoverRow(std::nullopt);
    const auto anchors = speakerAnchors();
    if (std::none_of(anchors.begin(), anchors.end(), [](QWidget* a) { return a->underMouse(); })) hoverSpeakers(std::nullopt);
}

void MemoryResultsCollection::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !std::exchange(clickOpens_, false)) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || !delegate_->cardRect(visualRect(index)).contains(pos)) return;
    if (auto item = model_.item(index.row())) model_.viewModel().open(item->deepLink);
}

void MemoryResultsCollection::ringCurrentTile() {
    ViewHelpers::focusMark(*this, style::color("links"), memory_results_view::kCardRadius, [this] { return currentCardArea(); });
}

QRect MemoryResultsCollection::currentCardArea() const {
    const QModelIndex index = currentIndex();
    if (!index.isValid()) return viewport()->geometry();
    return delegate_->cardRect(visualRect(index)).toAlignedRect().translated(viewport()->pos());
}

void MemoryResultsCollection::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    ringCurrentTile();
    if (keyboardOverlay_ && current.isValid()) showKeyboardOverlay(current.row());
}

void MemoryResultsCollection::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (tabbed && currentIndex().isValid()) showKeyboardOverlay(currentIndex().row());
}

void MemoryResultsCollection::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (auto item = currentIndex().isValid() ? model_.item(currentIndex().row()) : nullptr) model_.viewModel().open(item->deepLink);
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void MemoryResultsCollection::showKeyboardOverlay(int row) {
    keyboardOverlay_ = true;
    hoverRow(row);
    if (!overlay_) return;
    // After the tile come its buttons as they read: Ask Velmora or the block
    // choices, then Block (or Undo).
    QWidget* previous = this;
    for (QWidget* button : std::initializer_list<QWidget*>{overlay_->askButton(), overlay_->blockApplicationButton(), overlay_->blockItemButton(),
                                                          overlay_->blockButton()}) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

void MemoryResultsCollection::focusMoved(QWidget* now) {
    if (!keyboardOverlay_ || now == this || (overlay_ && overlay_->isAncestorOf(now))) return;
    keyboardOverlay_ = false;
    if (!pointerInside_) hoverRow(std::nullopt);
}

// ---- the block's notice ----

namespace memory_results_view {
namespace {
constexpr int kNoticeMargin = 24;
constexpr int kNoticeMaxWidth = 560;
constexpr int kNoticePaddingH = 20;
constexpr int kNoticePaddingV = 10;
} // namespace
} // namespace memory_results_view

MemoryBlockNoticeView::MemoryBlockNoticeView(std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(memoryViewModel)) {
    setObjectName("blockNotice");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(memory_results_view::kNoticePaddingH, memory_results_view::kNoticePaddingV, memory_results_view::kNoticePaddingH,
                            memory_results_view::kNoticePaddingV);
    row->setSpacing(16);
    text_ = new QLabel;
    text_->setObjectName("blockNoticeText");
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFont(memory_results_view::textFont(15));
    style::setTextColor(*text_, "light-body");
    row->addWidget(text_, 1);

    auto* undoContent = new QWidget;
    auto* undoRow = new QHBoxLayout(undoContent);
    undoRow->setContentsMargins(0, 0, 0, 0);
    undoRow->setSpacing(style::defaultSpacing);
    auto* icon = new QLabel;
    icon->setFixedSize(memory_results_view::kBubble, memory_results_view::kBubble);
    QImage bubble(QSize(memory_results_view::kBubble, memory_results_view::kBubble) * 2, QImage::Format_ARGB32_Premultiplied);
    bubble.setDevicePixelRatio(2);
    bubble.fill(Qt::transparent);
    {
        QPainter p(&bubble);
        p.setRenderHint(QPainter::Antialiasing);
        drawBubble(p, QPointF(0, 0), style::image("undo", QSizeF(memory_results_view::kBubbleIcon, memory_results_view::kBubbleIcon), 2));
    }
    icon->setPixmap(QPixmap::fromImage(bubble));
    undoRow->addWidget(icon);
    undoRow->addWidget(memory_results_view::smallLabel(memoryText("Undo")));
    undo_ = new VmButton(undoContent, nullptr, [this] {
        if (const auto notice = viewModel_->blockNotice.value()) viewModel_->undoBlock(notice->id);
    });
    undo_->setObjectName("undoBlock");
    undo_->setAccessibleName(memoryText("Undo"));
    row->addWidget(undo_, 0, Qt::AlignVCenter);
    render();
    subscription_ = viewModel_->blockNotice.sink(DispatchQueue::main(), [this](const auto&) { render(); });
}

void MemoryBlockNoticeView::render() {
    const auto notice = viewModel_->blockNotice.value();
    text_->setText(notice ? notice->text : QString());
    undo_->setVisible(notice && notice->url);
    setVisible(notice.has_value());
    if (auto* area = parentWidget(); area && notice) {
        setGeometry(placeIn(area->rect()));
        raise();
    }
}

QRect MemoryBlockNoticeView::placeIn(const QRect& area) const {
    const int width = std::min({sizeHint().width(), memory_results_view::kNoticeMaxWidth, area.width() - 2 * memory_results_view::kNoticeMargin});
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    return QRect(area.center().x() - width / 2, area.bottom() - memory_results_view::kNoticeMargin - height, width, height);
}

void MemoryBlockNoticeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = style::color("woodsmoke");
    fill.setAlphaF(0.9f);
    p.fillPath(painting::roundedRect(QRectF(rect()), 16), fill);
}

// ---- results area ----

QString MemoryResultsView::helpMessage(MemoryNavigationViewModel::Page page) {
    return page == MemoryNavigationViewModel::Page::meetings ? memoryText("You can find Velmora transcribed meetings here.")
                                                             : memoryText("You can find anything you've seen, said, or heard here.");
}

MemoryResultsView::MemoryResultsView(std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(memoryViewModel)), model_(new MemoryResultsModel(viewModel_, this)), stack_(new QStackedLayout(this)) {
    setObjectName("memoryResults");
    stack_->setContentsMargins(0, 0, 0, 0);
    // Over the results, not in their stack: a new search leaves it where it is.
    notice_ = new MemoryBlockNoticeView(viewModel_, this);
    render();
    const auto again = [this](const auto&) { render(); };
    subscriptions_.push_back(viewModel_->results.sink(DispatchQueue::main(), again));
    subscriptions_.push_back(viewModel_->resultsLoadingState.sink(DispatchQueue::main(), again));
    subscriptions_.push_back(SettingsManager::shared().objectWillChange.sink(DispatchQueue::main(), again));
}

MemoryResultsView::~MemoryResultsView() { subscriptions_.clear(); }

void MemoryResultsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNotice();
}

void MemoryResultsView::placeNotice() {
    notice_->setGeometry(notice_->placeIn(rect()));
    notice_->raise();
}

MemoryResultsCollection* MemoryResultsView::collection() const { return dynamic_cast<MemoryResultsCollection*>(current_); }

void MemoryResultsView::showView(Shown shown, QWidget* view) {
    if (current_ && current_ != view) {
        stack_->removeWidget(current_);
        // The collections live on (they keep their meeting models); the others go.
        if (!dynamic_cast<MemoryResultsCollection*>(current_)) current_->deleteLater();
        else current_->hide();
    }
    if (view && stack_->indexOf(view) < 0) stack_->addWidget(view);
    current_ = view;
    shown_ = shown;
    if (view) stack_->setCurrentWidget(view);
    notice_->raise();
}

void MemoryResultsView::render() {
    using S = MemoryViewModel::LoadingState;
    const auto state = viewModel_->resultsLoadingState.value();
    const bool empty = viewModel_->results.value().empty() && model_->rowCount() == 0;
    if (empty && state.is<S::Success>()) {
        if (shown_ != Shown::empty) showView(Shown::empty, new MemoryResultsEmptyView(helpMessage(viewModel_->contentType), viewModel_->query.value()));
        return;
    }
    const bool grid = SettingsManager::shared().visualSearch();
    if (const auto* error = state.get<S::Error>()) {
        if (shown_ != Shown::error) showView(Shown::error, new VmGenericErrorMessageView(error->error));
        return;
    }
    if (state.is<S::Loading>() || state.is<S::Idle>()) {
        const Shown wanted = grid ? Shown::gridLoading : Shown::listLoading;
        if (shown_ != wanted) showView(wanted, grid ? static_cast<QWidget*>(new MemoryGridLoadingView) : new MemoryListLoadingView);
        return;
    }
    const Shown wanted = grid ? Shown::grid : Shown::list;
    if (shown_ == wanted) return;
    MemoryResultsCollection* existing = nullptr;
    for (auto* c : findChildren<MemoryResultsCollection*>(Qt::FindDirectChildrenOnly))
        if (c->gridView() == grid) existing = c;
    showView(wanted, existing ? existing : new MemoryResultsCollection(*model_, grid, this));
    current_->show();
    collection()->checkPaging();
}

} // namespace velmora::app
