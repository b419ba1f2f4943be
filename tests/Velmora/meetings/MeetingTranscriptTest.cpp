#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <set>

#include "MeetingPageTestSupport.h"
#include "support/RecentLog.h"
#include "Velmora/meetings/MeetingTranscript.h"
#include "Velmora/meetings/speakers/SpeakerRemoteSearchView.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Modifiers.h"

namespace velmora::app {
namespace {

using namespace test_support;
using velmora::test::drainMainQueue;

TEST(TranscriptModel, InitialsOfDisplayNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Speaker A", "A"}, {"speaker b", "b"}, {"Ann Lee Ross", "ALR"}, {"", ""}, {"Speaker", ""}, {"  speaker  ", ""}, {"Élodie  Roy", "ÉR"},
    };
    for (const auto& [name, initials] : cases) EXPECT_EQ(TranscriptModel::initials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

struct TranscriptViewTest : MeetingPageTest {
    std::unique_ptr<MeetingTranscript> view;
    Opened opened;

    void make(bool loadAudio, MeetingBackend::Meeting meeting = withAudio(weeklySync())) {
        env.playback->setLength(4000); // past the last message
        env.meetings.add(meeting);
        opened = open(meeting.id, loadAudio);
        const auto m = opened.meeting->meeting.value();
        view = std::make_unique<MeetingTranscript>(opened.meeting, opened.audio,
                                                   m.get<MeetingViewModel::MeetingState::Success>()->value.startedAt);
        view->resize(800, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        drainMainQueue();
    }
    QPoint rowCentre(int index) { return view->list()->rowRect(index).center(); }
    // The middle of a row's 48-point avatar, in the list's viewport: 12 points
    // in from the row's side and 16 below its top.
    QPoint chipCentre(int index) {
        const QRect row = view->list()->rowRect(index).translated(-view->list()->viewport()->pos());
        return row.topLeft() + QPoint(12 + 24, 16 + 24);
    }
    void clickChip(int index, QPoint offset = {}) {
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, chipCentre(index) + offset);
        drainMainQueue();
    }
    // The weekly sync with a fourth message by a speaker that has no name at all.
    static MeetingBackend::Meeting withUnknownSpeaker() {
        auto m = withAudio(weeklySync());
        m.transcript->push_back({"Speaker_C", 3731, 3735, "Who is this?"});
        return m;
    }
    MeetingSpeaker rowSpeaker(int index) { return *view->model().row(index).speaker; }
    void clickRow(int index) {
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, view->list()->rowRect(index).translated(-view->list()->viewport()->pos()).center());
        drainMainQueue();
    }
};

TEST_F(TranscriptViewTest, RowsShowTheMessagesAndTheListIsAsTallAsThem) {
    make(false);
    auto& model = view->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.row(0).displayName, "Speaker A");
    EXPECT_EQ(model.row(1).content(), "Speaker A asked for the numbers.");
    // Offsets are read once, from the backend's timestamps.
    EXPECT_DOUBLE_EQ(*model.row(2).start, 3725.7);
    // Known speakers get their chip: a 48-point avatar and room for its badge.
    EXPECT_TRUE(model.row(0).speaker);
    const auto g = TranscriptRowDelegate::geometry(model.row(0), 760);
    EXPECT_EQ(g.pill.size(), QSizeF(48, 48));
    EXPECT_GE(g.height, 16 + 48 + 12 + 16);
    // The list shows every row without scrolling: the page scrolls.
    const QRect last = view->list()->rowRect(2);
    EXPECT_EQ(view->list()->height(), last.bottom() + 1);
    EXPECT_TRUE(view->copyButton() && view->copyButton()->isVisible());
    test::snapshot(*view, "transcript");
}

TEST_F(TranscriptViewTest, TheCopyButtonCopiesThePlainTranscriptAfterItsEvent) {
    make(false);
    pasteboard->writeItems({});
    QTest::mouseClick(view->copyButton()->buttons().front(), Qt::LeftButton);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_transcript_copied), 1u);
    EXPECT_EQ(clipboardText(), *opened.meeting->sourceText.value());
}

