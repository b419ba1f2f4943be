#include "Velmora/meetings/MeetingTranscript.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "Platform/Pasteboard.h"
#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/NumberExtensions.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/KeyEvents.h"

namespace velmora::app {

namespace meeting_transcript {
namespace {

// Row layout, in points.
constexpr double rowPaddingV = 16;
constexpr double pillToColumn = 24;
constexpr double labelHeight = 20;
constexpr double labelToText = 12;
constexpr double labelSpacing = 8;
constexpr double rowSpacing = 4;
constexpr double rowCornerRadius = 16;
constexpr double placeholderSize = 40;
constexpr double placeholderRadius = 8;
constexpr double chipSize = ConfirmedSpeaker::avatarSize;
constexpr double chipBadgeRoom = speakerBadgeSize / 2.0; // half the shared badge, kept below a chip
constexpr double playingDotSize = 5;
constexpr double hoverIconSize = 20;
constexpr double searchMarkRadius = 8;
constexpr double tappedScale = 1.02;
constexpr double hoverOpacity = 0.25;

const QFont& nameFont() {
    static const QFont font = style::font("MatterSQTrial-Medium", 15);
    return font;
}
const QFont& bodyFont() {
    static const QFont font = style::font("MatterSQTrial-Regular", 15);
    return font;
}

double textHeight(const QString& text, double width) {
    if (width <= 0) return QFontMetricsF(bodyFont()).height();
    const QRectF bounds = QFontMetricsF(bodyFont()).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    return std::max(bounds.height(), QFontMetricsF(bodyFont()).height());
}

// The speaker's name as the row shows it: the given name, the suggested one,
// else the message's own label.
QString shownName(const TranscriptModel::Row& row) {
    if (row.speaker && row.speaker->userProvidedLabel) return QString::fromStdString(*row.speaker->userProvidedLabel);
    if (row.speaker && row.speaker->systemProvidedLabel) return QString::fromStdString(*row.speaker->systemProvidedLabel);
    return row.displayName;
}

// The message's text wrapped at `width`, its first line at the origin; returns its height.
double layOutText(QTextLayout& layout, double width) {
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The label's name and time as drawn, in the row's coordinates.
struct LabelTexts {
    QString name;
    QRectF nameRect;
    QString time; // empty without a start
    QRectF timeRect;
    double end = 0; // where the playback mark goes
};
LabelTexts labelTexts(const TranscriptModel::Row& row, const TranscriptRowDelegate::Geometry& g) {
    LabelTexts out;
    const QFontMetricsF nameMetrics(nameFont()), bodyMetrics(bodyFont());
    double x = g.label.left();
    out.name = nameMetrics.elidedText(shownName(row), Qt::ElideRight, g.label.width() * 0.6);
    const double nameWidth = nameMetrics.horizontalAdvance(out.name);
    out.nameRect = QRectF(x, g.label.top(), nameWidth + 1, g.label.height());
    x += nameWidth + labelSpacing;
    if (row.start) {
        out.time = QString::fromStdString(prettyDescription(*row.start));
        const double timeWidth = bodyMetrics.horizontalAdvance(out.time);
        out.timeRect = QRectF(x, g.label.top(), timeWidth + 1, g.label.height());
        x += timeWidth + labelSpacing;
    }
    out.end = x;
    return out;
}

// A one-line text of the label laid out where it is drawn (vertically centred in `rect`).
double layOutLine(QTextLayout& layout, const QRectF& rect) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double top = rect.top();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        top = rect.top() + (rect.height() - line.height()) / 2;
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return top;
}

QColor selectionColor() { return style::color("plum-50"); }

// UTF-16 units of UTF-8 text without decoding it: one a sequence, two for
// four-byte ones (only an estimate's input; malformed text counts roughly).
std::uint32_t utf16Length(std::string_view text) {
    std::uint32_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

} // namespace
} // namespace meeting_transcript

// ---- model ----

int TranscriptModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

TranscriptModel::Row TranscriptModel::row(int index) const {
    const Line& line = rows_[static_cast<std::size_t>(index)];
    const Voice& voice = voices_[line.voice];
    Row r;
    r.displayName = voice.displayName;
    r.initials = voice.initials;
    r.speaker = voice.speaker ? &*voice.speaker : nullptr;
    r.start = line.start;
    r.end = line.end;
    r.text = transcript_->transcription.messages[static_cast<std::size_t>(index)].payload.content.view();
    r.length = static_cast<int>(line.length);
    return r;
}

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row r = row(index.row());
    if (role == Qt::DisplayRole) return r.content();
    if (role == Qt::AccessibleTextRole) return meeting_transcript::shownName(r) + QStringLiteral(": ") + r.content();
    return {};
}

QString TranscriptModel::initials(const QString& displayName) {
    QString out;
    for (const QString& piece : displayName.split(u' ')) {
        if (piece.isEmpty() || piece.toLower() == QStringLiteral("speaker")) continue;
        out += piece.at(0).isHighSurrogate() && piece.size() > 1 ? piece.left(2) : piece.left(1);
    }
    return out;
}

void TranscriptModel::setTranscript(std::shared_ptr<const LoadedTranscript> transcript, const QDateTime& startedAt,
                                    const std::vector<MeetingSpeaker>& speakers) {
    beginResetModel();
    transcript_ = std::move(transcript);
    rows_.clear();
    voices_.clear();
    playing_.clear();
    hovered_.reset();
    tapped_.reset();
    chipHovered_.reset();
    selection_.reset();
    if (transcript_) {
        const auto& messages = transcript_->transcription.messages;
        rows_.reserve(messages.size());
        const std::int64_t startedAtMs = startedAt.toMSecsSinceEpoch();
        std::unordered_map<std::string_view, std::uint32_t> voiceOf; // views of the messages' labels
        for (std::size_t i = 0; i < messages.size(); ++i) {
            Line r;
            const std::string& label = messages[i].from.name;
            const auto [voice, added] = voiceOf.try_emplace(label, static_cast<std::uint32_t>(voices_.size()));
            if (added) {
                Voice v;
                v.displayName = QString::fromStdString(label).replace(u'_', u' ');
                v.initials = initials(v.displayName);
                voices_.push_back(std::move(v));
            }
            r.voice = voice->second;
            r.length = meeting_transcript::utf16Length(messages[i].payload.content.view());
            r.start = transcript_->startOffset(i, startedAtMs);
            r.end = transcript_->endOffset(i, startedAtMs);
            rows_.push_back(r);
        }
    }
    for (auto& v : voices_) v.speaker = MeetingViewModel::speaker(v.displayName.toStdString(), speakers);
    for (int i = 0; i < rowCount(); ++i) {
        if (isPlaying(i)) playing_.push_back(i);
    }
    endResetModel();
}

void TranscriptModel::setSpeakers(const std::vector<MeetingSpeaker>& speakers) {
    if (rows_.empty()) return;
    for (auto& v : voices_) v.speaker = MeetingViewModel::speaker(v.displayName.toStdString(), speakers);
    // The pill and the name may change size: every row is measured again.
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}

bool TranscriptModel::isPlaying(int index) const {
    if (index < 0 || index >= rowCount()) return false;
    const Line& r = rows_[static_cast<std::size_t>(index)];
    if (!r.start || !r.end || *r.end < *r.start) return false;
    return *r.start <= displayTime_ && displayTime_ <= *r.end;
}

void TranscriptModel::changed(int index) {
    if (index < 0 || index >= rowCount()) return;
    const QModelIndex at = this->index(index);
    Q_EMIT dataChanged(at, at);
}

void TranscriptModel::setPlayback(bool loaded, double displayTime) {
    if (loaded != loaded_) {
        loaded_ = loaded;
        displayTime_ = displayTime;
        playing_.clear();
        for (int i = 0; i < rowCount(); ++i) {
            if (isPlaying(i)) playing_.push_back(i);
        }
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    if (displayTime == displayTime_) return;
    displayTime_ = displayTime;
    // One pass over the offsets; only rows whose mark changes are redrawn.
    std::vector<int> now;
    for (int i = 0; i < rowCount(); ++i) {
        if (isPlaying(i)) now.push_back(i);
    }
    if (now == playing_) return;
    std::vector<int> differ;
    std::set_symmetric_difference(now.begin(), now.end(), playing_.begin(), playing_.end(), std::back_inserter(differ));
    playing_ = std::move(now);
    for (int i : differ) changed(i);
}

void TranscriptModel::setHovered(std::optional<int> index) {
    if (index == hovered_) return;
    const auto before = hovered_;
    hovered_ = index;
    if (before) changed(*before);
    if (index) changed(*index);
}

void TranscriptModel::setTapped(std::optional<int> index) {
    if (index == tapped_) return;
    const auto before = tapped_;
    tapped_ = index;
    if (before) changed(*before);
    if (index) changed(*index);
}

void TranscriptModel::setChipHovered(std::optional<int> index) {
    if (index == chipHovered_) return;
    const auto before = chipHovered_;
    chipHovered_ = index;
    if (before) changed(*before);
    if (index) changed(*index);
}

void TranscriptModel::setSelection(std::optional<TextSelection> selection) {
    if (selection == selection_) return;
    const auto before = std::exchange(selection_, std::move(selection));
    if (before) changed(before->row);
    if (selection_ && (!before || before->row != selection_->row)) changed(selection_->row);
}

void TranscriptModel::setSearch(std::optional<QString> term, std::optional<int> activeIndex) {
    const bool termChanged = term != search_;
    const auto beforeActive = active_;
    search_ = std::move(term);
    active_ = activeIndex;
    if (termChanged) {
        if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    if (beforeActive != active_) {
        if (beforeActive) changed(*beforeActive);
        if (active_) changed(*active_);
    }
}

// ---- delegate ----

TranscriptRowDelegate::Geometry TranscriptRowDelegate::geometry(const TranscriptModel::Row& row, double width) {
    Geometry g;
    const double inner = std::max(0.0, width - 2 * MeetingTranscript::horizontalPadding);
    const double pillSide = row.speaker ? meeting_transcript::chipSize : meeting_transcript::placeholderSize;
    const double pillHeight = row.speaker ? meeting_transcript::chipSize + meeting_transcript::chipBadgeRoom : meeting_transcript::placeholderSize;
    g.pill = QRectF(MeetingTranscript::horizontalPadding, meeting_transcript::rowPaddingV, pillSide, pillSide);
    if (row.speaker) {
        g.chip = row.speaker->type == MeetingSpeaker::SpeakerType::confirmed ? ConfirmedSpeaker::hitArea(g.pill)
                                                                             : UnconfirmedSpeaker::hitArea(g.pill);
    }
    const double columnX = MeetingTranscript::horizontalPadding + pillSide + meeting_transcript::pillToColumn;
    const double columnWidth = std::max(0.0, inner - pillSide - meeting_transcript::pillToColumn);
    g.label = QRectF(columnX, meeting_transcript::rowPaddingV, columnWidth, meeting_transcript::labelHeight);
    const double body = meeting_transcript::textHeight(row.content(), columnWidth);
    g.text = QRectF(columnX, meeting_transcript::rowPaddingV + meeting_transcript::labelHeight + meeting_transcript::labelToText, columnWidth, body);
    g.height = meeting_transcript::rowPaddingV + std::max(pillHeight, meeting_transcript::labelHeight + meeting_transcript::labelToText + body) + meeting_transcript::rowPaddingV;
    return g;
}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const TranscriptModel*>(index.model());
    const int width = option.rect.width();
    return {width, static_cast<int>(std::ceil(geometry(model->row(index.row()), width).height + meeting_transcript::rowSpacing))};
}

int TranscriptRowDelegate::estimatedHeight(const TranscriptModel::Row& row, int width) {
    static const double charWidth = QFontMetricsF(meeting_transcript::bodyFont()).averageCharWidth();
    static const double lineHeight = QFontMetricsF(meeting_transcript::bodyFont()).height();
    const double pillSide = row.speaker ? meeting_transcript::chipSize : meeting_transcript::placeholderSize;
    const double pillHeight = row.speaker ? meeting_transcript::chipSize + meeting_transcript::chipBadgeRoom : meeting_transcript::placeholderSize;
    const double column = std::max(1.0, width - 2.0 * MeetingTranscript::horizontalPadding - pillSide - meeting_transcript::pillToColumn);
    const double lines = std::max(1.0, std::ceil(double(row.length) * charWidth / column));
    const double body = lines * lineHeight;
    return static_cast<int>(std::ceil(meeting_transcript::rowPaddingV * 2 +
                                      std::max(pillHeight, meeting_transcript::labelHeight + meeting_transcript::labelToText + body) +
                                      meeting_transcript::rowSpacing));
}

std::optional<TranscriptRowDelegate::PartText> TranscriptRowDelegate::partText(const TranscriptModel::Row& row, double width,
                                                                              TranscriptModel::TextPart part) {
    const Geometry g = geometry(row, width);
    if (part == TranscriptModel::TextPart::content) return PartText{row.content(), g.text};
    const auto label = meeting_transcript::labelTexts(row, g);
    if (part == TranscriptModel::TextPart::name) return PartText{label.name, label.nameRect};
    if (label.time.isEmpty()) return std::nullopt;
    return PartText{label.time, label.timeRect};
}

int TranscriptRowDelegate::positionAt(const TranscriptModel::Row& row, double width, TranscriptModel::TextPart part, QPointF point) {
    const auto text = partText(row, width, part);
    if (!text) return 0;
    if (part == TranscriptModel::TextPart::content) {
        QTextLayout layout(text->text, meeting_transcript::bodyFont());
        meeting_transcript::layOutText(layout, text->rect.width());
        const QPointF at = point - text->rect.topLeft();
        if (layout.lineCount() == 0) return 0;
        // Above the text: its start; below it: its end; else the nearest place on the line at that height.
        if (at.y() < 0) return 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (at.y() < line.y() + line.height()) return line.xToCursor(at.x());
        }
        return static_cast<int>(text->text.size());
    }
    QTextLayout layout(text->text, part == TranscriptModel::TextPart::name ? meeting_transcript::nameFont() : meeting_transcript::bodyFont());
    meeting_transcript::layOutLine(layout, text->rect);
    return layout.lineCount() ? layout.lineAt(0).xToCursor(point.x() - text->rect.left()) : 0;
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const TranscriptModel*>(index.model());
    const int i = index.row();
    const TranscriptModel::Row row = model->row(i);
    const bool loaded = model->loaded();
    const bool hovered = model->hovered() == i;
    const bool playing = model->isPlaying(i);
    const bool search = model->inSearchMode();
    const QRectF rect = QRectF(option.rect).adjusted(0, 0, 0, -meeting_transcript::rowSpacing);

    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (hovered && model->tapped() == i) {
        // The pulse of a click, about the row's centre.
        painter->translate(rect.center());
        painter->scale(meeting_transcript::tappedScale, meeting_transcript::tappedScale);
        painter->translate(-rect.center());
    }
    QPainterPath clip;
    clip.addRoundedRect(rect, meeting_transcript::rowCornerRadius, meeting_transcript::rowCornerRadius);
    painter->setClipPath(clip);
    if (hovered && loaded) {
        QColor fill = style::color("pale-red");
        fill.setAlphaF(meeting_transcript::hoverOpacity);
        painter->fillPath(clip, fill);
    }
    painter->translate(rect.topLeft());
    const Geometry g = geometry(row, rect.width());

    // Pill: the speaker's chip, or the initials on a plain square.
    if (row.speaker) {
        const bool chipHovered = model->chipHovered() == i;
        if (row.speaker->type == MeetingSpeaker::SpeakerType::confirmed) {
            ConfirmedSpeaker::paint(*painter, g.pill, *row.speaker, meeting_transcript::bodyFont(), chipHovered);
        } else {
            UnconfirmedSpeaker::paint(*painter, g.pill, *row.speaker, meeting_transcript::bodyFont(), chipHovered);
        }
    } else {
        QPainterPath square;
        square.addRoundedRect(g.pill, meeting_transcript::placeholderRadius, meeting_transcript::placeholderRadius);
        painter->fillPath(square, style::color("frost"));
        painter->setFont(meeting_transcript::bodyFont());
        painter->setPen(style::color("dark-headings"));
        painter->drawText(g.pill, Qt::AlignCenter, row.initials);
    }

    // Label: name, time, playback mark.
    const auto label = meeting_transcript::labelTexts(row, g);
    const auto& selection = model->selection();
    const auto selectionIn = [&](TranscriptModel::TextPart part) -> QList<QTextLayout::FormatRange> {
        if (!selection || selection->row != i || selection->part != part || selection->isEmpty()) return {};
        QTextCharFormat format;
        format.setBackground(meeting_transcript::selectionColor());
        const int from = std::min(selection->anchor, selection->position);
        return {{from, std::abs(selection->position - selection->anchor), format}};
    };
    const auto drawLine = [&](const QString& text, const QFont& font, const QRectF& rect, TranscriptModel::TextPart part) {
        QTextLayout layout(text, font, painter->device());
        layout.setFormats(selectionIn(part));
        const double top = meeting_transcript::layOutLine(layout, rect);
        layout.draw(painter, QPointF(rect.left(), top));
    };
    painter->setPen(style::color("dark-headings"));
    drawLine(label.name, meeting_transcript::nameFont(), label.nameRect, TranscriptModel::TextPart::name);
    if (!label.time.isEmpty()) {
        painter->setPen(style::color(loaded && hovered ? "dark-headings" : "dark-body"));
        drawLine(label.time, meeting_transcript::bodyFont(), label.timeRect, TranscriptModel::TextPart::time);
    }
    const double x = label.end;
    if (playing && loaded) {
        const QRectF dot(x, g.label.center().y() - meeting_transcript::playingDotSize / 2, meeting_transcript::playingDotSize, meeting_transcript::playingDotSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(style::color("links"));
        painter->drawEllipse(dot);
    } else if (hovered && loaded) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap icon = style::icon("speaker-volume-high", {meeting_transcript::hoverIconSize, meeting_transcript::hoverIconSize}, style::color("links"), ratio);
        painter->drawPixmap(QRectF(x, g.label.center().y() - meeting_transcript::hoverIconSize / 2, meeting_transcript::hoverIconSize, meeting_transcript::hoverIconSize), icon, QRectF(icon.rect()));
    }

    // Text: plain, or with the search term marked; the selection over either.
    const QString content = row.content();
    QTextLayout layout(content, meeting_transcript::bodyFont(), painter->device());
    QList<QTextLayout::FormatRange> marks;
    const bool active = search && model->activeSearchIndex() == i;
    if (search) {
        QTextCharFormat format;
        // Lighter than a selection ("plum-50"), so a mark never reads as selected text.
        format.setBackground(style::color(active ? "peach" : "plum-25"));
        for (const auto& [start, length] : HighlightedText::occurrences(content, *model->searchTerm())) {
            marks.append({start, length, format});
        }
    }
    marks.append(selectionIn(TranscriptModel::TextPart::content));
    layout.setFormats(marks);
    const double y = meeting_transcript::layOutText(layout, g.text.width());
    if (active) {
        QPainterPath back;
        back.addRoundedRect(QRectF(g.text.topLeft(), QSizeF(g.text.width(), y)), meeting_transcript::searchMarkRadius, meeting_transcript::searchMarkRadius);
        painter->fillPath(back, style::color("neutral-75"));
    }
    painter->setPen(style::color(!search && loaded && (playing || hovered) ? "dark-headings" : "dark-body"));
    layout.draw(painter, g.text.topLeft());
    painter->restore();
}

// ---- list ----

TranscriptListView::TranscriptListView(QWidget* parent) : QAbstractItemView(parent) {
    setObjectName("transcriptList");
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // A click gives the keyboard to the list, for the copy key.
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TranscriptModel* TranscriptListView::rows() const { return dynamic_cast<TranscriptModel*>(model()); }

void TranscriptListView::setModel(QAbstractItemModel* model) {
    QAbstractItemView::setModel(model);
    if (model) connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleDelayedItemsLayout(); });
}

void TranscriptListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    scheduleDelayedItemsLayout();
}

QAbstractScrollArea* TranscriptListView::scrollArea() {
    if (scrollArea_) return scrollArea_;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area || !area->viewport()->isAncestorOf(this)) continue;
        scrollArea_ = area;
        viewport_ = area->viewport();
        area->viewport()->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { measureNearScreen(); });
        break;
    }
    return scrollArea_;
}

int TranscriptListView::rowWidth() const {
    int width = viewport()->width();
    if (auto* area = scrollArea_.data()) {
        const QScrollBar* bar = area->verticalScrollBar();
        if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !bar->isVisible()) width -= bar->sizeHint().width();
    }
    return std::max(0, width);
}

QRect TranscriptListView::shownRect() {
    QRect shown = viewport()->rect();
    if (auto* area = scrollArea()) {
        QWidget* screen = area->viewport();
        shown &= QRect(viewport()->mapFrom(screen, QPoint(0, 0)), screen->size());
    }
    return shown;
}

// Heights are kept in a Fenwick tree: a row's top and the row at a height take log(rows).
void TranscriptListView::addHeight(int row, int delta) {
    for (int i = row + 1; i <= static_cast<int>(tree_.size()); i += i & -i) tree_[static_cast<std::size_t>(i - 1)] += delta;
    total_ += delta;
}

