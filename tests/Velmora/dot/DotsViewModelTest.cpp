// The state of one dot: opening and closing the card (with its usage event and
// tutorial mark), the Escape tap, the card's width, the pages of round
// buttons, the widgets' equality, the expanded setting and manual recordings.
#include <gtest/gtest.h>

#include "DotFixture.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "support/CloudTestSupport.h"
#include "support/RecordingFakes.h"
#include "support/TempDir.h"
#include "support/RecordedEvents.h"
#include "support/TutorialBackend.h"

namespace dots_view_model_test {

using namespace velmora;
using namespace velmora::app;
using Kind = InvokedCardWidget::Kind;
using MD = telemetry::MDValues;
using telemetry::Command;

namespace {

struct Dot : test::DotDesktop {
    std::shared_ptr<VEWindow> window = VEWindow::make<VEWindow>(test::groceriesWindow, "com.example.notes", test::notesPid,
                                                                this->windowElement(test::groceriesWindow), QRectF(200, 100, 800, 600),
                                                                std::weak_ptr<VEWindowVisibilityChanged>());
    std::shared_ptr<DotsViewModel> model = window->dotsVM();
    test::RecordedEvents events;

    Dot() { test::drainMainQueue(); }
    void settle() { test::drainMainQueue(); }
    std::vector<std::map<std::string, std::string>> opened() const {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto& e : events.of(Command::velmora_dot_card_opened)) out.push_back(e.second);
        return out;
    }
};

std::shared_ptr<TextSelectionOptionViewModel> option(const std::string& command, const std::string& label = "Label") {
    return std::make_shared<TextSelectionOptionViewModel>(TextSelectionOption{"id-" + label, label, command});
}

std::shared_ptr<RecordingSession> session(MeetingPlatform platform) {
    static test::TempDir folder;
    return test::makeFakeSession(folder.path(), platform);
}

} // namespace

TEST(DotsViewModel, OpeningTheCardRecordsHowItWasOpenedWithTheWidget) {
    Dot d;
    struct Step {
        const char* what;
        Kind widget;
        InvokedCardState state;
        MD trigger;
        std::optional<std::map<std::string, std::string>> recorded;
    };
    const Step steps[] = {
        {"a click on the dot", Kind::home, InvokedCardState::card, MD::click, {{{"interaction", "click"}}}},
        {"the same state again does nothing", Kind::home, InvokedCardState::card, MD::click, std::nullopt},
        {"closing records nothing", Kind::home, InvokedCardState::dot, MD::na, std::nullopt},
        {"opened on the highlighter options", Kind::highlighterOptions, InvokedCardState::card, MD::shortcut,
         {{{"interaction", "shortcut"}, {"ws_or_hl", "highlighter"}}}},
        {"to a pill", Kind::highlighterOptions, InvokedCardState::pill, MD::na, std::nullopt},
        {"opened on text generation", Kind::zidozerivAiGenerate, InvokedCardState::card, MD::na,
         {{{"interaction", "na"}, {"ws_or_hl", "ws"}}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        d.model->setInvokedCardWidget(step.widget);
        d.settle();
        const auto before = d.opened().size();
        d.model->setInvokedCardState(step.state, step.trigger);
        // The change lands on the main queue, not at once.
        if (step.recorded) {
            EXPECT_NE(d.model->invokedCardState.value(), step.state);
        }
        d.settle();
        EXPECT_EQ(d.model->invokedCardState.value(), step.state);
        const auto opened = d.opened();
        if (step.recorded) {
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), *step.recorded);
        } else {
            EXPECT_EQ(opened.size(), before);
        }
    }
}

TEST(DotsViewModel, AGoneWindowHidesThePanelInsteadOfOpeningTheCard) {
    Dot d;
    d.window->orderFront();
    d.settle();
    d.send(R"({"event": "closeWindow", "number": 5101})");
    d.model->setInvokedCardState(InvokedCardState::card, MD::click);
    d.settle();
    EXPECT_EQ(d.model->invokedCardState.value(), InvokedCardState::dot);
    EXPECT_FALSE(d.window->isVisible());
    EXPECT_TRUE(d.opened().empty());
}

