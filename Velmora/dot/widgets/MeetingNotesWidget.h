#pragma once
// The card's notes page of a running recording: the recording's notes and
// bookmarks in the order the session keeps them (a list view with a delegate
// that paints each entry), each editable or removable in place, and an input
// bar that adds a typed note or a bookmark. The entries
// are the session's: the page adds and removes through it and writes an
// edited text straight into its `meetingNotes`. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QWidget>

#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class AudioRecorderManager;
class VmButton;
class VmEverywhereHeaderView;
class CenteredContentView;

// The page's entries, in the session's order. An entry whose text changes
// keeps its row (and an open editor); entries that come or go are inserted
// or removed, so the rows that stay keep theirs.
class MeetingNotesModel : public QAbstractListModel {
public:
    using MeetingNote = RecordingSession::MeetingNote;
    explicit MeetingNotesModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setNotes(const std::vector<MeetingNote>& notes);
    const MeetingNote* note(int row) const;
    int rowOf(const std::string& id) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MeetingNote> notes_;
};

// Paints one note or bookmark (MeetingNoteItemWidget): its text over its time
// in the recording on its kind's colour and, on the entry under the pointer,
// the edit (typed notes only) and delete buttons. A typed note is edited in
// place by the editor it makes, which covers the entry's text.
class MeetingNoteDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowSpacing = 8;
    static constexpr int iconSide = 24;

    explicit MeetingNoteDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The entry's rounded card inside its row, its text, and its footer's buttons.
    static QRect entryRect(const QRect& row, int entryHeight);
    static QRect textRect(const QRect& entry, const RecordingSession::MeetingNote& note, int textHeight);
    static QRect deleteRect(const QRect& entry);
    static QRect editRect(const QRect& entry);
    // The entry's height at `width`: padding, text, spacing, footer, padding.
    int entryHeight(const RecordingSession::MeetingNote& note, int width) const;
    int textHeight(const RecordingSession::MeetingNote& note, int width) const;

    void setHovered(std::optional<int> row) { hovered_ = row; }
    std::optional<int> hovered() const { return hovered_; }
    // Room under the last entry: it scrolls clear of the input bar over the list.
    void setBottomExtra(int extra) { bottomExtra_ = extra; }
    // Measured text heights, by entry id: thousands of entries are measured once each.
    void forget() { heights_.clear(); }

private:
    std::optional<int> hovered_;
    int bottomExtra_ = 0;
    struct Measured {
        std::string text;
        int width = 0;
        int height = 0;
    };
    mutable std::map<std::string, Measured> heights_;
};

class MeetingNotesWidget : public QWidget {
public:
    using MeetingNote = RecordingSession::MeetingNote;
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
    QListView* list() const { return list_; }
    const MeetingNotesModel& notesModel() const { return model_; }
    int rowCount() const { return model_.rowCount(); }
    // Where an entry and its buttons are, in the list's viewport.
    QRect entryRect(int row) const;
    QRect editRect(int row) const;
    QRect deleteRect(int row) const;
    // The entry under the pointer, whose buttons show.
    std::optional<int> hoveredRow() const { return delegate_.hovered(); }
    // The entry being edited and its editor.
    std::optional<int> editingRow() const;
    QTextEdit* editor() const { return editor_.data(); }

    VmTextField* noteField() const { return noteField_; }
    QWidget* inputBar() const { return inputBar_; }
    VmButton* addButton() const { return add_; }
    VmButton* bookmarkButton() const { return bookmark_; }
    bool bookmarkButtonHovered() const { return bookmarkButtonHovered_; }
    const QString& newNoteText() const { return newNoteText_; }

    // The add and bookmark buttons' actions.
    void addNote();
    void addBookmark();
    // An entry's edit and delete buttons.
    void toggleEditing(int row);
    void removeRow(int row);
    // Ends editing; an emptied entry goes (when a recording is current).
    void commitEditing();

    // What the list view hands on.
    void hoverRow(std::optional<int> row);
    void tapRow(int row, const QPoint& at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeInputBar();
    void showNotes(const std::vector<MeetingNote>& notes);
    void placeInputBar();
    void writeText(const std::string& id, const QString& text);
    void endEditing();

    std::shared_ptr<RecordingSession> recordingSession_;
    double inputBarHeight_;
    QString newNoteText_;
    bool bookmarkButtonHovered_ = false;
    VmEverywhereHeaderView* header_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QListView* list_ = nullptr;
    MeetingNotesModel model_;
    MeetingNoteDelegate delegate_;
    std::optional<std::string> hoveredId_;
    std::optional<std::string> editingId_;
    QPointer<QTextEdit> editor_;
    QWidget* inputBar_ = nullptr;
    VmTextField* noteField_ = nullptr;
    VmButton* add_ = nullptr;
    VmButton* bookmark_ = nullptr;
    QWidget* bookmarkFill_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
