// The card's notes page of a running recording: the empty page, adding notes
// and bookmarks, the entries' times and colours, the buttons that show on
// hover, editing in place and removing an emptied or deleted entry.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTextEdit>

#include "DotViewFixture.h"
#include "support/ScrollGround.h"
#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"
#include "Velmora/dot/widgets/MeetingNotesWidget.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/Modifiers.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;
using Note = RecordingSession::MeetingNote;
using NoteType = RecordingSession::MeetingNoteType;
using telemetry::Command;

namespace {

// A dot whose card shows the notes page of a recording that the recorder manager holds as current.
struct NotesPage : test::DotView {
    std::shared_ptr<RecordingSession> session = test::makeFakeSession(recordings.path(), MeetingPlatform::zoom);

    // The corner the panel takes beside its window: a click on the card leaves the panel where it is.
    NotesPage() : test::DotView() {
        AudioRecorderManager::shared().recordingSession.send(session);
        openCard(InvokedCardWidget::meetingNotes(session));
    }
    ~NotesPage() {
        AudioRecorderManager::shared().recordingSession.send(nullptr);
        settle();
    }

    MeetingNotesWidget& page() {
        auto* view = dynamic_cast<MeetingNotesWidget*>(card().widgetView());
        EXPECT_NE(view, nullptr);
        return *view;
    }
    std::vector<Note> notes() const { return session->meetingNotes.value(); }
    void setNotes(std::vector<Note> notes) {
        session->meetingNotes.send(std::move(notes));
        settle();
    }
    MeetingNoteItemWidget& item(std::size_t i) {
        auto items = page().items();
        EXPECT_LT(i, items.size());
        return *items.at(i);
    }
    void type(const QString& text) {
        QTest::keyClicks(page().noteField()->field(), text);
        settle();
    }
    // The pointer enters `w` from the page's header, wherever it was before.
    void hover(QWidget& w) {
        QTest::mouseMove(handle(), centreOf(*page().header()));
        settle();
        QTest::mouseMove(handle(), centreOf(w));
        settle();
    }
};

Note note(const std::string& id, const std::string& text, double time = 0) { return {id, text, NoteType{text}, time}; }
Note bookmark(const std::string& id, double time = 0) {
    return {id, std::string(RecordingSession::bookmarkText), NoteType::bookmark(), time};
}

} // namespace

TEST(MeetingNotes, WithoutEntriesThePageShowsTheHeaderTheHintAndTheInputBar) {
    NotesPage d;
    auto& page = d.page();
    EXPECT_EQ(page.header()->titleView()->text(), "Take Notes");
    EXPECT_NE(page.header()->backButton(), nullptr);
    EXPECT_EQ(page.header()->expandButton(), nullptr);
    EXPECT_TRUE(page.emptyView()->isVisible());
    EXPECT_FALSE(page.list()->isVisible());
    auto* hint = page.emptyView()->findChild<QLabel*>("emptyText");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "Enter Notes or Bookmarks below");
    EXPECT_EQ(hint->font().pixelSize(), 18);
    EXPECT_EQ(page.noteField()->field()->placeholderText(), "Add a note");
    EXPECT_EQ(page.bookmarkButton()->size(), QSize(40, 40));
    EXPECT_EQ(page.inputBar()->findChild<QWidget*>("noteFieldGroup")->height(), 56);
    // The input bar lies at the page's bottom, under the hint.
    EXPECT_EQ(page.inputBar()->mapTo(&page, QPoint(0, page.inputBar()->height())).y(), page.height());
    EXPECT_LE(page.emptyView()->geometry().bottom(), page.inputBar()->geometry().top());
    // The page takes its largest height (656 - 56 - 50 - 72) and reports it to the card.
    EXPECT_EQ(page.height(), 478);
    EXPECT_EQ(d.card().frameSizes().at("meetingNotes").height(), 478);
    EXPECT_EQ(d.card().contentHeight(), 478 + 32);
    test::snapshot(d.dot(), "dot-card-meetingNotes-empty");
}

