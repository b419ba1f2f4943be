#pragma once
// The transcript section of the meeting page: the "Transcript" header with
// its copy button, then one row per message (speaker pill, name, time from
// the meeting's start, playback mark, what was said). A row's speaker pill is
// the speaker's chip, which opens the sheet that names or renames the speaker;
// the rest of the row plays the recording. Rows follow the
// recording: those whose window holds the player's position are marked as
// playing, and a click on a row plays the recording from that message.
// During a search the term is marked in every message and the message with
// the active result is set off.
//
// The rows are a model, a list view and a painting delegate, kept by message
// index; message times are read once when the transcript arrives. The list is
// as tall as its rows (the page scrolls), and only rows on screen are drawn.
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include "Velmora/meetings/AudioPlayerViewModel.h"
#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QHBoxLayout;

namespace velmora::app {

class VmTooltipButtonGroup;

// The rows' contents, derived once per transcript (and per speakers list).
class TranscriptModel : public QAbstractListModel {
public:
    struct Row {
        QString content;
        QString displayName; // the label with "_" as " "
        QString initials;
        std::optional<double> start; // seconds from the meeting's start
        std::optional<double> end;
        std::optional<MeetingSpeaker> speaker;
    };

    explicit TranscriptModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setTranscript(std::shared_ptr<const LoadedTranscript> transcript, const QDateTime& startedAt,
                       const std::vector<MeetingSpeaker>& speakers);
    void setSpeakers(const std::vector<MeetingSpeaker>& speakers);
    const Row& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    const std::shared_ptr<const LoadedTranscript>& transcript() const { return transcript_; }

    // What every row is drawn with; a change repaints only the rows it touches.
    void setPlayback(bool loaded, double displayTime);
    void setHovered(std::optional<int> index);
    void setSearch(std::optional<QString> term, std::optional<int> activeIndex);
    void setTapped(std::optional<int> index);
    // The row whose speaker chip the pointer is over.
    void setChipHovered(std::optional<int> index);

    bool loaded() const { return loaded_; }
    double displayTime() const { return displayTime_; }
    std::optional<int> hovered() const { return hovered_; }
    std::optional<int> tapped() const { return tapped_; }
    std::optional<int> chipHovered() const { return chipHovered_; }
    const std::optional<QString>& searchTerm() const { return search_; }
    std::optional<int> activeSearchIndex() const { return active_; }
    // The position lies in the message's window, both ends included; a
    // message that ends before it starts never plays.
    bool isPlaying(int index) const;
    bool inSearchMode() const { return search_ && !search_->isEmpty(); }

    // "Speaker_A" gives "A", "Ann Lee Ross" "ALR", "Speaker" nothing.
    static QString initials(const QString& displayName);

private:
    void changed(int index);
    std::shared_ptr<const LoadedTranscript> transcript_;
    std::vector<Row> rows_;
    std::vector<int> playing_; // rows playing at the last position
    bool loaded_ = false;
    double displayTime_ = 0;
    std::optional<int> hovered_;
    std::optional<int> tapped_;
    std::optional<int> chipHovered_;
    std::optional<QString> search_;
    std::optional<int> active_;
};

// Paints one row; heights are measured once per width.
class TranscriptRowDelegate : public QStyledItemDelegate {
public:
    explicit TranscriptRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a row's parts lie for a row of `width` starting at the origin.
    struct Geometry {
        QRectF pill;
        QRectF chip; // where the speaker's chip takes clicks; empty without a speaker
        QRectF label;
        QRectF text;
        double height = 0;
    };
    static Geometry geometry(const TranscriptModel::Row& row, double width);
    void forgetSizes() const { heights_.clear(); }

private:
    mutable std::vector<int> heights_; // per row, for heightsWidth_
    mutable int heightsWidth_ = -1;
};

// The rows, as tall as their contents.
class TranscriptListView : public QListView {
public:
    explicit TranscriptListView(QWidget* parent = nullptr);
    // Where row `index` lies in this view, after any pending layout.
    QRect rowRect(int index);
    // The row whose speaker chip lies under `point` (viewport coordinates).
    std::optional<int> chipAt(QPoint point) const;

protected:
    void updateGeometries() override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    std::function<void(std::optional<int>)> onHover;
    std::function<void(std::optional<int>)> onChipHover;
    // A click that began and ended on a row's chip; it plays nothing.
    std::function<void(int)> onChipClicked;

private:
    std::optional<int> chipPressed_;
};

class MeetingTranscript : public QWidget {
public:
    static constexpr int horizontalPadding = 12;

    MeetingTranscript(std::shared_ptr<MeetingViewModel> viewModel, std::shared_ptr<AudioPlayerViewModel> audioPlayer,
                      QDateTime startedAt, QWidget* parent = nullptr);

    void setSearchString(std::optional<QString> searchString);
    void setActiveSearchArrowIndex(std::optional<int> index);

    TranscriptModel& model() { return *model_; }
    TranscriptListView* list() const { return list_; }
    VmTooltipButtonGroup* copyButton() const { return copy_; }
    // Row `index` in this widget's coordinates; empty when there is no such row.
    QRect rowRect(int index);
    // The click on a row: playback from the message and the pulse.
    void messageClicked(int index);
    // The click on a row's speaker chip: the rename sheet of a confirmed
    // speaker, else the sheet that names the speaker.
    void speakerChipClicked(int index);
    // The sheet a row's chip opened, while it is open.
    SpeakerSheet* speakerSheet() const;

private:
    void renderSource(const MeetingViewModel::SourceState& state);
    void renderSourceText(const std::optional<std::string>& text);

    std::shared_ptr<MeetingViewModel> viewModel_;
    std::shared_ptr<AudioPlayerViewModel> audioPlayer_;
    QDateTime startedAt_;
    TranscriptModel* model_;
    TranscriptRowDelegate* delegate_;
    TranscriptListView* list_;
    QHBoxLayout* header_;
    VmTooltipButtonGroup* copy_ = nullptr;
    std::optional<std::string> sourceText_;
    // The chip last clicked keeps its sheet here; one at a time.
    QPointer<ConfirmedSpeakerSheet> confirmedSheet_;
    QPointer<UnconfirmedSpeakerSheet> unconfirmedSheet_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
