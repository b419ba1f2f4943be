// The card's notes page of a running recording: the empty page, adding notes
// and bookmarks, the entries' times and colours, the buttons that show on
// hover, editing in place and removing an emptied or deleted entry.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>

#include "DotViewFixture.h"
#include "support/ScrollGround.h"
#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"
#include "Velmora/dot/widgets/MeetingNotesWidget.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/NumberExtensions.h"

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
    QWidget& viewport() { return *page().list()->viewport(); }
    // A point of the list's viewport, in the panel.
    QPoint inList(QPoint point) { return at(viewport(), point); }
    void clickInList(QPoint point) {
        QTest::mouseClick(handle(), Qt::LeftButton, {}, inList(point));
        settle();
    }
    // The pointer moves onto entry `row` from the page's header.
    void hoverEntry(int row) {
        QTest::mouseMove(handle(), centreOf(*page().header()));
        settle();
        QTest::mouseMove(handle(), inList(page().entryRect(row).center()));
        settle();
    }
    // An entry's pixel, painted as the list paints it.
    QColor pixelOf(int row, QPoint inEntry) {
        const QImage image = page().list()->viewport()->grab().toImage();
        return image.pixelColor((page().entryRect(row).topLeft() + inEntry) * image.devicePixelRatio());
    }
    // Whether anything but the entry's fill is painted where its delete button stands.
    bool deleteButtonPainted(int row, const QColor& fill) {
        const QImage image = page().list()->viewport()->grab().toImage();
        const double ratio = image.devicePixelRatio();
        const QRect button = page().deleteRect(row);
        for (int y = button.top(); y <= button.bottom(); ++y)
            for (int x = button.left(); x <= button.right(); ++x)
                if (image.pixelColor(QPoint(x, y) * ratio) != fill) return true;
        return false;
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
    // Nothing typed: neither the button nor Return adds a note.
    d.click(*page.addButton());
    QTest::keyClick(page.noteField()->field(), Qt::Key_Return);
    d.settle();
    EXPECT_TRUE(d.notes().empty());

    // Return adds nothing and keeps what was typed; the button adds it and empties the field.
    d.type("Budget review");
    QTest::keyClick(page.noteField()->field(), Qt::Key_Return);
    d.settle();
    EXPECT_TRUE(d.notes().empty());
    EXPECT_EQ(page.newNoteText(), "Budget review");
    d.click(*page.addButton());
    d.settle();
    ASSERT_EQ(d.notes().size(), 1u);
    EXPECT_EQ(page.newNoteText(), "");
    EXPECT_EQ(page.noteField()->field()->text(), "");
    // Spaces count as text: they make a note of those spaces; a note keeps its text as typed.
    d.type("   ");
    d.click(*page.addButton());
    d.settle();
    EXPECT_EQ(d.notes().size(), 2u);
    EXPECT_EQ(page.newNoteText(), "");
    d.type("  Lyon venue ");
    d.click(*page.addButton());
    d.click(*page.bookmarkButton());
    const auto notes = d.notes();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].text, "Budget review");
    EXPECT_EQ(notes[0].noteType, NoteType{"Budget review"});
    EXPECT_EQ(notes[1].text, "   ");
    EXPECT_EQ(notes[2].text, "  Lyon venue ");
    EXPECT_TRUE(notes[3].noteType.isBookmark());
    EXPECT_EQ(notes[3].text, "Bookmarked");

    // The list shows them in the session's order; a bookmark has no edit button.
    EXPECT_FALSE(page.emptyView()->isVisible());
    EXPECT_TRUE(page.list()->isVisible());
    ASSERT_EQ(page.rowCount(), 4);
    EXPECT_EQ(page.notesModel().index(0).data().toString(), "Budget review");
    EXPECT_FALSE(page.editRect(0).isNull());
    EXPECT_TRUE(page.editRect(3).isNull());
    EXPECT_EQ(page.notesModel().index(3).data().toString(), "Bookmarked");
    EXPECT_EQ(page.deleteRect(3).size(), QSize(24, 24));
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
    auto& page = d.page();
    ASSERT_EQ(page.rowCount(), int(std::size(times)) + 1);
    for (std::size_t i = 0; i < std::size(times); ++i) {
        EXPECT_EQ(QString::fromStdString(prettyDescription(page.notesModel().note(int(i))->time)), times[i].shown) << times[i].time;
        EXPECT_EQ(d.pixelOf(int(i), QPoint(8, 30)), style::color("peach"));
    }
    page.list()->scrollToBottom();
    d.settle();
    EXPECT_EQ(d.pixelOf(page.rowCount() - 1, QPoint(8, 30)), style::color("bone"));
    // Entries stand 8 apart; one line of text makes an entry of its padding, the line, the spacing and the footer.
    const int line = QFontMetrics(style::font("MatterSQTrial-Regular", 15)).lineSpacing();
    EXPECT_EQ(page.entryRect(0).height(), 16 + line + 8 + 24 + 16);
    EXPECT_EQ(page.entryRect(1).top() - page.entryRect(0).bottom() - 1, 8);

    // A changed list keeps the rows of the entries that stay: an entry being edited keeps its editor.
    page.list()->scrollToTop();
    d.settle();
    d.hoverEntry(1);
    d.clickInList(page.editRect(1).center());
    ASSERT_NE(page.editor(), nullptr);
    QPointer<QTextEdit> editor = page.editor();
    notes.erase(notes.begin());
    d.setNotes(notes);
    EXPECT_EQ(page.rowCount(), int(std::size(times)));
    EXPECT_EQ(page.editingRow(), 0);
    EXPECT_EQ(page.editor(), editor.data());
    d.setNotes({});
    EXPECT_TRUE(page.emptyView()->isVisible());
    EXPECT_EQ(page.editor(), nullptr);
}

