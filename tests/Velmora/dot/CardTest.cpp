// The dot's card: its size from the widget's report and the model's width,
// back, close and expand with their usage events, the widget shown for each
// kind, and the home page's rows and round buttons.
#include <gtest/gtest.h>

#include <QLabel>

#include "DotViewFixture.h"
#include "Platform/sim/SimulatedKeyboardInputSource.h"
#include "Platform/sim/SimulatedAudioDevices.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/dot/InvokedHomeView.h"
#include "Velmora/dot/MemoryWidget.h"
#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"
#include "Velmora/dot/PillNotificationView.h"
#include "Velmora/dot/VETurnOff.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/widgets/AnswerViews.h"
#include "Velmora/dot/widgets/DotRowViews.h"
#include "Velmora/dot/widgets/HighlighterViews.h"
#include "Velmora/dot/widgets/SummarizeWidget.h"
#include "Velmora/dot/widgets/TurnOffInvokedWidget.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/RecordingFakes.h"
#include "support/ZidozerivBackend.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/dot/InvokedDotSearchBarView.h"

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;
using State = InvokedCardState;
using MD = telemetry::MDValues;
using telemetry::Command;

namespace {

std::shared_ptr<TextSelectionOptionViewModel> option(const std::string& command) {
    return std::make_shared<TextSelectionOptionViewModel>(TextSelectionOption{"id-" + command, "Label", command});
}

InvokedHomeView& home(test::DotView& d) {
    auto* view = dynamic_cast<InvokedHomeView*>(d.card().widgetView());
    EXPECT_NE(view, nullptr);
    return *view;
}

// A round button of the home page, by its name.
InvokedPermanentActionButton* roundButton(test::DotView& d, const char* label) {
    for (auto* b : home(d).actionButtons()) {
        if (b->objectName() == label) return b;
    }
    ADD_FAILURE() << label;
    return home(d).actionButtons()[0];
}

// Whether a page shows the error its request ended in.
bool showsError(const QWidget& page) {
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (dynamic_cast<VmErrorView*>(w) && w->isVisible()) return true;
    }
    return false;
}

std::vector<std::string> labels(InvokedHomeView& page) {
    std::vector<std::string> out;
    for (auto* b : page.actionButtons()) out.push_back(b->label()->text().toStdString());
    return out;
}

} // namespace

TEST(Card, ItTakesTheWidgetsReportedHeightAndTheModelsWidth) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    d.openCard();
    auto& card = d.card();
    ASSERT_TRUE(card.isVisible());
    const double reported = card.frameSizes().at("home").height();
    EXPECT_GT(reported, 100);
    // The column: 340 wide and the report + 32 high; the gradient edge adds 4 on each side.
    EXPECT_EQ(card.contentHeight(), reported + 32);
    EXPECT_EQ(card.size(), QSize(348, int(reported) + 32 + 8));
    // The card's bottom-leading corner is the box's.
    EXPECT_EQ(card.geometry().bottomLeft(), d.dot().box().bottomLeft());
    test::snapshot(d.dot(), "dot-card-home");

    const struct {
        double reported;
        int column;
    } heights[] = {{0, 32}, {120, 152}, {700, 624}};
    for (const auto& h : heights) {
        card.sizeBinding("home").set(QSizeF(308, h.reported));
        d.settle();
        EXPECT_EQ(card.height(), h.column + 8) << h.reported;
    }
    // A widget that never reported: 32 until it does.
    d.model->setInvokedCardWidget(Kind::turnOff);
    card.sizeBinding("turnOff").set(QSizeF(0, 0));
    d.settle();
    EXPECT_GT(card.height(), 32 + 8);  // the page reported as it was laid out
    EXPECT_EQ(card.contentHeight(), card.frameSizes().at("turnOff").height() + 32);
}

