#include "Velmora/meetings/MeetingTranscript.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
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

} // namespace
} // namespace meeting_transcript

// ---- model ----

int TranscriptModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(rows_.size()); }

QVariant TranscriptModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = row(index.row());
    if (role == Qt::DisplayRole) return r.content;
    if (role == Qt::AccessibleTextRole) return meeting_transcript::shownName(r) + QStringLiteral(": ") + r.content;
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
    playing_.clear();
    hovered_.reset();
    tapped_.reset();
    chipHovered_.reset();
    if (transcript_) {
        const auto& messages = transcript_->transcription.messages;
        rows_.reserve(messages.size());
        const std::int64_t startedAtMs = startedAt.toMSecsSinceEpoch();
        for (std::size_t i = 0; i < messages.size(); ++i) {
            Row r;
            r.content = QString::fromUtf8(messages[i].payload.content.view());
            r.displayName = QString::fromStdString(messages[i].from.name).replace(u'_', u' ');
            r.initials = initials(r.displayName);
            r.start = transcript_->startOffset(i, startedAtMs);
            r.end = transcript_->endOffset(i, startedAtMs);
            rows_.push_back(std::move(r));
        }
    }
    for (auto& r : rows_) r.speaker = MeetingViewModel::speaker(r.displayName.toStdString(), speakers);
    for (int i = 0; i < rowCount(); ++i) {
        if (isPlaying(i)) playing_.push_back(i);
    }
    endResetModel();
}

void TranscriptModel::setSpeakers(const std::vector<MeetingSpeaker>& speakers) {
    if (rows_.empty()) return;
    for (auto& r : rows_) r.speaker = MeetingViewModel::speaker(r.displayName.toStdString(), speakers);
    // The pill and the name may change size: every row is measured again.
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}

bool TranscriptModel::isPlaying(int index) const {
    if (index < 0 || index >= rowCount()) return false;
    const Row& r = row(index);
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
    const double body = meeting_transcript::textHeight(row.content, columnWidth);
    g.text = QRectF(columnX, meeting_transcript::rowPaddingV + meeting_transcript::labelHeight + meeting_transcript::labelToText, columnWidth, body);
    g.height = meeting_transcript::rowPaddingV + std::max(pillHeight, meeting_transcript::labelHeight + meeting_transcript::labelToText + body) + meeting_transcript::rowPaddingV;
    return g;
}

QSize TranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const TranscriptModel*>(index.model());
    // Rows take the list's whole width; their height follows from it.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (width != heightsWidth_ || static_cast<int>(heights_.size()) != model->rowCount()) {
        heightsWidth_ = width;
        heights_.assign(static_cast<std::size_t>(model->rowCount()), -1);
    }
    int& height = heights_[static_cast<std::size_t>(index.row())];
    if (height < 0) height = static_cast<int>(std::ceil(geometry(model->row(index.row()), width).height + meeting_transcript::rowSpacing));
    return {width, height};
}

void TranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = static_cast<const TranscriptModel*>(index.model());
    const int i = index.row();
    const TranscriptModel::Row& row = model->row(i);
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
    const QFontMetricsF nameMetrics(meeting_transcript::nameFont()), bodyMetrics(meeting_transcript::bodyFont());
    double x = g.label.left();
    const QString name = nameMetrics.elidedText(meeting_transcript::shownName(row), Qt::ElideRight, g.label.width() * 0.6);
    painter->setFont(meeting_transcript::nameFont());
    painter->setPen(style::color("dark-headings"));
    const double nameWidth = nameMetrics.horizontalAdvance(name);
    painter->drawText(QRectF(x, g.label.top(), nameWidth + 1, g.label.height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameWidth + meeting_transcript::labelSpacing;
    if (row.start) {
        const QString time = QString::fromStdString(prettyDescription(*row.start));
        painter->setFont(meeting_transcript::bodyFont());
        painter->setPen(style::color(loaded && hovered ? "dark-headings" : "dark-body"));
        const double timeWidth = bodyMetrics.horizontalAdvance(time);
        painter->drawText(QRectF(x, g.label.top(), timeWidth + 1, g.label.height()), Qt::AlignVCenter | Qt::AlignLeft, time);
        x += timeWidth + meeting_transcript::labelSpacing;
    }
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

    // Text: plain, or with the search term marked.
    QTextLayout layout(row.content, meeting_transcript::bodyFont(), painter->device());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    QList<QTextLayout::FormatRange> marks;
    const bool active = search && model->activeSearchIndex() == i;
    if (search) {
        QTextCharFormat format;
        // Marks that read on the row's ground: the current one stronger than the others.
        format.setBackground(style::color(active ? "oink" : "plum-50"));
        for (const auto& [start, length] : HighlightedText::occurrences(row.content, *model->searchTerm())) {
            marks.append({start, length, format});
        }
        layout.setFormats(marks);
    }
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(g.text.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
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

TranscriptListView::TranscriptListView(QWidget* parent) : QListView(parent) {
    setObjectName("transcriptList");
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRect TranscriptListView::rowRect(int index) {
    if (!model() || index < 0 || index >= model()->rowCount()) return {};
    // A layout still pending is done now, so the answer is current.
    executeDelayedItemsLayout();
    return visualRect(model()->index(index, 0)).translated(viewport()->pos());
}

std::optional<int> TranscriptListView::chipAt(QPoint point) const {
    const auto* rows = dynamic_cast<const TranscriptModel*>(model());
    const QModelIndex at = indexAt(point);
    if (!rows || !at.isValid()) return std::nullopt;
    // As the delegate lays the row out: its rect less the gap below it.
    const QRect rect = visualRect(at);
    const auto g = TranscriptRowDelegate::geometry(rows->row(at.row()), rect.width());
    if (!g.chip.translated(rect.topLeft()).contains(QPointF(point))) return std::nullopt;
    return at.row();
}

void TranscriptListView::mousePressEvent(QMouseEvent* event) {
    // A press on a chip belongs to the chip: the row neither plays nor pulses.
    chipPressed_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : std::nullopt;
    if (chipPressed_) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void TranscriptListView::mouseDoubleClickEvent(QMouseEvent* event) {
    chipPressed_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : std::nullopt;
    if (chipPressed_) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void TranscriptListView::mouseReleaseEvent(QMouseEvent* event) {
    if (const auto pressed = std::exchange(chipPressed_, std::nullopt)) {
        event->accept();
        if (event->button() == Qt::LeftButton && chipAt(event->position().toPoint()) == pressed && onChipClicked) onChipClicked(*pressed);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void TranscriptListView::updateGeometries() {
    QListView::updateGeometries();
    // The page scrolls, not the list: it is as tall as its rows.
    const int height = model() && model()->rowCount() ? contentsSize().height() : 0;
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void TranscriptListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // The model's changes are marks (playing, hover, search, the pulse), never
    // heights: the rows are drawn again without the list laying out every row
    // anew, which QListView does on any change of data. New rows and speakers
    // come as a reset or a layout change, which lay out as usual.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TranscriptListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Another width wraps the texts anew: every row is measured again.
    if (auto* d = dynamic_cast<TranscriptRowDelegate*>(itemDelegate()); d && event->size().width() != event->oldSize().width()) {
        d->forgetSizes();
        scheduleDelayedItemsLayout();
    }
}

void TranscriptListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (onHover) onHover(at.isValid() ? std::optional<int>(at.row()) : std::nullopt);
    if (onChipHover) onChipHover(chipAt(event->position().toPoint()));
}

void TranscriptListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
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
    // New rows or other speakers (pills of another size): measured anew.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { delegate_->forgetSizes(); });
    connect(model_, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { delegate_->forgetSizes(); });
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->onHover = [this](std::optional<int> index) { model_->setHovered(index); };
    list_->onChipHover = [this](std::optional<int> index) { model_->setChipHovered(index); };
    list_->onChipClicked = [this](int index) { speakerChipClicked(index); };
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { messageClicked(index.row()); });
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
