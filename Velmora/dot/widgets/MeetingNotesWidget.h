#pragma once
// The card's notes page of a running recording: the recording's notes and
// bookmarks in the order the session keeps them, each editable or removable
// in place, and an input bar that adds a typed note or a bookmark. The entries
// are the session's: the page adds and removes through it and writes an
// edited text straight into its `meetingNotes`. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QSizeF>
#include <QString>
#include <QWidget>

#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace velmora::app {

class AudioRecorderManager;
class VmButton;
class VmEverywhereHeaderView;
class CenteredContentView;

// One note or bookmark of the list: its text (an editor for a typed note,
// which takes clicks only while editing) over its time in the recording and,
// while the pointer is over the entry, its edit and delete buttons.
class MeetingNoteItemWidget : public QWidget {
public:
    using MeetingNote = RecordingSession::MeetingNote;

    // `meetingNote` reads and writes the entry inside the session's list.
    MeetingNoteItemWidget(AudioRecorderManager& audioRecorderManager, Binding<MeetingNote> meetingNote,
                          QWidget* parent = nullptr);

    // Shows the entry as the session holds it now (an editor being typed in keeps its caret).
    void refresh();

    bool hovered() const { return hovered_; }
    bool isTextInputFocused() const { return isTextInputFocused_; }
    const MeetingNote& meetingNote() const { return note_; }
    // The typed note's editor; null for a bookmark.
    QTextEdit* editor() const { return editor_; }
    // The bookmark's text; null for a typed note.
    QLabel* textLabel() const { return text_; }
    QLabel* timeLabel() const { return time_; }
    // Null for a bookmark.
    VmButton* editButton() const { return edit_; }
    VmButton* deleteButton() const { return delete_; }
    QWidget* buttons() const { return buttons_; }

    // Removes an emptied entry (when a recording is current) and ends editing.
    void commit();
    // The edit button's action.
    void toggleEditing();
    // The delete button's action.
    void remove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    void setTextInputFocused(bool focused);
    void fitEditor();

    AudioRecorderManager& audioRecorderManager_;
    Binding<MeetingNote> binding_;
    MeetingNote note_;
    bool hovered_ = false;
    bool isTextInputFocused_ = false;
    QTextEdit* editor_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* time_ = nullptr;
    QWidget* buttons_ = nullptr;
    VmButton* edit_ = nullptr;
    VmButton* delete_ = nullptr;
};

class MeetingNotesWidget : public QWidget {
public:
    static constexpr int minimumHeight = 350;
    // The panel's height less the query bar, the card's header and 72.
    static constexpr int maximumHeight = 656 - 56 - 50 - 72;

    MeetingNotesWidget(std::shared_ptr<RecordingSession> recordingSession, std::function<void()> onBack,
                       std::function<void()> onClose, double inputBarHeight, Binding<QSizeF> size,
                       QWidget* parent = nullptr);
    ~MeetingNotesWidget() override;

    QSize sizeHint() const override;

    const std::shared_ptr<RecordingSession>& recordingSession() const { return recordingSession_; }
    VmEverywhereHeaderView* header() const { return header_; }
    // Shown while the session holds no entry.
    QWidget* emptyView() const { return empty_; }
    QScrollArea* list() const { return list_; }
    // The entries, in the session's order.
    std::vector<MeetingNoteItemWidget*> items() const;
    VmTextField* noteField() const { return noteField_; }
    QWidget* inputBar() const { return inputBar_; }
    VmButton* addButton() const { return add_; }
    VmButton* bookmarkButton() const { return bookmark_; }
    bool bookmarkButtonHovered() const { return bookmarkButtonHovered_; }
    const QString& newNoteText() const { return newNoteText_; }

    // The add and bookmark buttons' actions.
    void addNote();
    void addBookmark();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeInputBar();
    void showNotes(const std::vector<RecordingSession::MeetingNote>& notes);
    void placeInputBar();
    Binding<RecordingSession::MeetingNote> bindingFor(const std::string& id);

    std::shared_ptr<RecordingSession> recordingSession_;
    double inputBarHeight_;
    QString newNoteText_;
    bool bookmarkButtonHovered_ = false;
    VmEverywhereHeaderView* header_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::map<std::string, MeetingNoteItemWidget*> items_;
    QWidget* inputBar_ = nullptr;
    VmTextField* noteField_ = nullptr;
    VmButton* add_ = nullptr;
    VmButton* bookmark_ = nullptr;
    QWidget* bookmarkFill_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