TEST_F(TranscriptViewTest, PlayingRowsFollowThePositionWithBothEndsIncluded) {
    make(true);
    auto& model = view->model();
    const struct {
        double at;
        std::vector<bool> playing;
    } cases[] = {
        {0, {true, false, false}}, {4, {true, false, false}}, {4.5, {false, false, false}},
        {187, {false, true, false}}, {200, {false, true, false}}, {3725.7, {false, false, true}},
    };
    for (const auto& c : cases) {
        opened.audio->displayTime.send(c.at);
        drainMainQueue();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(model.isPlaying(i), c.playing[static_cast<std::size_t>(i)]) << c.at << " row " << i;
    }
}

// Rows keep only times and a shared voice: what they show still comes out
// whole for every message, voices of the same label stay apart from others,
// and new speakers reach every row of their label.
TEST(TranscriptModel, RowsShowEachMessageWithItsOwnVoiceAfterSpeakersChange) {
    MeetingEnvironment env;
    auto m = weeklySync();
    m.transcript = std::vector<MeetingBackend::Message>{
        {"Speaker_A", 0, 4, "Bonjour à tous 👋"},
        {"Speaker_B", 5, 9, ""},
        {"Speaker_A", 10, 14, "Second point: the budget."},
        {"Ann_Lee", 15, 19, "Noted."},
    };
    env.meetings.add(m);
    auto model = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*model));
    TranscriptModel rows;
    rows.setTranscript(model->source.value().get<MeetingViewModel::SourceState::Success>()->value,
                       model->meeting.value().get<MeetingViewModel::MeetingState::Success>()->value.startedAt, model->speakers.value());
    const struct {
        const char* content;
        const char* name;     // as shown: the speaker's name, else the label
        const char* initials; // of the label
    } cases[] = {
        {"Bonjour à tous 👋", "Alice", "A"},
        {"", "Bob", "B"},
        {"Second point: the budget.", "Alice", "A"},
        {"Noted.", "Ann Lee", "AL"},
    };
    ASSERT_EQ(rows.rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        const auto row = rows.row(i);
        EXPECT_EQ(row.content(), QString::fromUtf8(c.content)) << i;
        EXPECT_EQ(row.length, QString::fromUtf8(c.content).size()) << i;
        EXPECT_EQ(rows.data(rows.index(i), Qt::DisplayRole).toString(), QString::fromUtf8(c.content)) << i;
        EXPECT_EQ(rows.data(rows.index(i), Qt::AccessibleTextRole).toString(), QString::fromUtf8(c.name) + ": " + QString::fromUtf8(c.content)) << i;
        EXPECT_EQ(row.initials, QString::fromUtf8(c.initials)) << i;
    }
    EXPECT_DOUBLE_EQ(*rows.row(2).start, 10);
    EXPECT_DOUBLE_EQ(*rows.row(3).end, 19);

    // A name given to A afterwards: both of A's rows show it, B's keeps its own.
    auto speakers = model->speakers.value();
    for (auto& s : speakers)
        if (s.letter() == "A") s.userProvidedLabel = "Alicia";
    rows.setSpeakers(speakers);
    const QString shown[] = {"Alicia", "Bob", "Alicia", "Ann Lee"};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rows.data(rows.index(i), Qt::AccessibleTextRole).toString().startsWith(shown[i] + ": ")) << i;
    ASSERT_TRUE(rows.row(0).speaker && rows.row(2).speaker);
    EXPECT_EQ(rows.row(2).speaker->userProvidedLabel, "Alicia");
}

