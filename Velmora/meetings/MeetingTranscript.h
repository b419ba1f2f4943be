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
// as tall as its rows (the page scrolls). Only the rows on screen and a
// screen's height around them are measured (a row's text wrapped at its
// width); the others count with a height estimated from their text's length
// until they come near the screen, and only rows on screen are drawn. The
// speaker's name, the time and the text of a row can be selected by dragging
// over them and copied with the copy key.
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include "Velmora/meetings/AudioPlayerViewModel.h"
#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"

class QAbstractScrollArea;
class QLabel;
class QHBoxLayout;
class QTextLayout;

namespace velmora::app {

class VmTooltipButtonGroup;

// The rows' contents, derived once per transcript (and per speakers list).
// A row keeps only its times and its voice; the voices (label, initials,
// speaker) are shared by the rows of one label, and a message's text is read
// from the transcript when asked for.
class TranscriptModel : public QAbstractListModel {
public:
    // One row as drawn; valid while the model keeps its transcript and speakers.
    struct Row {
        QString displayName; // the label with "_" as " "
        QString initials;
        const MeetingSpeaker* speaker = nullptr; // the label's, when the meeting has one
        std::optional<double> start; // seconds from the meeting's start
        std::optional<double> end;
        std::string_view text; // UTF-8
        int length = 0;        // of the text in UTF-16 units
        QString content() const { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
    };

    explicit TranscriptModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setTranscript(std::shared_ptr<const LoadedTranscript> transcript, const QDateTime& startedAt,
                       const std::vector<MeetingSpeaker>& speakers);
    void setSpeakers(const std::vector<MeetingSpeaker>& speakers);
    Row row(int index) const;
    const std::shared_ptr<const LoadedTranscript>& transcript() const { return transcript_; }

    // What every row is drawn with; a change repaints only the rows it touches.
    void setPlayback(bool loaded, double displayTime);
    void setHovered(std::optional<int> index);
    void setSearch(std::optional<QString> term, std::optional<int> activeIndex);
    void setTapped(std::optional<int> index);
    // The row whose speaker chip the pointer is over.
    void setChipHovered(std::optional<int> index);

    // The texts of a row that can be selected.
    enum class TextPart { name, time, content };
    // A selection in one text of one row, by character positions (`anchor`
    // where the drag began); empty when both are equal.
    struct TextSelection {
        int row = -1;
        TextPart part = TextPart::content;
        int anchor = 0;
        int position = 0;
        bool operator==(const TextSelection&) const = default;
        bool isEmpty() const { return row < 0 || anchor == position; }
    };
    void setSelection(std::optional<TextSelection> selection);
    const std::optional<TextSelection>& selection() const { return selection_; }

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
    struct Voice {
        QString displayName;
        QString initials;
        std::optional<MeetingSpeaker> speaker;
    };
    struct Line {
        std::optional<double> start;
        std::optional<double> end;
        std::uint32_t voice = 0;
        std::uint32_t length = 0;
    };
    std::shared_ptr<const LoadedTranscript> transcript_;
    std::vector<Voice> voices_; // one a label, in order of first use
    std::vector<Line> rows_;
    std::vector<int> playing_; // rows playing at the last position
    bool loaded_ = false;
    double displayTime_ = 0;
    std::optional<int> hovered_;
    std::optional<int> tapped_;
    std::optional<int> chipHovered_;
    std::optional<QString> search_;
    std::optional<int> active_;
    std::optional<TextSelection> selection_;
};

// Paints one row and measures its height at a width; the list keeps the heights.
class TranscriptRowDelegate : public QStyledItemDelegate {
public:
    explicit TranscriptRowDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's height at the width of `option.rect`, its text wrapped.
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
    // The row's height (with the gap below it) without wrapping its text: its
    // length at the font's average width of a character.
    static int estimatedHeight(const TranscriptModel::Row& row, int width);

    // A selectable text of a row, laid out as drawn, in the row's coordinates.
    struct PartText {
        QString text;
        QRectF rect; // where it is drawn; clicks and drags there select it
    };
    static std::optional<PartText> partText(const TranscriptModel::Row& row, double width, TranscriptModel::TextPart part);
    // The character position nearest `point` (row coordinates) in a part.
    static int positionAt(const TranscriptModel::Row& row, double width, TranscriptModel::TextPart part, QPointF point);
};

// The rows, as tall as their contents, drawn and measured near the screen only.
class TranscriptListView : public QAbstractItemView {
public:
    explicit TranscriptListView(QWidget* parent = nullptr);
    // Where row `index` lies in this view, measured, after any pending layout.
    QRect rowRect(int index);
    // The row whose speaker chip lies under `point` (viewport coordinates).
    std::optional<int> chipAt(QPoint point) const;
    // The selected text; empty when nothing is selected.
    QString selectedText() const;
    // The rows measured by their wrapped text so far (the others are estimated).
    int measuredRows() const { return measuredCount_; }
    // The width rows are laid out at: the list's less the room of the page's
    // scroll bar while it is hidden, so that the bar showing changes nothing.
    int rowWidth() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex&, ScrollHint) override {}
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void setModel(QAbstractItemModel* model) override;

protected:
    QModelIndex moveCursor(CursorAction, Qt::KeyboardModifiers) override { return {}; }
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect&, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection&) const override { return {}; }
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    std::function<void(std::optional<int>)> onHover;
    std::function<void(std::optional<int>)> onChipHover;
    // A click that began and ended on a row's chip; it plays nothing.
    std::function<void(int)> onChipClicked;

private:
    TranscriptModel* rows() const;
    // The page's scroll area around the list, followed once found.
    QAbstractScrollArea* scrollArea();
    // The part of the list on the page's screen, in viewport coordinates.
    QRect shownRect();
    // Rows near the screen get their measured height; the page keeps what is on screen in place.
    void measureNearScreen();
    void postMeasure();
    bool measure(int row);
    int rowTop(int row) const;
    int rowAt(int y) const; // -1 past the end
    void addHeight(int row, int delta);
    std::optional<std::pair<int, TranscriptModel::TextPart>> textAt(QPoint point) const;
    QStyleOptionViewItem rowOption(int row) const;

    int width_ = -1; // the width the heights are for
    std::vector<int> heights_;
    std::vector<char> measured_;
    std::vector<int> tree_; // sums of heights, a Fenwick tree
    int total_ = 0;
    int measuredCount_ = 0;
    bool measuring_ = false;
    bool measurePosted_ = false;
    QPointer<QAbstractScrollArea> scrollArea_;
    // Its viewport, compared as an object: events reach the filter while the
    // area is being destroyed, when it is no longer a scroll area.
    QPointer<QObject> viewport_;
    std::optional<int> chipPressed_;
    // A drag over a row's text selects it instead of playing the row.
    struct Drag {
        QPoint pressedAt;
        bool selecting = false;
    };
    std::optional<Drag> drag_;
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