TEST(Card, ExpandingWidensOnlyTheWideWidgetsAndIsCountedOnce) {
    test::DotView d(VeDotsAlignment::bottomRightTowardTop);
    d.model->setInvokedCardExpanded(false);
    d.openCard(Kind::summarizeContent);
    auto& card = d.card();
    auto* header = card.widgetView()->findChild<VmEverywhereHeaderView*>("header");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(header->expandButton(), nullptr);
    d.click(*header->expandButton()->button());
    EXPECT_TRUE(d.model->isInvokedCardExpanded.value());
    EXPECT_EQ(card.width(), 688);
    // Mirrored: the card grows leftward, its right edge on the box's.
    EXPECT_EQ(card.geometry().right(), d.dot().box().right());
    EXPECT_EQ(d.events.of(Command::velmora_dot_card_expanded).size(), 1u);
    EXPECT_EQ(header->expandButton()->imageName(), "collapse-card");
    test::snapshot(d.dot(), "dot-card-summarize-expanded");

    // The flag stays, but home is never wide; collapsing records nothing.
    d.model->setInvokedCardWidget(Kind::home);
    d.settle();
    EXPECT_EQ(card.width(), 348);
    d.model->setInvokedCardWidget(Kind::summarizeContent);
    d.settle();
    card.toggleExpanded();
    d.settle();
    EXPECT_FALSE(d.model->isInvokedCardExpanded.value());
    EXPECT_EQ(card.width(), 348);
    EXPECT_EQ(d.events.of(Command::velmora_dot_card_expanded).size(), 1u);
    // Widgets that cannot widen get no expand control.
    for (const Kind kind : {Kind::memory, Kind::turnOff, Kind::transcribeOnGoing, Kind::highlighterOptions}) {
        d.model->setInvokedCardWidget(kind);
        d.settle();
        auto* h = card.widgetView()->findChild<VmEverywhereHeaderView*>("header");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->expandButton(), nullptr) << InvokedCardWidget(kind).key();
    }
}

TEST(Card, BackAndCloseReturnHomeAndReportTheirWidget) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    const struct {
        const char* what;
        InvokedCardWidget widget;
        bool close;
        Kind after;
        std::optional<std::string> source;
    } cases[] = {
        {"back from memory", Kind::memory, false, Kind::home, "memory"},
        {"close from memory", Kind::memory, true, Kind::home, "memory"},
        {"back from the options", Kind::highlighterOptions, false, Kind::home, "highlighter"},
        {"back from an answer", InvokedCardWidget::highlighter(option("summarize")), false, Kind::highlighterOptions,
         "highlighter"},
        {"close from text generation", Kind::zidozerivAiGenerate, true, Kind::home, "zidozeriv"},
        {"close from the turn-off page", Kind::turnOff, true, Kind::home, "hide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.openCard(c.widget);
        d.events.clear();
        auto* header = d.card().widgetView()->findChild<VmEverywhereHeaderView*>("header");
        ASSERT_NE(header, nullptr);
        d.click(*(c.close ? header->closeButton() : header->backButton()));
        EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), c.after);
        EXPECT_EQ(d.model->invokedCardState.value(), c.close ? State::dot : State::card);
        const auto recorded = d.events.of(c.close ? Command::velmora_dot_card_closed : Command::velmora_dot_back_button_clicked);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].second.at("source"), *c.source);
        if (c.close) {
            // The widget goes with the closed card.
            EXPECT_EQ(d.card().widgetView(), nullptr);
            EXPECT_EQ(d.card().size(), QSize(8, 8));
        }
        d.model->setInvokedCardState(State::dot, MD::na);
        d.settle();
    }

    // Closing from home turns the dot back without touching the widget.
    d.openCard();
    d.events.clear();
    d.click(*home(d).closeButton());
    EXPECT_EQ(d.model->invokedCardState.value(), State::dot);
    const auto closed = d.events.of(Command::velmora_dot_card_closed);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].second.at("source"), "velmora_dot_card");
}

namespace {

// The dot over a page it can read, signed in to a backend that summarizes,
// lists the highlighter's operations and searches memory, so each page shows
// what it is for.
struct DotWithBackend {
    test::MemoryStack stack;
    test::ZidozerivBackend ops{stack.env.backend};
    test::DotView d;

    DotWithBackend() {
        TextSelectionViewModel::clearCache();
        zudevoz::DOR::Fields f;
        f.id = "dor-plan";
        f.title = "Quarterly plan";
        f.type = zudevoz::DOR::DORType::web;
        f.application = "Notes";
        f.data = JSON::makeDictionary({{"extracted", JSON("We ship in May and hire two people.")}});
        f.deepLink = QUrl("https://example.com/plan");
        zudevoz::DORManager::frontmostDORSubject().send(std::make_shared<zudevoz::DOR>(std::move(f)));
    }
    ~DotWithBackend() {
        zudevoz::DORManager::frontmostDORSubject().send(nullptr);
        // The operations it loaded are no other test's.
        TextSelectionViewModel::clearCache();
    }
};

} // namespace