TEST(DotsViewModel, OpeningTheCardCompletesTheTutorialStepOnce) {
    test::CloudEnvironment env;
    env.auth->signIn();
    test::TutorialBackend learn(env.backend);
    Dot d;
    auto& manager = LearnVelmoraManager::shared();
    // Not loaded: nothing is asked.
    d.model->setInvokedCardState(InvokedCardState::card, MD::click);
    d.settle();
    EXPECT_TRUE(learn.completionRequests().empty());
    d.model->setInvokedCardState(InvokedCardState::dot, MD::na);
    bool fetched = false;
    manager.fetchTutorials([&](bool) { fetched = true; });
    ASSERT_TRUE(test::drainMainQueue([&] { return fetched; }));
    // Loaded with "D3" open: it is completed.
    d.model->setInvokedCardState(InvokedCardState::card, MD::click);
    d.settle();
    ASSERT_TRUE(learn.waitFor(test::TutorialBackend::Route::complete, 1));
    EXPECT_EQ(learn.completionRequests(), std::vector<std::string>{"D3"});
    ASSERT_TRUE(test::drainMainQueue([&] {
        const auto s = manager.completionState.value();
        return s && s->tutorialId == "D3" && !s->state.is<GenericLoadingState<void, cloud::CloudError>::Loading>();
    }));
    // Completed: opening again asks nothing.
    d.model->setInvokedCardState(InvokedCardState::dot, MD::na);
    d.model->setInvokedCardState(InvokedCardState::card, MD::click);
    d.settle();
    EXPECT_EQ(learn.completionRequests().size(), 1u);
}

TEST(DotsViewModel, EscapeClosesAnOpenCardAndReachesTheApplicationWithoutItsKey) {
    Dot d;
    ASSERT_TRUE(d.model->hasEventTap());
    struct Case {
        const char* what;
        InvokedCardState state;
        bool escLeftToWidget;
        std::uint16_t keyCode;
        std::uint32_t type;
        std::uint16_t received;
        InvokedCardState after;
    };
    const std::uint16_t none = 0xFFFF;
    const Case cases[] = {
        {"card closed", InvokedCardState::dot, false, 53, platform::kEventKeyDown, 53, InvokedCardState::dot},
        {"another key", InvokedCardState::card, false, 0, platform::kEventKeyDown, 0, InvokedCardState::card},
        {"a widget keeps Escape", InvokedCardState::card, true, 53, platform::kEventKeyDown, 53, InvokedCardState::card},
        {"a key-up", InvokedCardState::card, false, 53, platform::kEventKeyUp, 53, InvokedCardState::card},
        {"Escape on the open card", InvokedCardState::card, false, 53, platform::kEventKeyDown, none, InvokedCardState::dot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.model->setInvokedCardState(c.state, MD::na);
        d.settle();
        d.model->disableEscAction.store(c.escLeftToWidget);
        const auto received = d.keys->type(platform::KeyEvent{c.type, c.keyCode, 0, platform::EventSourceState::hidSystem});
        ASSERT_TRUE(received);
        EXPECT_EQ(received->keyCode, c.received);
        d.settle();
        EXPECT_EQ(d.model->invokedCardState.value(), c.after);
    }
    // The tap ends with its model.
    std::weak_ptr<DotsViewModel> weak = d.model;
    d.model.reset();
    d.window.reset();
    d.settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(d.keys->type(platform::KeyEvent{platform::kEventKeyDown, 53, 0, platform::EventSourceState::hidSystem})->keyCode, 53);
}

TEST(DotsViewModel, WithoutATapEverythingElseWorks) {
    test::DotDesktop desktop;
    desktop.keys->setAccessibilityPermitted(false);
    auto window = VEWindow::make<VEWindow>(test::groceriesWindow, "com.example.notes", test::notesPid,
                                           desktop.windowElement(test::groceriesWindow), QRectF(200, 100, 800, 600),
                                           std::weak_ptr<VEWindowVisibilityChanged>());
    EXPECT_FALSE(window->dotsVM()->hasEventTap());
    window->dotsVM()->setInvokedCardState(InvokedCardState::card, MD::click);
    test::drainMainQueue();
    EXPECT_EQ(window->dotsVM()->invokedCardState.value(), InvokedCardState::card);
}

TEST(DotsViewModel, TheCardWidensOnlyForExpandableWidgets) {
    Dot d;
    struct Case {
        InvokedCardWidget widget;
        bool expanded;
        double width;
    };
    const Case cases[] = {
        {Kind::home, true, 340},          {Kind::summarizeContent, true, 680},
        {Kind::zidozerivAiGenerate, true, 680}, {InvokedCardWidget::highlighter(option("fix")), true, 680},
        {Kind::memory, true, 340},        {Kind::summarizeContent, false, 340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.widget.key()) + (c.expanded ? " expanded" : ""));
        d.model->setInvokedCardWidget(c.widget);
        d.model->setInvokedCardExpanded(c.expanded);
        d.settle();
        EXPECT_EQ(d.model->cardWidth(), c.width);
    }
}