TEST(TranscriptModel, AMessageEndingBeforeItStartsNeverPlays) {
    MeetingEnvironment env;
    auto m = weeklySync();
    m.transcript = std::vector<MeetingBackend::Message>{{"Speaker_A", 10, 5, "Backwards."}};
    env.meetings.add(m);
    auto model = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*model));
    TranscriptModel rows;
    const auto s = model->source.value();
    rows.setTranscript(s.get<MeetingViewModel::SourceState::Success>()->value,
                       model->meeting.value().get<MeetingViewModel::MeetingState::Success>()->value.startedAt, model->speakers.value());
    for (double t : {4.0, 5.0, 7.0, 10.0}) {
        rows.setPlayback(true, t);
        EXPECT_FALSE(rows.isPlaying(0)) << t;
    }
}

// Counts the rows measured, and the widths they were measured at.
struct MeasuringDelegate : TranscriptRowDelegate {
    using TranscriptRowDelegate::TranscriptRowDelegate;
    mutable int measures = 0;
    mutable std::set<int> widths;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        ++measures;
        widths.insert(option.rect.width());
        return TranscriptRowDelegate::sizeHint(option, index);
    }
};

// A long meeting on a page that scrolls, as the meeting page shows it: only
// the rows near the screen are measured, once, at one width (the page's
// scroll bar showing changes nothing); scrolled far, the rows there are
// measured and the row at the top of the screen stays where it was.
TEST(TranscriptList, OnlyRowsNearTheScreenAreMeasuredOnceAtOneWidth) {
    MeetingEnvironment env;
    auto m = weeklySync();
    m.transcript->clear();
    for (int i = 0; i < 2000; ++i) {
        std::string text = "Line " + std::to_string(i);
        for (int w = 0; w < i % 40; ++w) text += " word";
        m.transcript->push_back({i % 2 ? "Speaker_A" : "Speaker_B", i * 2.0, i * 2.0 + 1.5, text});
    }
    env.meetings.add(m);
    auto meeting = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*meeting));
    QScrollArea page;
    page.setWidgetResizable(true);
    page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    TranscriptModel rows(content);
    auto* list = new TranscriptListView(content);
    auto* delegate = new MeasuringDelegate(list);
    list->setItemDelegate(delegate);
    list->setModel(&rows);
    column->addWidget(list);
    column->addStretch();
    page.setWidget(content);
    page.resize(700, 500);
    rows.setTranscript(meeting->source.value().get<MeetingViewModel::SourceState::Success>()->value,
                       meeting->meeting.value().get<MeetingViewModel::MeetingState::Success>()->value.startedAt, meeting->speakers.value());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.verticalScrollBar();
    ASSERT_TRUE(drainMainQueue([&] { return bar->isVisible() && bar->maximum() > 0; }));
    drainMainQueue();
    QApplication::processEvents();
    EXPECT_LT(delegate->measures, 100);
    EXPECT_EQ(delegate->measures, list->measuredRows());
    EXPECT_EQ(delegate->widths.size(), 1u);
    EXPECT_EQ(list->height(), list->rowRect(1999).bottom() + 1);

    // Far down: the rows there are measured; the one at the top stays put.
    const int target = bar->maximum() / 2;
    const int row = list->indexAt(QPoint(1, target)).row();
    const int offset = target - list->visualRect(rows.index(row)).top();
    const int before = delegate->measures;
    bar->setValue(target);
    EXPECT_GT(delegate->measures, before);
    EXPECT_EQ(list->visualRect(rows.index(row)).top() + offset, bar->value());
    for (int r = row; r < row + 5; ++r) EXPECT_EQ(list->visualRect(rows.index(r)).height(), delegate->sizeHint([&] {
        QStyleOptionViewItem o;
        o.rect = QRect(0, 0, list->rowWidth(), 0);
        return o;
    }(), rows.index(r)).height()) << r;
    EXPECT_LT(list->measuredRows(), 300);
    EXPECT_EQ(delegate->widths.size(), 1u);
}