TEST(Card, WidgetsWithoutTheirPayloadShowTheHomePage) {
    DotWithBackend backed;
    auto& d = backed.d;
    const struct {
        InvokedCardWidget widget;
        const char* shown;
    } cases[] = {
        {InvokedCardWidget(Kind::highlighter), "home"},
        {InvokedCardWidget(Kind::meetingNotes), "home"},
        {InvokedCardWidget::highlighter(option("explain")), "highlighter"},
        {Kind::memory, "memory"},
        {Kind::transcribeOnGoing, "transcribeOnGoing"},
        {Kind::summarizeContent, "summarizeContent"},
        {Kind::turnOff, "turnOff"},
        {Kind::zidozerivAiGenerate, "zidozerivAiGenerate"},
        {Kind::highlighterOptions, "highlighterOptions"},
    };
    for (const auto& c : cases) {
        d.openCard(c.widget);
        ASSERT_NE(d.card().widgetView(), nullptr);
        EXPECT_EQ(d.card().widgetView()->objectName(), c.shown);
        // The height follows the page actually shown.
        EXPECT_EQ(d.card().contentHeight(), d.card().frameSizes().at(c.shown).height() + 32);
        // The summary and the operations arrive from the backend; the picture
        // is of the card once it has followed the page.
        if (auto* summary = dynamic_cast<SummarizeWidget*>(d.card().widgetView())) {
            EXPECT_TRUE(test::drainMainQueue([&] { return summary->actions()->isVisible(); }));
            d.settle();
            EXPECT_FALSE(showsError(*summary));
        }
        if (auto* memory = dynamic_cast<MemoryWidget*>(d.card().widgetView())) {
            EXPECT_TRUE(test::drainMainQueue([&] { return test::MemoryStack::shown(*memory); }));
            d.settle();
            EXPECT_FALSE(showsError(*memory));
        }
        if (auto* options = dynamic_cast<TextSelectionWidget*>(d.card().widgetView())) {
            EXPECT_TRUE(test::drainMainQueue([&] {
                return options->rows().size() == 3 &&
                       std::all_of(options->rows().begin(), options->rows().end(), [](auto* row) { return row->icon()->hasImage(); });
            }));
            d.settle();
            EXPECT_FALSE(showsError(*options));
        }
        test::snapshot(d.dot(), std::string("dot-card-") + InvokedCardWidget(c.widget).key().data() +
                                    (c.widget.optionVM() ? "-answer" : ""));
        d.model->setInvokedCardState(State::dot, MD::na);
        d.settle();
    }
}

TEST(Card, TheMemoryPageHoldsTheQueryBarWithoutAnArrow) {
    test::DotView d;
    d.openCard(Kind::memory);
    auto* memory = dynamic_cast<MemoryWidget*>(d.card().widgetView());
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->memoryViewModel()->isFromDot);
    EXPECT_EQ(memory->memoryViewModel()->contentType, MemoryNavigationViewModel::Page::all);
    EXPECT_EQ(memory->searchBar()->sendButton(), nullptr);
    EXPECT_EQ(memory->searchBar()->textField()->field()->placeholderText(), "Find anything");
    EXPECT_EQ(memory->searchBar()->height(), 56);
    // The panel takes the keyboard for the field, which has the focus.
    EXPECT_TRUE(d.panel().acceptsKeyboard());
    QApplication::processEvents();
    EXPECT_TRUE(memory->searchBar()->textField()->field()->hasFocus());
    QTest::keyClicks(memory->searchBar()->textField()->field(), "budget");
    EXPECT_EQ(memory->memoryViewModel()->query.value(), "budget");
}