TEST(MeetingNotes, TheInputBarAddsNotesAndBookmarks) {
    NotesPage d;
    auto& page = d.page();
    // Nothing typed, or Return in the field: nothing added.
    d.click(*page.addButton());
    QTest::keyClick(page.noteField()->field(), Qt::Key_Return);
    d.type("Budget review");
    QTest::keyClick(page.noteField()->field(), Qt::Key_Return);
    d.settle();
    EXPECT_TRUE(d.notes().empty());

    d.click(*page.addButton());
    EXPECT_EQ(page.newNoteText(), "");
    EXPECT_EQ(page.noteField()->field()->text(), "");
    // Spaces are not trimmed: they make a note.
    d.type("   ");
    d.click(*page.addButton());
    d.click(*page.bookmarkButton());
    const auto notes = d.notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].text, "Budget review");
    EXPECT_EQ(notes[0].noteType, NoteType{"Budget review"});
    EXPECT_EQ(notes[1].text, "   ");
    EXPECT_TRUE(notes[2].noteType.isBookmark());
    EXPECT_EQ(notes[2].text, "Bookmarked");

    // The list shows them in the session's order; a bookmark has no editor nor edit button.
    EXPECT_FALSE(page.emptyView()->isVisible());
    EXPECT_TRUE(page.list()->isVisible());
    const auto items = page.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->editor()->toPlainText(), "Budget review");
    EXPECT_NE(items[0]->editButton(), nullptr);
    EXPECT_EQ(items[2]->editor(), nullptr);
    EXPECT_EQ(items[2]->editButton(), nullptr);
    EXPECT_EQ(items[2]->textLabel()->text(), "Bookmarked");
    EXPECT_EQ(items[2]->findChild<QWidget*>("bookmark")->size(), QSize(24, 24));
    test::snapshot(d.dot(), "dot-card-meetingNotes-entries");
    // Below the entries the card shows through the list.
    EXPECT_EQ(test::filledScrollAreas(page), std::vector<std::string>{});

    // The pointer over the bookmark button turns its fill.
    d.hover(*page.bookmarkButton());
    EXPECT_TRUE(page.bookmarkButtonHovered());
    test::snapshot(d.dot(), "dot-card-meetingNotes-bookmark-hovered");
}