int TranscriptListView::rowTop(int row) const {
    int sum = 0;
    for (int i = std::min(row, static_cast<int>(tree_.size())); i > 0; i -= i & -i) sum += tree_[static_cast<std::size_t>(i - 1)];
    return sum;
}

int TranscriptListView::rowAt(int y) const {
    if (y < 0 || y >= total_) return -1;
    int at = 0;
    int step = 1;
    while (step * 2 <= static_cast<int>(tree_.size())) step *= 2;
    for (; step > 0; step /= 2) {
        const int next = at + step;
        if (next <= static_cast<int>(tree_.size()) && tree_[static_cast<std::size_t>(next - 1)] <= y) {
            at = next;
            y -= tree_[static_cast<std::size_t>(next - 1)];
        }
    }
    return at;
}

QStyleOptionViewItem TranscriptListView::rowOption(int row) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(model()->index(row, 0));
    return option;
}

void TranscriptListView::doItemsLayout() {
    QAbstractItemView::doItemsLayout();
    const TranscriptModel* model = rows();
    const int count = model ? model->rowCount() : 0;
    width_ = rowWidth();
    // Every row counts with its estimate; those near the screen are measured next.
    heights_.resize(static_cast<std::size_t>(count));
    measured_.assign(static_cast<std::size_t>(count), 0);
    measuredCount_ = 0;
    tree_.assign(static_cast<std::size_t>(count), 0);
    total_ = 0;
    for (int r = 0; r < count; ++r) {
        const int h = TranscriptRowDelegate::estimatedHeight(model->row(r), width_);
        heights_[static_cast<std::size_t>(r)] = h;
        tree_[static_cast<std::size_t>(r)] += h;
        const int parent = r + 1 + ((r + 1) & -(r + 1));
        if (parent <= count) tree_[static_cast<std::size_t>(parent - 1)] += tree_[static_cast<std::size_t>(r)];
        total_ += h;
    }
    updateGeometries();
    postMeasure();
    viewport()->update();
}