TEST(Card, HomePagesOfRoundButtons) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    d.openCard();
    auto* page = &home(d);
    EXPECT_EQ(labels(*page), (std::vector<std::string>{"Transcribe", "Memory", "Open App"}));
    // The first page keeps the previous chevron's place without showing it.
    ASSERT_NE(page->previousButton(), nullptr);
    EXPECT_FALSE(page->previousButton()->isVisible());
    const int firstLeft = page->actionButtons()[0]->mapTo(page, QPoint()).x();
    EXPECT_EQ(firstLeft, 28);
    for (auto* b : page->actionButtons()) EXPECT_EQ(b->width(), 80);
    // The row reaches 12 past the page's content on each side.
    EXPECT_EQ(page->optionsRow()->width(), 308 + 24);
    ASSERT_NE(page->nextButton(), nullptr);

    d.click(*page->nextButton());
    EXPECT_EQ(d.model->optionsPageSelected.value(), 1);
    page = &home(d);
    EXPECT_EQ(labels(*page), (std::vector<std::string>{"Hide Dot"}));
    EXPECT_TRUE(page->previousButton()->isVisible());
    EXPECT_EQ(page->nextButton(), nullptr);
    EXPECT_EQ(d.events.of(Command::velmora_dot_card_next_page_clicked).size(), 1u);
    test::snapshot(d.dot(), "dot-card-home-second-page");

    d.click(*page->previousButton());
    EXPECT_EQ(d.model->optionsPageSelected.value(), 0);
    const auto back = d.events.of(Command::velmora_dot_back_button_clicked);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].second.at("source"), "velmora_dot_card");
}

TEST(Card, RoundButtonsSwitchTheCardAndAlwaysCountTheirClick) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    d.openCard();
    auto button = [&](const char* label) { return roundButton(d, label); };
    d.click(*button("Memory")->button());
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::memory);
    EXPECT_EQ(d.events.of(Command::velmora_dot_memory_clicked).size(), 1u);

    // Open App brings the main window forward and leaves the card as it is.
    d.model->setInvokedCardWidget(Kind::home);
    d.settle();
    d.click(*button("Open App")->button());
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::home);

    // Transcribe starts a manual recording once and shows the running transcription.
    auto& recorder = AudioRecorderManager::shared();
    auto allowed = std::make_unique<test::RecordingAllowed>();
    d.click(*button("Transcribe")->button());
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::transcribeOnGoing);
    test::drainMainQueue([&] { return recorder.recordingSession.value() != nullptr; });
    d.settle();
    const auto session = recorder.recordingSession.value();
    ASSERT_TRUE(session);
    d.model->setInvokedCardWidget(Kind::home);
    d.settle();
    d.click(*button("Transcribe")->button());
    EXPECT_EQ(recorder.recordingSession.value(), session);
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::transcribeOnGoing);
    allowed.reset();
    d.settle();

    d.model->setInvokedCardWidget(Kind::home);
    d.model->optionsPageSelected.send(1);
    d.settle();
    d.click(*button("Hide Dot")->button());
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::turnOff);
    EXPECT_EQ(d.events.of(Command::velmora_dot_hide_clicked).size(), 1u);
}

TEST(Card, ATranscribeThatCannotStartSaysWhy) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    d.openCard();
    auto& recorder = AudioRecorderManager::shared();
    auto allowed = std::make_unique<test::RecordingAllowed>();
    auto& audio = platform::sim::SimulatedAudioSystem::shared();
    const auto page = [&] { return dynamic_cast<TranscriptionStartedWidget*>(d.card().widgetView()); };

    // No microphone: the page says so, in place of a recording.
    audio.setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::denied);
    d.click(*roundButton(d, "Transcribe")->button());
    test::RecordingAllowed::settle();
    d.settle();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(recorder.recordingSession.value(), nullptr);
    ASSERT_NE(page()->notStartedView(), nullptr);
    EXPECT_EQ(page()->recordingView(), nullptr);
    EXPECT_TRUE(page()->notStartedView()->isVisible());
    EXPECT_EQ(page()->notStartedView()->status()->text(), "Not recording");
    EXPECT_EQ(page()->notStartedView()->reason()->text().toStdString(),
              TranscriptionStartedWidget::reason(AudioRecorderManager::AudioError::microphonePermissionNotGranted));
    EXPECT_TRUE(page()->notStartedView()->reason()->isVisible());
    test::snapshot(d.dot(), "dot-card-transcribe-not-recording");

    // Allowed again, back and Transcribe once more: the recording, and no word of the old failure.
    audio.setMicrophoneAuthorization(platform::MicrophoneAuthorizationStatus::authorized);
    d.model->setInvokedCardWidget(Kind::home);
    d.settle();
    d.click(*roundButton(d, "Transcribe")->button());
    ASSERT_TRUE(test::drainMainQueue([&] { return recorder.recordingSession.value() != nullptr; }));
    d.settle();
    ASSERT_NE(page(), nullptr);
    EXPECT_NE(page()->recordingView(), nullptr);
    EXPECT_EQ(page()->notStartedView(), nullptr);
    allowed.reset();
    d.settle();
}