TEST(MeetingNotes, ThousandsOfEntriesScrollAndTheLastCanBeEdited) {
    NotesPage d;
    std::vector<Note> notes;
    for (int i = 0; i < 3000; ++i) notes.push_back(i % 5 == 4 ? bookmark("b" + std::to_string(i), i) : note("n" + std::to_string(i), "Point " + std::to_string(i) + (i % 3 ? "" : " that runs long enough to wrap onto a second line of the entry"), i));
    d.setNotes(notes);
    auto& page = d.page();
    ASSERT_EQ(page.rowCount(), 3000);
    // A list view paints the entries: no widget per entry.
    EXPECT_LT(page.list()->findChildren<QWidget*>().size(), 20);
    auto* bar = page.list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    d.settle();
    // The last entry scrolls clear of the input bar that lies over the list.
    const QRect last = page.entryRect(2998);
    EXPECT_LE(d.inList(last.bottomLeft()).y(), d.at(*page.inputBar(), QPoint(0, 0)).y());
    // A long text wraps: its entry is taller than a one-line one.
    EXPECT_GT(page.entryRect(2997).height(), page.entryRect(2998).height());
    test::snapshot(d.dot(), "dot-card-meetingNotes-many-rows");
    d.hoverEntry(2998);
    d.clickInList(page.editRect(2998).center());
    ASSERT_EQ(page.editingRow(), 2998);
    QTest::keyClicks(page.editor(), "!");
    d.settle();
    EXPECT_EQ(d.notes()[2998].text, "Point 2998!");
}