// Once the page's layouts pending now are done: a list just shown or resized
// has its final width by then, and rows measured at a passing width are not wasted.
void TranscriptListView::postMeasure() {
    if (measurePosted_) return;
    measurePosted_ = true;
    QMetaObject::invokeMethod(this, [this] {
        measurePosted_ = false;
        if (rowWidth() != width_) doItemsLayout();
        else measureNearScreen();
    }, Qt::QueuedConnection);
}

bool TranscriptListView::measure(int row) {
    if (row < 0 || row >= static_cast<int>(heights_.size()) || measured_[static_cast<std::size_t>(row)]) return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, width_, 0);
    const QModelIndex index = model()->index(row, 0);
    const int height = itemDelegateForIndex(index)->sizeHint(option, index).height();
    measured_[static_cast<std::size_t>(row)] = 1;
    ++measuredCount_;
    const int delta = height - heights_[static_cast<std::size_t>(row)];
    if (delta == 0) return false;
    heights_[static_cast<std::size_t>(row)] = height;
    addHeight(row, delta);
    return true;
}

void TranscriptListView::measureNearScreen() {
    if (measuring_ || heights_.empty() || !isVisible()) return;
    measuring_ = true;
    const QRect shown = shownRect();
    // The row at the top of the screen stays where it is while rows above it change height.
    const int anchor = shown.isEmpty() ? -1 : rowAt(std::max(0, shown.top()));
    const int anchorTop = anchor >= 0 ? rowTop(anchor) : 0;
    const int margin = std::max(shown.height(), 200);
    const int from = shown.isEmpty() ? 0 : shown.top() - margin;
    const int to = shown.isEmpty() ? 0 : shown.bottom() + margin;
    bool changed = false;
    if (!shown.isEmpty()) {
        // Measured rows may be shorter than estimated: more rows come into reach.
        int first = std::max(0, rowAt(std::max(0, from)));
        for (int r = first; r >= 0 && r < static_cast<int>(heights_.size()) && rowTop(r) <= to; ++r) changed |= measure(r);
    }
    if (changed) {
        updateGeometries();
        viewport()->update();
        if (anchor >= 0 && scrollArea_ && rowTop(anchor) != anchorTop) {
            // The page's range follows the new height before it moves by the difference.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QScrollBar* bar = scrollArea_->verticalScrollBar();
            bar->setValue(bar->value() + rowTop(anchor) - anchorTop);
        }
    }
    measuring_ = false;
}