TEST(Card, TheTranscribeButtonShowsARunningRecording) {
    test::DotView d;
    const struct {
        std::optional<RecordingSession::State> state;
        const char* label;
    } cases[] = {
        {std::nullopt, "Transcribe"},
        {RecordingSession::State::starting, "Transcribe"},
        {RecordingSession::State::started, "Transcribing"},
        {RecordingSession::State::stopping, "Transcribe"},
    };
    d.openCard();
    for (const auto& c : cases) {
        d.record(c.state);
        auto* transcribe = home(d).actionButtons()[0];
        EXPECT_EQ(transcribe->label()->text(), c.label);
        ASSERT_NE(transcribe->recordingMark(), nullptr);
        EXPECT_EQ(transcribe->recordingMark()->isVisible(), std::string(c.label) == "Transcribing");
        // At the circle's upper right, reaching 2 past its top and right.
        EXPECT_EQ(transcribe->recordingMark()->geometry(), QRect(28, 0, 16, 16));
        EXPECT_EQ(transcribe->button()->size(), QSize(44, 44));
        if (std::string(c.label) == "Transcribing") test::snapshot(d.dot(), "dot-card-home-recording");
    }
    d.record(std::nullopt);
}

TEST(Card, TheSummarizeRowOpensTheSummary) {
    test::DotView d;
    d.openCard();
    auto* row = home(d).summarizeRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->titleView()->text(), "Summarize");
    EXPECT_EQ(row->subtitleView()->text(), "Get the key info from this page");
    EXPECT_EQ(row->shortcutView(), nullptr);  // no shortcut stored
    d.click(*row);
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::summarizeContent);
    const auto summarized = d.events.of(Command::velmora_dot_summarized);
    ASSERT_EQ(summarized.size(), 1u);
    EXPECT_EQ(summarized[0].second, (std::map<std::string, std::string>{{"interaction", "click"}}));
}

// A page that grows while it loads and shrinks once its answer (here an
// error) arrives leaves no room above its header: the card fits the page.
TEST(Card, TheCardFitsThePageOnceItsContentSettles) {
    test::DotView d;
    const auto fits = [&](const char* what) {
        QWidget* page = d.card().widgetView();
        ASSERT_NE(page, nullptr) << what;
        // The page's answer or error arrives from the backend.
        ASSERT_TRUE(test::drainMainQueue([&] { return showsError(*page); })) << what;
        d.settle();
        EXPECT_EQ(page->y(), InvokedCardView::padding) << what << ": room above the header; page " << page->height() << " high, "
                                                       << d.card().contentHeight() << " reported with the padding";
        EXPECT_EQ(d.card().height(), page->height() + 2 * InvokedCardView::padding + 2 * InvokedCardView::border) << what;
    };
    d.openCard();
    d.click(*home(d).summarizeRow());
    ASSERT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::summarizeContent);
    fits("summary");
    test::snapshot(d.dot(), "dot-card-summary-error");
    d.model->setInvokedCardState(State::dot, MD::na);
    d.settle();
    d.openCard(Kind::highlighterOptions);
    fits("highlighter options");
    d.model->setInvokedCardState(State::dot, MD::na);
    d.settle();
    d.openCard(Kind::summarizeContent);
    fits("summary opened from the dot");
}