TEST(MeetingNotes, EditAndDeleteShowOnlyUnderThePointer) {
    NotesPage d;
    d.setNotes({note("a", "First"), note("b", "Second")});
    auto& page = d.page();
    EXPECT_EQ(page.hoveredRow(), std::nullopt);
    EXPECT_FALSE(d.deleteButtonPainted(0, style::color("peach")));
    EXPECT_FALSE(d.deleteButtonPainted(1, style::color("peach")));

    d.hoverEntry(0);
    EXPECT_EQ(page.hoveredRow(), 0);
    // Not being edited, nothing has the focus.
    EXPECT_EQ(page.editor(), nullptr);
    // The buttons are painted on the hovered entry only.
    EXPECT_TRUE(d.deleteButtonPainted(0, style::color("peach")));
    EXPECT_FALSE(d.deleteButtonPainted(1, style::color("peach")));
    test::snapshot(d.dot(), "dot-card-meetingNotes-hovered");
    d.clickInList(page.deleteRect(0).center());
    ASSERT_EQ(d.notes().size(), 1u);
    EXPECT_EQ(d.notes()[0].id, "b");
    EXPECT_EQ(page.rowCount(), 1);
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
        auto& page = d.page();
        // Until the edit button, the entry's text takes no clicks.
        d.clickInList(MeetingNoteDelegate::textRect(page.entryRect(0), d.notes()[0], 10).center());
        EXPECT_EQ(page.editingRow(), std::nullopt);

        d.hoverEntry(0);
        d.clickInList(page.editRect(0).center());
        ASSERT_EQ(page.editingRow(), 0);
        auto* editor = page.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(d.panel().acceptsKeyboard());
        QApplication::processEvents();
        EXPECT_TRUE(editor->hasFocus());
        EXPECT_EQ(editor->toPlainText(), "Draft");
        if (std::string(c.what).starts_with("new")) test::snapshot(d.dot(), "dot-card-meetingNotes-editing");
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        for (const QChar ch : c.typed) {
            if (ch == '\n') QTest::keyClick(editor, Qt::Key_Return);
            else QTest::keyClicks(editor, QString(ch));
        }
        d.settle();
        // Every keystroke reaches the session, untrimmed.
        ASSERT_EQ(d.notes().size(), 1u);
        EXPECT_EQ(QString::fromStdString(d.notes()[0].text), c.typed);
        EXPECT_EQ(d.notes()[0].time, 30);

        QTest::keyClick(editor, c.key, c.modifiers);
        d.settle();
        if (c.kept) {
            ASSERT_EQ(d.notes().size(), 1u);
            EXPECT_EQ(d.notes()[0].text, *c.kept);
            EXPECT_EQ(page.editingRow(), std::nullopt);
            EXPECT_EQ(page.editor(), nullptr);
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
    // The card leaves such a page for its home: a page of its own, outside it.
    QSizeF reported;
    MeetingNotesWidget page(d.session, [] {}, [] {}, 56, Binding<QSizeF>{[&] { return reported; }, [&](QSizeF s) { reported = s; }});
    page.resize(340, 478);
    page.show();
    d.settle();
    page.toggleEditing(0);
    ASSERT_EQ(page.editingRow(), 0);
    page.commitEditing();
    EXPECT_EQ(page.editingRow(), std::nullopt);
    page.removeRow(1);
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

TEST(MeetingNotes, TheNotesPageOfARecordingThatEndedGivesWayToTheHome) {
    // Left on the notes page of one recording, open or closed as it ends; the
    // next recording's notes are reached from the home, wherever it records.
    struct Case {
        const char* name;
        bool openAtTheEnd;
        MeetingPlatform next;
    };
    const Case cases[] = {
        {"open, next on the same platform", true, MeetingPlatform::zoom},
        {"closed, next on the same platform", false, MeetingPlatform::zoom},
        {"closed, next on another platform", false, MeetingPlatform::microsoft_teams2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotesPage d;
        d.type("Kept in the first");
        d.click(*d.page().addButton());
        ASSERT_EQ(d.notes().size(), 1u);
        if (!c.openAtTheEnd) {
            d.model->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::click);
            d.settle();
        }

        AudioRecorderManager::shared().recordingSession.send(nullptr);
        d.settle();
        EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::home);
        if (c.openAtTheEnd) EXPECT_EQ(dynamic_cast<MeetingNotesWidget*>(d.card().widgetView()), nullptr);

        const auto next = test::makeFakeSession(d.recordings.path(), c.next);
        next->state.send(RecordingSession::State::started);
        AudioRecorderManager::shared().recordingSession.send(next);
        d.settle();
        if (!c.openAtTheEnd) {
            d.model->setInvokedCardState(InvokedCardState::card, telemetry::MDValues::click);
            d.settle();
        }
        ASSERT_EQ(dynamic_cast<MeetingNotesWidget*>(d.card().widgetView()), nullptr) << "the ended recording's notes page is back";
        auto* recording = recordingCardIn(*d.card().widgetView());
        ASSERT_NE(recording, nullptr);
        d.click(*recording->notesButton());
        ASSERT_NE(dynamic_cast<MeetingNotesWidget*>(d.card().widgetView()), nullptr);
        EXPECT_EQ(d.model->invokedCardWidgetType.value().recordingSession(), next);

        // What is typed now reaches the recording that runs.
        d.type("For the second");
        d.click(*d.page().addButton());
        ASSERT_EQ(next->meetingNotes.value().size(), 1u);
        EXPECT_EQ(next->meetingNotes.value()[0].text, "For the second");
        EXPECT_EQ(d.notes().size(), 1u);
    }
}