TEST(TranscriptList, PlaybackTicksAndHoverDoNotLayTheListOutAgain) {
    MeetingEnvironment env;
    auto m = weeklySync();
    m.transcript->clear();
    for (int i = 0; i < 200; ++i) m.transcript->push_back({i % 2 ? "Speaker_A" : "Speaker_B", i * 2.0, i * 2.0 + 1.5, "Line " + std::to_string(i)});
    env.meetings.add(m);
    auto meeting = env.open("m1");
    ASSERT_TRUE(env.waitLoaded(*meeting));
    TranscriptModel rows;
    rows.setTranscript(meeting->source.value().get<MeetingViewModel::SourceState::Success>()->value,
                       meeting->meeting.value().get<MeetingViewModel::MeetingState::Success>()->value.startedAt, meeting->speakers.value());
    TranscriptListView list;
    auto* delegate = new MeasuringDelegate(&list);
    list.setItemDelegate(delegate);
    list.setModel(&rows);
    list.resize(600, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The first layout sets the list's height, which asks for one more: both are done now.
    list.rowRect(0);
    list.rowRect(0);
    drainMainQueue();
    ASSERT_GE(delegate->measures, 200);

    // The recording loaded; then twenty ticks across ten messages and a hover
    // change marks only: each repaint finds its row, but no tick measures every row.
    rows.setPlayback(true, 0);
    drainMainQueue();
    delegate->measures = 0;
    for (int tick = 1; tick <= 20; ++tick) {
        rows.setPlayback(true, tick * 1.0);
        drainMainQueue();
    }
    rows.setHovered(3);
    drainMainQueue();
    EXPECT_TRUE(rows.isPlaying(10));
    EXPECT_LT(delegate->measures, 200);
}

TEST_F(TranscriptViewTest, AClickBeforeTheRecordingLoadedOnlyAsksForPlaybackAndPulses) {
    make(false);
    clickRow(2);
    EXPECT_EQ(count(telemetry::Command::meeting_detail_audio_first_played), 0u);
    EXPECT_FALSE(opened.audio->audioPlayer());
    EXPECT_FALSE(view->model().tapped()); // the pulse is over by the next turn
}

TEST_F(TranscriptViewTest, AClickPlaysFromTheMessageInWholeSecondsAndReportsTheFirstUseOnce) {
    make(true);
    clickRow(2);
    ASSERT_TRUE(opened.audio->audioPlayer());
    EXPECT_TRUE(opened.audio->isPlaying());
    EXPECT_DOUBLE_EQ(opened.audio->audioPlayer()->currentTime(), 3725);
    clickRow(0);
    EXPECT_DOUBLE_EQ(opened.audio->audioPlayer()->currentTime(), 0);
    const auto firsts = events.of(telemetry::Command::meeting_detail_audio_first_played);
    ASSERT_EQ(firsts.size(), 1u);
    EXPECT_EQ(firsts[0].second.at("source"), "text");
}

// Names, times and texts are selected by dragging over them, without playing
// the row; the copy key takes the selection; a click clears it and plays.
TEST_F(TranscriptViewTest, DraggingOverANameOrTextSelectsItAndCopyTakesIt) {
    make(true);
    auto* list = view->list();
    const auto& model = view->model();
    const QPoint origin = list->rowRect(1).translated(-list->viewport()->pos()).topLeft();
    const auto g = TranscriptRowDelegate::geometry(model.row(1), list->rowWidth());
    const auto drag = [&](QPointF from, QPointF to) {
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, origin + from.toPoint());
        QTest::mouseMove(list->viewport(), origin + to.toPoint());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, origin + to.toPoint());
        drainMainQueue();
    };
    const double y = g.text.top() + 8;
    const double speakerA = QFontMetricsF(style::font("MatterSQTrial-Regular", 15)).horizontalAdvance("Speaker A");
    drag({g.text.left() + 1, y}, {g.text.left() + speakerA, y});
    EXPECT_EQ(list->selectedText(), "Speaker A");
    EXPECT_FALSE(opened.audio->isPlaying());
    EXPECT_EQ(count(telemetry::Command::meeting_detail_audio_first_played), 0u);
    test::snapshot(*view, "transcript-text-selected");
    QTest::keySequence(list, QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), "Speaker A");

    // The speaker's name (Bob, as the backend suggests), dragged past its end.
    const double labelY = g.label.center().y();
    drag({g.label.left() + 1, labelY}, {g.label.left() + 200, labelY});
    EXPECT_EQ(list->selectedText(), "Bob");

    // A click without a drag plays the row and leaves nothing selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, origin + QPoint(int(g.text.left()) + 1, int(y)));
    drainMainQueue();
    EXPECT_EQ(list->selectedText(), "");
    EXPECT_TRUE(opened.audio->isPlaying());
    EXPECT_EQ(count(telemetry::Command::meeting_detail_audio_first_played), 1u);
}