TEST(MeetingNotes, EntriesShowTheirTimeAndSitOnTheirKindsColour) {
    NotesPage d;
    const struct {
        double time;
        const char* shown;
    } times[] = {{0, "00:00"}, {75.9, "01:15"}, {3599, "59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}};
    std::vector<Note> notes;
    for (std::size_t i = 0; i < std::size(times); ++i) notes.push_back(note("n" + std::to_string(i), "text", times[i].time));
    notes.push_back(bookmark("b", 12));
    d.setNotes(notes);
    const auto items = d.page().items();
    ASSERT_EQ(items.size(), std::size(times) + 1);
    for (std::size_t i = 0; i < std::size(times); ++i) {
        EXPECT_EQ(items[i]->timeLabel()->text(), times[i].shown) << times[i].time;
        EXPECT_EQ(items[i]->timeLabel()->font().pixelSize(), 12);
        EXPECT_EQ(items[i]->grab().toImage().pixelColor(8, items[i]->height() / 2), style::color("peach"));
    }
    EXPECT_EQ(items.back()->grab().toImage().pixelColor(8, items.back()->height() / 2), style::color("bone"));

    // A changed list keeps the rows of the entries that stay.
    auto* kept = items[1];
    notes.erase(notes.begin());
    d.setNotes(notes);
    EXPECT_EQ(d.page().items().front(), kept);
    d.setNotes({});
    EXPECT_TRUE(d.page().emptyView()->isVisible());
}

TEST(MeetingNotes, EditAndDeleteShowOnlyUnderThePointer) {
    NotesPage d;
    d.setNotes({note("a", "First"), note("b", "Second")});
    auto& first = d.item(0);
    EXPECT_FALSE(first.buttons()->isVisible());
    // A click where the hidden delete button stands does nothing.
    QTest::mouseClick(d.handle(), Qt::LeftButton, {}, d.at(*first.buttons(), first.deleteButton()->geometry().center()));
    d.settle();
    EXPECT_EQ(d.notes().size(), 2u);

    d.hover(first);
    EXPECT_TRUE(first.hovered());
    // One line of text: the editor is one line high, and not being edited it has no focus.
    EXPECT_EQ(first.editor()->height(), first.editor()->fontMetrics().lineSpacing());
    EXPECT_FALSE(first.editor()->hasFocus());
    // The entry is its padding, the line, the spacing and the footer's buttons: no room stretched into it.
    EXPECT_EQ(first.height(), 16 + first.editor()->height() + 8 + 24 + 16);
    EXPECT_TRUE(first.buttons()->isVisible());
    test::snapshot(d.dot(), "dot-card-meetingNotes-hovered");
    d.click(*first.deleteButton());
    ASSERT_EQ(d.notes().size(), 1u);
    EXPECT_EQ(d.notes()[0].id, "b");
    EXPECT_EQ(d.page().items().size(), 1u);
}

TEST(MeetingNotes, EditingWritesIntoTheSessionAndAnEmptiedEntryGoes) {
    NotesPage d;
    const struct {
        const char* what;
        QString typed;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::string> kept; // none: removed
    } cases[] = {
        {"emptied, Escape", "", Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {"spaces and a line break, Escape", "  \n ", Qt::Key_Escape, Qt::NoModifier, std::nullopt},
        {"emptied, Command-Return", "", Qt::Key_Return, Qt::ControlModifier, std::nullopt},
        {"new text with blanks, Escape", " Agenda ", Qt::Key_Escape, Qt::NoModifier, " Agenda "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.setNotes({note("a", "Draft", 30)});
        auto& entry = d.item(0);
        // Until the edit button, the editor takes no clicks.
        QTest::mouseClick(d.handle(), Qt::LeftButton, {}, d.centreOf(*entry.editor()));
        d.settle();
        EXPECT_FALSE(entry.isTextInputFocused());
        EXPECT_FALSE(entry.editor()->hasFocus());

        d.hover(entry);
        d.click(*entry.editButton());
        ASSERT_TRUE(entry.isTextInputFocused());
        EXPECT_TRUE(d.panel().acceptsKeyboard());
        QApplication::processEvents();
        EXPECT_TRUE(entry.editor()->hasFocus());
        if (std::string(c.what).starts_with("new")) test::snapshot(d.dot(), "dot-card-meetingNotes-editing");
        entry.editor()->selectAll();
        QTest::keyClick(entry.editor(), Qt::Key_Backspace);
        for (const QChar ch : c.typed) {
            if (ch == '\n') QTest::keyClick(entry.editor(), Qt::Key_Return);
            else QTest::keyClicks(entry.editor(), QString(ch));
        }
        d.settle();
        // Every keystroke reaches the session, untrimmed.
        ASSERT_EQ(d.notes().size(), 1u);
        EXPECT_EQ(QString::fromStdString(d.notes()[0].text), c.typed);
        EXPECT_EQ(d.notes()[0].time, 30);

        QTest::keyClick(entry.editor(), c.key, c.modifiers);
        d.settle();
        if (c.kept) {
            ASSERT_EQ(d.notes().size(), 1u);
            EXPECT_EQ(d.notes()[0].text, *c.kept);
            EXPECT_FALSE(d.page().items()[0]->isTextInputFocused());
        } else {
            EXPECT_TRUE(d.notes().empty());
        }
    }
    // The card stays open on the page all along.
    EXPECT_EQ(d.model->invokedCardState.value(), InvokedCardState::card);
}

TEST(MeetingNotes, WithoutACurrentRecordingNothingIsRemoved) {
    NotesPage d;
    d.setNotes({note("a", ""), note("b", "Kept")});
    AudioRecorderManager::shared().recordingSession.send(nullptr);
    d.settle();
    auto& emptied = d.item(0);
    emptied.toggleEditing();
    ASSERT_TRUE(emptied.isTextInputFocused());
    emptied.commit();
    EXPECT_FALSE(emptied.isTextInputFocused());
    d.item(1).remove();
    d.settle();
    EXPECT_EQ(d.notes().size(), 2u);
}

TEST(MeetingNotes, BackAndCloseRecordNothing) {
    NotesPage d;
    d.events.clear();
    d.click(*d.page().header()->backButton());
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::home);
    d.openCard(InvokedCardWidget::meetingNotes(d.session));
    d.click(*d.page().header()->closeButton());
    EXPECT_EQ(d.model->invokedCardState.value(), InvokedCardState::dot);
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::home);
    EXPECT_TRUE(d.events.of(Command::velmora_dot_back_button_clicked).empty());
    EXPECT_TRUE(d.events.of(Command::velmora_dot_card_closed).empty());
}

namespace {
// The recording card inside a card page (views without a meta-object of their own).
TranscriptionWidgetRecordingView* recordingCardIn(QWidget& page) {
    for (auto* w : page.findChildren<QWidget*>()) {
        if (auto* view = dynamic_cast<TranscriptionWidgetRecordingView*>(w)) return view;
    }
    return nullptr;
}
} // namespace

TEST(MeetingNotes, TheRecordingCardOpensTheNotesOfItsRunningRecording) {
    // Both cards that show the recording: the card's home and the "Transcribe Audio" page.
    for (const Kind kind : {Kind::home, Kind::transcribeOnGoing}) {
        SCOPED_TRACE(std::string(InvokedCardWidget(kind).key()));
        test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
        d.record(RecordingSession::State::started);
        const auto session = AudioRecorderManager::shared().recordingSession.value();
        ASSERT_NE(session, nullptr);
        d.openCard(kind);
        auto* recording = recordingCardIn(*d.card().widgetView());
        ASSERT_NE(recording, nullptr);
        auto* button = recording->notesButton();
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->accessibleName(), "Take Notes");
        if (kind == Kind::home) test::snapshot(d.dot(), "dot-card-home-recording-notes-button");

        d.click(*button);
        EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::meetingNotes);
        EXPECT_EQ(d.model->invokedCardWidgetType.value().recordingSession(), session);
        auto* page = dynamic_cast<MeetingNotesWidget*>(d.card().widgetView());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->header()->titleView()->text(), "Take Notes");
        // What is written there is the running recording's.
        QTest::keyClicks(page->noteField()->field(), "Budget agreed");
        d.settle();
        d.click(*page->addButton());
        ASSERT_EQ(session->meetingNotes.value().size(), 1u);
        EXPECT_EQ(session->meetingNotes.value()[0].text, "Budget agreed");

        // Back on the home card; once the recording is stopped the button is gone.
        d.click(*page->header()->backButton());
        EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::home);
        d.openCard(kind);
        recording = recordingCardIn(*d.card().widgetView());
        ASSERT_NE(recording, nullptr);
        d.click(*recording->stopButton());
        EXPECT_FALSE(recording->notesButton()->isVisible());
        AudioRecorderManager::shared().recordingSession.send(nullptr);
        d.settle();
    }
}