TEST(DotsViewModel, TheExpandedCardIsRememberedForTheNextPanel) {
    Dot d;
    EXPECT_FALSE(d.model->isInvokedCardExpanded.value());
    d.model->setInvokedCardExpanded(true);
    d.settle();
    auto other = VEWindow::make<VEWindow>(test::recipesWindow, "com.example.notes", test::notesPid, d.windowElement(test::recipesWindow),
                                          QRectF(300, 150, 700, 500), std::weak_ptr<VEWindowVisibilityChanged>());
    EXPECT_TRUE(other->dotsVM()->isInvokedCardExpanded.value());
    other->dotsVM()->isInvokedCardExpanded.send(false);
    auto third = VEWindow::make<VEWindow>(test::recipesWindow, "com.example.notes", test::notesPid, d.windowElement(test::recipesWindow),
                                          QRectF(300, 150, 700, 500), std::weak_ptr<VEWindowVisibilityChanged>());
    EXPECT_FALSE(third->dotsVM()->isInvokedCardExpanded.value());
}

TEST(DotsViewModel, RoundButtonsComeThreeToAPage) {
    Dot d;
    using B = InvokedCardRoundedButtonType;
    const std::vector<std::vector<B>> pages = {{B::transcribeAudio, B::recallItem, B::openApp}, {B::turnOff}, {}};
    d.model->previousOptionsPage();
    d.settle();
    EXPECT_EQ(d.model->optionsPageSelected.value(), 0);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(d.model->optionsPageSelected.value(), int(page));
        EXPECT_EQ(d.model->currentRoundedButtons(), pages[page]);
        d.model->nextOptionsPage();
        d.settle();
    }
    // Page 2 is the last one the next button reaches.
    EXPECT_EQ(d.model->optionsPageSelected.value(), 2);
    d.model->previousOptionsPage();
    d.settle();
    EXPECT_EQ(d.model->optionsPageSelected.value(), 1);

    EXPECT_EQ(rawValue(B::turnOff), "Hide Dot");
    EXPECT_EQ(imageName(B::recallItem), "circle-dotted");
    EXPECT_EQ(roundedButtonTypeFromRaw("Open App"), B::openApp);
    EXPECT_EQ(roundedButtonTypeFromRaw("Open app"), std::nullopt);
    EXPECT_NE(identity(B::openApp), identity(B::openApp));
    EXPECT_EQ(identity(B::openApp).size(), 16u);
}

TEST(DotsViewModel, WidgetsCompareByCommandAndByPlatform) {
    using W = InvokedCardWidget;
    struct Case {
        const char* what;
        W a, b;
        bool equal;
    };
    const Case cases[] = {
        {"answers of one command, other labels", W::highlighter(option("summarize", "A")), W::highlighter(option("summarize", "B")), true},
        {"answers of two commands", W::highlighter(option("summarize")), W::highlighter(option("translate")), false},
        {"no answer and no answer", W::highlighter(nullptr), W::highlighter(nullptr), true},
        {"an answer and none", W::highlighter(option("summarize")), W::highlighter(nullptr), false},
        {"notes of two sessions on Zoom", W::meetingNotes(session(MeetingPlatform::zoom)),
         W::meetingNotes(session(MeetingPlatform::zoom)), true},
        {"notes on Zoom and on Teams", W::meetingNotes(session(MeetingPlatform::zoom)),
         W::meetingNotes(session(MeetingPlatform::microsoft_teams2)), false},
        {"no session and no session", W::meetingNotes(nullptr), W::meetingNotes(nullptr), true},
        {"a session and none", W::meetingNotes(session(MeetingPlatform::zoom)), W::meetingNotes(nullptr), false},
        {"the same payload-free case", Kind::memory, Kind::memory, true},
        {"different cases", Kind::memory, Kind::turnOff, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
    std::vector<std::string> keys;
    for (const auto& w : W::allCases()) keys.push_back(std::string(w.key()) + (w.isExpandable() ? "+" : ""));
    EXPECT_EQ(keys, (std::vector<std::string>{"home", "highlighterOptions", "zidozerivAiGenerate+", "transcribeOnGoing",
                                              "summarizeContent+", "highlighter+", "memory", "turnOff", "meetingNotes"}));
}

TEST(DotsViewModel, AManualRecordingStartsForTheDotsApplication) {
    Dot d;
    test::RecordingAllowed allowed;
    auto& recorder = AudioRecorderManager::shared();
    d.model->startManualRecording();
    allowed.settle();
    auto started = recorder.recordingSession.value();
    ASSERT_TRUE(started);
    EXPECT_EQ(started->platform, MeetingPlatform::all);
    EXPECT_EQ(started->startType, RecordingSession::StartType::manual);
    // One at a time.
    d.model->startManualRecording();
    allowed.settle();
    EXPECT_EQ(recorder.recordingSession.value(), started);
    EXPECT_EQ(allowed.made.size(), 1u);
}

}  // namespace dots_view_model_test