TEST_F(TranscriptViewTest, HoverSearchAndActiveMatchChangeOnlyTheirRows) {
    make(true);
    auto& model = view->model();
    QTest::mouseMove(view->list()->viewport(), view->list()->rowRect(1).translated(-view->list()->viewport()->pos()).center());
    drainMainQueue();
    EXPECT_EQ(model.hovered(), 1);
    test::snapshot(*view, "transcript-hovered");
    view->setSearchString(QString::fromUtf8("RÉUNION"));
    view->setActiveSearchArrowIndex(0);
    EXPECT_TRUE(model.inSearchMode());
    EXPECT_EQ(model.activeSearchIndex(), 0);
    test::snapshot(*view, "transcript-searching");
    // A short string ends the marking at once.
    view->setSearchString(QString());
    EXPECT_FALSE(model.inSearchMode());
}

// The term is marked "peach" in the active message and "plum-25" in the
// others: neither reads as the "plum-50" of selected text.
TEST_F(TranscriptViewTest, SearchMarksAreTheirOwnColoursNotTheSelections) {
    make(true);
    view->setSearchString("the"); // in the first two messages
    view->setActiveSearchArrowIndex(0);
    ASSERT_EQ(view->model().activeSearchIndex(), 0);
    drainMainQueue();
    const QImage picture = view->list()->viewport()->grab().toImage();
    const auto pixelsIn = [&](int row, const char* colour) {
        // The row in the picture's own pixels: twice as many at twice the scale.
        const qreal ratio = picture.devicePixelRatio();
        const QRectF logical = view->list()->rowRect(row).translated(-view->list()->viewport()->pos());
        const QRect rect = QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & picture.rect();
        const QRgb wanted = style::color(colour).rgb();
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) n += picture.pixel(x, y) == wanted;
        return n;
    };
    EXPECT_GT(pixelsIn(0, "peach"), 0);
    EXPECT_EQ(pixelsIn(0, "plum-25"), 0);
    EXPECT_GT(pixelsIn(1, "plum-25"), 0);
    EXPECT_EQ(pixelsIn(1, "peach"), 0);
    for (int row : {0, 1}) EXPECT_EQ(pixelsIn(row, "plum-50"), 0) << "row " << row;
}

// ---- speaker chips ----

TEST_F(TranscriptViewTest, EachKnownSpeakerIsAChipByItsKindAndOnlyItsRowsHaveOne) {
    auto m = withUnknownSpeaker();
    m.transcript->push_back({"Guest of honour", 3740, 3742, "Hello."});
    make(true, m);
    auto& model = view->model();
    ASSERT_EQ(model.rowCount(), 5);
    const struct {
        int row;
        std::optional<MeetingSpeaker::SpeakerType> type;
        QSizeF clickable; // the avatar and what hangs below it
    } cases[] = {
        {0, MeetingSpeaker::SpeakerType::confirmed, {48, 60}},
        {1, MeetingSpeaker::SpeakerType::unconfirmed, {48, 72}},
        {3, MeetingSpeaker::SpeakerType::unknown, {48, 72}},
        {4, std::nullopt, {0, 0}},
    };
    for (const auto& c : cases) {
        const auto& row = model.row(c.row);
        EXPECT_EQ(row.speaker ? std::optional(row.speaker->type) : std::nullopt, c.type) << c.row;
        const auto g = TranscriptRowDelegate::geometry(row, 760);
        EXPECT_EQ(g.chip.size(), c.clickable) << c.row;
        // The chip lies inside its row, badge included.
        if (c.type) {
            EXPECT_LE(g.chip.bottom(), g.height) << c.row;
        }
        EXPECT_EQ(view->list()->chipAt(chipCentre(c.row)), c.type ? std::optional(c.row) : std::nullopt) << c.row;
    }
    test::snapshot(*view, "transcript-row-speaker-chips");

    // Without a speaker the placeholder is part of the row: a click there plays.
    clickChip(4);
    EXPECT_EQ(view->speakerSheet(), nullptr);
    EXPECT_TRUE(opened.audio->isPlaying());
    EXPECT_DOUBLE_EQ(opened.audio->audioPlayer()->currentTime(), 3740);
}