TEST(Card, StoredShortcutsShowOnTheSummarizeRowAndThePills) {
    test::DotView d;
    auto layout = platform::sim::SimulatedKeyboardInputSource::install();
    using Shortcut = KeyboardShortcuts::Shortcut;
    constexpr std::int64_t control = 0x1000, option = 0x800, command = 0x100;
    const struct {
        std::optional<Shortcut> stored;
        std::optional<std::string> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        // This desktop's names of the keys: control is Meta here, command Ctrl.
        {Shortcut(1, control | option), "Meta+Alt+S"},
        {Shortcut(0x10000, command), "Ctrl+\uFFFD"},  // a key without text
    };
    for (const auto& c : cases) {
        KeyboardShortcuts::assignShortcut(c.stored, KeyboardShortcuts::Name::openVelmoraTLDR());
        KeyboardShortcuts::assignShortcut(c.stored, KeyboardShortcuts::Name::openVelmoraAnywhere());
        d.openCard();
        auto* cap = home(d).summarizeRow()->shortcutView();
        EXPECT_EQ(cap != nullptr, c.text.has_value());
        if (cap) {
            EXPECT_EQ(cap->shortcutText().toStdString(), *c.text);
        }
        if (c.text && c.stored->carbonKeyCode == 1) test::snapshot(d.dot(), "dot-card-home-shortcut");
        d.model->setInvokedCardState(State::dot, MD::na);
        d.settle();

        for (const auto& pill : {PillNotificationType::summarize("com.example.notes", "file"),
                                 PillNotificationType::highlighter("com.example.notes")}) {
            EXPECT_EQ(pill.shortcutText(), c.text);
            PillNotificationView view(pill);
            const double title = stringWidth(QString::fromStdString(pill.title()), NSFont::body());
            const double cap = c.text ? VEKeyboardShortcutTextView::widthFor(QString::fromStdString(*c.text)) : 0;
            // Without an icon: the text, the dot's room, and the cap with its gap of 8.
            EXPECT_DOUBLE_EQ(view.pillWidth(), title + 44 + 16 + (c.text ? 8 + cap : 0));
            EXPECT_EQ(view.shortcutView() != nullptr, c.text.has_value());
            if (c.text && c.stored->carbonKeyCode == 1) {
                test::snapshot(view, std::string("dot-pill-view-shortcut-") + pill.shortcutName().data());
            }
        }
    }
}

TEST(Card, TheTurnOffPageHidesTheDotForTheApplication) {
    test::DotView d(VeDotsAlignment::bottomLeftTowardTop);
    d.openCard(Kind::turnOff);
    auto* page = dynamic_cast<TurnOffInvokedWidget*>(d.card().widgetView());
    ASSERT_NE(page, nullptr);
    std::vector<std::string> rows;
    for (auto* row : page->rows()) rows.push_back(row->objectName().toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"For 1 hour", "For 1 day", "Permanently"}));
    test::snapshot(d.dot(), "dot-card-turnOff-options");
    EXPECT_FALSE(turnOff::isTurnedOff("com.example.notes"));
    d.click(*page->rows()[1]);
    d.click(*page->okButton());
    EXPECT_EQ(d.model->invokedCardState.value(), State::dot);
    EXPECT_EQ(d.model->invokedCardWidgetType.value().kind(), Kind::home);
    EXPECT_TRUE(turnOff::isTurnedOff("com.example.notes"));
    const auto stored = VETurnOffSelected::decode(SettingsManager::shared().veTurnedOffApplications().at("com.example.notes"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->option, VETurnOff::until_tomorrow);
}

// The generation page's title and its field's placeholder are read whole
// while there is room for them: nothing is cut or ends in "…" early.
TEST(Card, TheGenerationPageShowsItsTitleAndPlaceholderWhole) {
    test::DotView d;
    d.openCard(Kind::zidozerivAiGenerate);
    auto* page = d.card().widgetView();
    ASSERT_NE(page, nullptr);
    auto* title = page->findChild<ElidedText*>("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->shownText(), "Ask Velmora To...");
    auto* placeholder = page->findChild<QLabel*>("placeholder");
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(placeholder->isVisible());
    // All of its text lies inside what its holders let it draw.
    const int needed = placeholder->fontMetrics().horizontalAdvance(placeholder->text());
    EXPECT_GE(placeholder->visibleRegion().boundingRect().width(), needed) << placeholder->text().toStdString();
    test::snapshot(d.dot(), "dot-card-generation-title-and-placeholder");
}