void TranscriptListView::updateGeometries() {
    QAbstractItemView::updateGeometries();
    // The page scrolls, not the list: it is as tall as its rows.
    const int height = heights_.empty() ? 0 : total_;
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

QRect TranscriptListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= static_cast<int>(heights_.size())) return {};
    return QRect(0, rowTop(index.row()), width_, heights_[static_cast<std::size_t>(index.row())]);
}

QModelIndex TranscriptListView::indexAt(const QPoint& point) const {
    if (!model() || point.x() < 0 || point.x() >= width_) return {};
    const int row = rowAt(point.y());
    return row < 0 || row >= model()->rowCount() ? QModelIndex() : model()->index(row, 0);
}

QRect TranscriptListView::rowRect(int index) {
    if (!model() || index < 0 || index >= model()->rowCount()) return {};
    // A layout still pending is done now, so the answer is current.
    executeDelayedItemsLayout();
    if (measure(index)) updateGeometries();
    return visualRect(model()->index(index, 0)).translated(viewport()->pos());
}

std::optional<int> TranscriptListView::chipAt(QPoint point) const {
    const auto* model = rows();
    const QModelIndex at = indexAt(point);
    if (!model || !at.isValid()) return std::nullopt;
    // As the delegate lays the row out: its rect less the gap below it.
    const QRect rect = visualRect(at);
    const auto g = TranscriptRowDelegate::geometry(model->row(at.row()), rect.width());
    if (!g.chip.translated(rect.topLeft()).contains(QPointF(point))) return std::nullopt;
    return at.row();
}