TEST_F(TranscriptViewTest, TheChipFollowsThePointerApartFromTheRow) {
    make(true, withUnknownSpeaker());
    auto& model = view->model();
    auto* viewport = view->list()->viewport();
    QTest::mouseMove(viewport, chipCentre(3));
    drainMainQueue();
    EXPECT_EQ(model.chipHovered(), 3);
    EXPECT_EQ(model.hovered(), 3);
    test::snapshot(*view, "transcript-row-unknown-chip-hovered");
    QTest::mouseMove(viewport, chipCentre(0));
    drainMainQueue();
    EXPECT_EQ(model.chipHovered(), 0);
    test::snapshot(*view, "transcript-row-confirmed-chip-hovered");
    // Onto the row's text: the row stays hovered, the chip does not.
    QTest::mouseMove(viewport, view->list()->rowRect(0).translated(-viewport->pos()).center());
    drainMainQueue();
    EXPECT_EQ(model.hovered(), 0);
    EXPECT_EQ(model.chipHovered(), std::nullopt);
}

TEST_F(TranscriptViewTest, ASuggestedSpeakersChipOpensItsCardAndConfirmingNamesItOrRevertsWhenRefused) {
    const struct {
        const char* name;
        int status;
        MeetingSpeaker::SpeakerType after;
    } cases[] = {{"accepted", 200, MeetingSpeaker::SpeakerType::confirmed}, {"refused", 500, MeetingSpeaker::SpeakerType::unconfirmed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        make(true);
        if (c.status != 200) env.cloud.backend.on("PATCH", "/v1/meeting/m1", velmora::test::FakeBackend::Reply::json(c.status, "{}"));
        ASSERT_EQ(rowSpeaker(1).type, MeetingSpeaker::SpeakerType::unconfirmed);
        const auto patchesBefore = env.cloud.backend.requests("/v1/meeting/m1").size();

        // The badge under the avatar takes the click as well.
        clickChip(1, QPoint(0, 24 + 6));
        auto* sheet = view->speakerSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        auto* card = dynamic_cast<UnconfirmedSpeakerActionDialog*>(sheet->content());
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->suggestedName()->text(), "Bob");
        // The chip's click is not the row's: nothing plays and the row does not pulse.
        EXPECT_FALSE(opened.audio->isPlaying());
        EXPECT_EQ(count(telemetry::Command::meeting_detail_audio_first_played), 0u);

        QTest::mouseClick(card->confirmButton(), Qt::LeftButton);
        drainMainQueue();
        EXPECT_EQ(view->speakerSheet(), nullptr);
        ASSERT_TRUE(drainMainQueue([&] { return env.cloud.backend.requests("/v1/meeting/m1").size() > patchesBefore; }));
        if (c.status != 200) {
            // The refusal is logged; then the name the row showed is taken back.
            ASSERT_TRUE(drainMainQueue([&] { return velmora::test::wasLogged("patchTranscriptError", "failed to patch transcript CloudError: HTTP 500"); }));
        }
        ASSERT_TRUE(drainMainQueue([&] { return rowSpeaker(1).type == c.after; }));
        drainMainQueue();
        EXPECT_EQ(rowSpeaker(1).type, c.after);
        EXPECT_EQ(rowSpeaker(1).userProvidedLabel, c.status == 200 ? std::optional<std::string>("Bob") : std::nullopt);
        // The row is measured for the chip it now has.
        EXPECT_EQ(TranscriptRowDelegate::geometry(view->model().row(1), 760).chip.height(), c.status == 200 ? 60 : 72);
        const auto record = env.meetings.record("m1");
        ASSERT_TRUE(record);
        EXPECT_EQ((*record)["user_speakers"]["B"].stringValue(), c.status == 200 ? "Bob" : "");
        if (c.status == 200) test::snapshot(*view, "transcript-row-speaker-named");
    }
}