std::optional<std::pair<int, TranscriptModel::TextPart>> TranscriptListView::textAt(QPoint point) const {
    const auto* model = rows();
    const QModelIndex at = indexAt(point);
    if (!model || !at.isValid()) return std::nullopt;
    const QRect rect = visualRect(at);
    const QPointF inRow = QPointF(point - rect.topLeft());
    using Part = TranscriptModel::TextPart;
    for (Part part : {Part::name, Part::time, Part::content}) {
        const auto text = TranscriptRowDelegate::partText(model->row(at.row()), rect.width(), part);
        if (text && text->rect.contains(inRow)) return std::pair(at.row(), part);
    }
    return std::nullopt;
}

QString TranscriptListView::selectedText() const {
    const auto* model = rows();
    if (!model || !model->selection() || model->selection()->isEmpty()) return {};
    const auto& s = *model->selection();
    if (s.row >= model->rowCount()) return {};
    const auto text = TranscriptRowDelegate::partText(model->row(s.row), width_, s.part);
    if (!text) return {};
    return text->text.mid(std::min(s.anchor, s.position), std::abs(s.position - s.anchor));
}

void TranscriptListView::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    bool unmeasured = false;
    for (int r = std::max(0, rowAt(std::max(0, area.top()))); r >= 0 && r < static_cast<int>(heights_.size()); ++r) {
        const QRect rect = visualRect(model()->index(r, 0));
        if (rect.top() > area.bottom()) break;
        unmeasured |= !measured_[static_cast<std::size_t>(r)];
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = rect;
        const QModelIndex index = model()->index(r, 0);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    // Rows came on screen another way than by scrolling (the page above them
    // changed): measured right after, and drawn again.
    if (unmeasured) postMeasure();
}

void TranscriptListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // The model's changes are marks (playing, hover, search, selection, the
    // pulse), never heights: the rows are drawn again, nothing is measured.
    // New rows and speakers come as a reset or a layout change, which lay out anew.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TranscriptListView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    // Another width wraps the texts anew: the heights are estimated and measured again.
    if (event->size().width() != event->oldSize().width()) postMeasure();
}

void TranscriptListView::showEvent(QShowEvent* event) {
    QAbstractItemView::showEvent(event);
    // Found before the first layout, so the rows keep the room of the page's scroll bar from the start.
    scrollArea();
    postMeasure();
}

bool TranscriptListView::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_ && watched == viewport_.data() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) postMeasure();
    return QAbstractItemView::eventFilter(watched, event);
}

void TranscriptListView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // A press on a chip belongs to the chip: the row neither plays nor pulses.
    chipPressed_ = event->button() == Qt::LeftButton ? chipAt(point) : std::nullopt;
    if (chipPressed_) {
        event->accept();
        return;
    }
    drag_.reset();
    if (auto* model = rows(); model && event->button() == Qt::LeftButton) {
        model->setSelection(std::nullopt);
        if (const auto text = textAt(point)) {
            const QRect rect = visualRect(model->index(text->first));
            const int at = TranscriptRowDelegate::positionAt(model->row(text->first), rect.width(), text->second, QPointF(point - rect.topLeft()));
            model->setSelection(TranscriptModel::TextSelection{text->first, text->second, at, at});
            drag_ = Drag{point, false};
        }
    }
    QAbstractItemView::mousePressEvent(event);
}

void TranscriptListView::mouseDoubleClickEvent(QMouseEvent* event) {
    chipPressed_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : std::nullopt;
    if (chipPressed_) {
        event->accept();
        return;
    }
    // A second click is a click of its own.
    mousePressEvent(event);
}

void TranscriptListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    auto* model = rows();
    if (drag_ && model && (event->buttons() & Qt::LeftButton) && model->selection()) {
        if ((point - drag_->pressedAt).manhattanLength() >= QApplication::startDragDistance()) drag_->selecting = true;
        if (drag_->selecting) {
            // The selection stays in the text it began in, however far the pointer goes.
            auto selection = *model->selection();
            const QRect rect = visualRect(model->index(selection.row));
            selection.position = TranscriptRowDelegate::positionAt(model->row(selection.row), rect.width(), selection.part, QPointF(point - rect.topLeft()));
            model->setSelection(selection);
            event->accept();
            return;
        }
    }
    QAbstractItemView::mouseMoveEvent(event);
    const QModelIndex at = indexAt(point);
    if (onHover) onHover(at.isValid() ? std::optional<int>(at.row()) : std::nullopt);
    if (onChipHover) onChipHover(chipAt(point));
}

void TranscriptListView::mouseReleaseEvent(QMouseEvent* event) {
    if (const auto pressed = std::exchange(chipPressed_, std::nullopt)) {
        event->accept();
        if (event->button() == Qt::LeftButton && chipAt(event->position().toPoint()) == pressed && onChipClicked) onChipClicked(*pressed);
        return;
    }
    // A drag over a text selected it: no click.
    if (const auto drag = std::exchange(drag_, std::nullopt); drag && drag->selecting && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QAbstractItemView::mouseReleaseEvent(event);
}

void TranscriptListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty()) NSPasteboard::copy(*platform::Pasteboard::general(), text.toStdString());
        event->accept();
        return;
    }
    // Other keys belong to the page.
    event->ignore();
}

void TranscriptListView::leaveEvent(QEvent* event) {
    QAbstractItemView::leaveEvent(event);
    if (onHover) onHover(std::nullopt);
    if (onChipHover) onChipHover(std::nullopt);
}

// ---- section ----

MeetingTranscript::MeetingTranscript(std::shared_ptr<MeetingViewModel> viewModel,
                                     std::shared_ptr<AudioPlayerViewModel> audioPlayer, QDateTime startedAt, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), audioPlayer_(std::move(audioPlayer)), startedAt_(std::move(startedAt)) {
    setObjectName("meetingTranscript");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    header_ = new QHBoxLayout;
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(style::defaultSpacing);
    auto* title = new QLabel(localized("Transcript"), this);
    title->setObjectName("transcriptTitle");
    title->setFont(style::font("MatterSQTrial-Regular", 18));
    style::setTextColor(*title, "dark-headings");
    title->setContentsMargins(horizontalPadding, 0, 0, 0);
    header_->addWidget(title);
    header_->addStretch();
    column->addLayout(header_);

    model_ = new TranscriptModel(this);
    delegate_ = new TranscriptRowDelegate(this);
    list_ = new TranscriptListView(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->onHover = [this](std::optional<int> index) { model_->setHovered(index); };
    list_->onChipHover = [this](std::optional<int> index) { model_->setChipHovered(index); };
    list_->onChipClicked = [this](int index) { speakerChipClicked(index); };
    connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { messageClicked(index.row()); });
    list_->hide();
    column->addWidget(list_);
    column->addStretch();

    renderSource(viewModel_->source.value());
    renderSourceText(viewModel_->sourceText.value());
    model_->setPlayback(audioPlayer_->loadingState.value().is<AudioPlayerViewModel::LoadingState::Success>(),
                        audioPlayer_->displayTime.value());
    subscriptions_.push_back(viewModel_->source.sink(DispatchQueue::main(), [this](const auto& s) { renderSource(s); }));
    subscriptions_.push_back(viewModel_->sourceText.sink(DispatchQueue::main(), [this](const auto& t) { renderSourceText(t); }));
    subscriptions_.push_back(viewModel_->speakers.sink(DispatchQueue::main(), [this](const auto& s) { model_->setSpeakers(s); }));
    subscriptions_.push_back(audioPlayer_->loadingState.sink(DispatchQueue::main(), [this](const AudioPlayerViewModel::LoadingState& s) {
        model_->setPlayback(s.is<AudioPlayerViewModel::LoadingState::Success>(), audioPlayer_->displayTime.value());
    }));
    subscriptions_.push_back(audioPlayer_->displayTime.sink(DispatchQueue::main(), [this](double t) {
        model_->setPlayback(model_->loaded(), t);
    }));
}

void MeetingTranscript::renderSource(const MeetingViewModel::SourceState& state) {
    const auto* success = state.get<MeetingViewModel::SourceState::Success>();
    if (!success) {
        list_->hide();
        return;
    }
    if (model_->transcript() != success->value) model_->setTranscript(success->value, startedAt_, viewModel_->speakers.value());
    list_->show();
}

void MeetingTranscript::renderSourceText(const std::optional<std::string>& text) {
    sourceText_ = text;
    if (text && !copy_) {
        // The text copied is the one current when the button is pressed.
        copy_ = new VmTooltipButtonGroup({{VmTooltipOption::copyToClipboard, [this] {
                                              if (!sourceText_) return;
                                              Telemetry::recordV2(telemetry::Command::meeting_detail_transcript_copied, {});
                                              NSPasteboard::copy(*platform::Pasteboard::general(), *sourceText_);
                                          }}},
                                         12, false, this);
        copy_->setObjectName("transcriptCopy");
        header_->insertWidget(1, copy_);
    }
    if (copy_) copy_->setVisible(text.has_value());
}

void MeetingTranscript::setSearchString(std::optional<QString> searchString) {
    model_->setSearch(std::move(searchString), model_->activeSearchIndex());
}

void MeetingTranscript::setActiveSearchArrowIndex(std::optional<int> index) { model_->setSearch(model_->searchTerm(), index); }

QRect MeetingTranscript::rowRect(int index) {
    const QRect r = list_->rowRect(index);
    if (r.isNull()) return {};
    return r.translated(list_->pos());
}

void MeetingTranscript::messageClicked(int index) {
    if (index < 0 || index >= model_->rowCount()) return;
    audioPlayer_->playIfNotPlaying();
    audioPlayer_->seek(model_->row(index).start);
    // The pulse: drawn larger now, back to size on the next turn of the main queue.
    model_->setTapped(index);
    QPointer<MeetingTranscript> self(this);
    DispatchQueue::main().async([self] {
        if (self) self->model_->setTapped(std::nullopt);
    });
}

void MeetingTranscript::speakerChipClicked(int index) {
    if (index < 0 || index >= model_->rowCount() || !model_->row(index).speaker) return;
    const MeetingSpeaker speaker = *model_->row(index).speaker;
    // A chip starts with its sheet closed; the one clicked before lets its sheet go.
    delete confirmedSheet_.data();
    delete unconfirmedSheet_.data();
    if (speaker.type == MeetingSpeaker::SpeakerType::confirmed) {
        confirmedSheet_ = new ConfirmedSpeakerSheet(speaker, viewModel_, *this);
        confirmedSheet_->setShowReassignDialog(true);
    } else {
        unconfirmedSheet_ = new UnconfirmedSpeakerSheet(viewModel_, speaker, *this);
        unconfirmedSheet_->clicked();
    }
}

SpeakerSheet* MeetingTranscript::speakerSheet() const {
    if (confirmedSheet_ && confirmedSheet_->dialog()) return confirmedSheet_->dialog();
    if (unconfirmedSheet_ && unconfirmedSheet_->sheet()) return unconfirmedSheet_->sheet();
    return nullptr;
}

} // namespace velmora::app