TEST_F(TranscriptViewTest, AnUnknownSpeakersChipOpensTheNamingPanelWhichNamesItByTheTypedText) {
    env.cloud.backend.on("GET", "/v1/graph/entity", velmora::test::FakeBackend::Reply::json(200, R"({"entities": []})"));
    make(true, withUnknownSpeaker());
    clickChip(3);
    auto* sheet = view->speakerSheet();
    ASSERT_NE(sheet, nullptr);
    auto* naming = dynamic_cast<AssignSpeakerNameActionDialog*>(sheet->content());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->search()->header()->text(), "Assign speaker for ‘Speaker C’");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    test::snapshot(*sheet, "transcript-row-unknown-chip-sheet");
    auto* field = naming->search()->searchField()->field();
    field->setFocus();
    QTest::keyClicks(field, "Carol");
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    EXPECT_EQ(view->speakerSheet(), nullptr);
    EXPECT_EQ(rowSpeaker(3).type, MeetingSpeaker::SpeakerType::confirmed);
    EXPECT_EQ(rowSpeaker(3).userProvidedLabel, std::optional<std::string>("Carol"));
    ASSERT_TRUE(drainMainQueue([&] {
        const auto record = env.meetings.record("m1");
        return record && (*record)["user_speakers"]["C"].stringValue() == "Carol";
    }));
    EXPECT_FALSE(opened.audio->isPlaying());
}

TEST_F(TranscriptViewTest, AConfirmedSpeakersChipOpensTheReassignSheetAndEscapeClosesIt) {
    make(true);
    clickChip(2);
    auto* sheet = view->speakerSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Reassign \"Alice\"");
    auto* naming = dynamic_cast<AssignSpeakerNameActionDialog*>(sheet->content());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->search()->header()->text(), "Reassign \"Alice\"");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::keyClick(sheet, Qt::Key_Escape);
    drainMainQueue();
    EXPECT_EQ(view->speakerSheet(), nullptr);
    EXPECT_EQ(rowSpeaker(2).userProvidedLabel, std::optional<std::string>("Alice"));
    EXPECT_FALSE(opened.audio->isPlaying());

    // Another chip's click lets the first one's sheet go.
    clickChip(0);
    auto* first = view->speakerSheet();
    ASSERT_NE(first, nullptr);
    QPointer<QDialog> before(first);
    view->speakerChipClicked(1);
    ASSERT_NE(view->speakerSheet(), nullptr);
    EXPECT_NE(view->speakerSheet(), first);
    EXPECT_TRUE(before.isNull() || !before->isVisible());
}

TEST_F(TranscriptViewTest, AFailedTranscriptLeavesTheHeaderAlone) {
    auto m = weeklySync();
    env.meetings.add(m);
    env.cloud.backend.on("GET", "/v1/blob/m1-source", velmora::test::FakeBackend::Reply::text(500, "no"));
    opened = open("m1", false);
    view = std::make_unique<MeetingTranscript>(opened.meeting, opened.audio, QDateTime::currentDateTimeUtc());
    view->resize(600, 200);
    view->show();
    drainMainQueue();
    EXPECT_FALSE(view->list()->isVisible());
    EXPECT_TRUE(!view->copyButton() || !view->copyButton()->isVisible());
}

} // namespace
} // namespace velmora::app
