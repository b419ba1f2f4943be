// The dot's AI widgets in a shown card, driven by real clicks and keys
// against the fake backend: the summary as it streams, the highlighter's
// list and answer, the turn-off countdown, and text generation with insert,
// copy and regenerate. Each view's states go to the gallery.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLineEdit>
#include <QScrollBar>

#include "DotViewFixture.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/ask/AskTestSupport.h"
#include "Velmora/ask/UserMessageWithReferenceView.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/dot/TextSelectionOption.h"
#include "Velmora/dot/VETurnOff.h"
#include "Velmora/dot/widgets/AnswerViews.h"
#include "Velmora/dot/widgets/DotAIWidgets.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "VelmoraKit/system/KeyEvents.h"
#include "Zudevoz/capture/DORManager.h"
#include "support/CloudTestSupport.h"
#include "support/ZidozerivBackend.h"
#include "Velmora/dot/widgets/AnswerViews.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Kind = InvokedCardWidget::Kind;
using telemetry::Command;

namespace {

std::shared_ptr<zudevoz::DOR> article() {
    zudevoz::DOR::Fields f;
    f.id = "dor-a";
    f.title = "Quarterly plan";
    f.type = zudevoz::DOR::DORType::web;
    f.application = "Notes";
    f.data = JSON::makeDictionary({{"extracted", JSON("We ship in May and hire two people.")}});
    f.deepLink = QUrl("https://example.com/plan");
    return std::make_shared<zudevoz::DOR>(std::move(f));
}

std::string pasteboardText() {
    const auto items = platform::Pasteboard::general()->items();
    if (items.empty()) return "<empty>";
    return items.front().dataForType(platform::kPasteboardTypeString).value_or("<none>").toStdString();
}

// The client's environment outlives the dot's views, which still draw while the view goes.
struct WithCloud {
    CloudEnvironment env;
};

struct AIWidgets : ::testing::Test, WithCloud, DotView {
    ZidozerivBackend ops{env.backend};
    std::shared_ptr<platform::sim::SimulatedPasteboard> pasteboard = platform::sim::SimulatedPasteboard::install();
    FrozenClock clock;

    AIWidgets() : DotView(VeDotsAlignment::bottomLeftTowardTop) {
        // The views read the source tree's images; the client has read its configuration.
        useSourceResources();
        env.auth->signIn();
        TextSelectionViewModel::clearCache();
    }
    ~AIWidgets() override { zudevoz::DORManager::frontmostDORSubject().send(nullptr); }

    // A descendant of that class (views without their own meta-object, so no findChild).
    template <class T> static T* descendant(QWidget& parent) {
        for (auto* child : parent.findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<T*>(child)) return found;
        }
        return nullptr;
    }
    template <class W> W& page() {
        auto* w = dynamic_cast<W*>(card().widgetView());
        EXPECT_NE(w, nullptr);
        return *w;
    }
    bool until(const std::function<bool()>& done) {
        const bool ok = drainMainQueue(done);
        settle();
        return ok;
    }
    // Both halves of the highlighter's wait for the application's copy.
    void copyWait() {
        clock.advance(50);
        clock.advance(600);
        settle();
    }
    void snap(const std::string& name) { test::snapshot(dot(), name); }
    // Moves the clock on in small steps (work of other queues may schedule
    // timers meanwhile); bounded by real time, not by a number of steps.
    bool advanceUntil(const std::function<bool()>& done) {
        return drainMainQueue([&] {
            if (done()) return true;
            clock.advance(10);
            return false;
        });
    }
};

} // namespace

// ---- the summary

TEST_F(AIWidgets, TheSummaryGrowsAsItStreamsThenOffersRegenerateAndCopy) {
    zudevoz::DORManager::frontmostDORSubject().send(article());
    // Nothing yet, then a first piece, then a whole answer.
    ops.setAnswers({ZidozerivBackend::held({}), ZidozerivBackend::held({"The team ships in May. "}),
                    ZidozerivBackend::stream({"Regenerated."})});
    openCard(Kind::summarizeContent);
    auto& summary = page<SummarizeWidget>();
    EXPECT_GE(summary.height(), SummarizeWidget::minimumHeight);
    ASSERT_TRUE(until([&] { return ops.runs().size() == 1; }));
    EXPECT_TRUE(summary.loadingView()->isVisible());
    EXPECT_FALSE(summary.answerView()->isVisible());
    EXPECT_EQ(ops.body(0)["refresh"].toBool(), false);
    snap("summarize-summary-loading");

    summary.regenerate();
    ASSERT_TRUE(until([&] { return summary.answerView()->isVisible(); }));
    EXPECT_EQ(summary.answerView()->answer(), "The team ships in May. ");
    EXPECT_FALSE(summary.actions()->isVisible());
    EXPECT_FALSE(summary.loadingView()->isVisible());
    snap("summarize-summary-streaming");

    summary.regenerate();
    ASSERT_TRUE(until([&] { return summary.actions()->isVisible(); }));
    EXPECT_EQ(summary.answerView()->answer(), "Regenerated.");
    EXPECT_EQ(ops.body(2)["refresh"].toBool(), true);
    snap("summarize-summary-full");
    // The reported size follows the laid-out widget.
    EXPECT_EQ(card().frameSizes().at("summarizeContent").height(), summary.height());

    events.clear();
    click(*summary.actions()->buttons()[1]);
    EXPECT_EQ(pasteboardText(), "Regenerated.");
    EXPECT_EQ(events.of(Command::velmora_dot_summarize_copied).size(), 1u);
    ops.setAnswers({ZidozerivBackend::held({})});
    click(*summary.actions()->buttons()[0]);
    ASSERT_TRUE(until([&] { return ops.runs().size() == 4; }));
    EXPECT_EQ(ops.body(3)["refresh"].toBool(), true);
    EXPECT_TRUE(summary.loadingView()->isVisible());
    EXPECT_FALSE(summary.actions()->isVisible());
}

TEST_F(AIWidgets, EachAppearanceOfTheSummaryOrTheAnswerStartsAnew) {
    zudevoz::DORManager::frontmostDORSubject().send(article());
    ops.setAnswers({ZidozerivBackend::stream({"First."}), ZidozerivBackend::stream({"Second."})});
    openCard(Kind::summarizeContent);
    auto& summary = page<SummarizeWidget>();
    ASSERT_TRUE(until([&] { return summary.answerView()->isVisible() && summary.answerView()->answer() == "First."; }));
    summary.hide();
    summary.show();
    ASSERT_TRUE(until([&] { return ops.runs().size() == 2 && summary.answerView()->answer() == "Second."; }));
    EXPECT_EQ(ops.body(1)["refresh"].toBool(), false);

    send(R"({"event": "focus", "ref": "notes.body"})");
    send(R"({"event": "select", "ref": "notes.body", "range": {"location": 0, "length": 10}})");
    ops.setAnswers({ZidozerivBackend::stream({"Apples."}), ZidozerivBackend::stream({"Again."})});
    auto option = std::make_shared<TextSelectionOptionViewModel>(TextSelectionOption{"id-1", "Explain", "explain", {}}, "com.example.notes");
    openCard(InvokedCardWidget::highlighter(option));
    auto& result = *page<HighlighterView>().resultView();
    copyWait();
    ASSERT_TRUE(until([&] { return option->isFullResponse.value() && result.answerView()->answer() == "Apples."; }));
    result.hide();
    result.show();
    copyWait();
    ASSERT_TRUE(until([&] { return ops.runs().size() == 4 && result.answerView()->answer() == "Again."; }));
    EXPECT_EQ(ops.body(3)["refresh"].toBool(), false);
}

TEST_F(AIWidgets, WithoutADocumentTheSummaryShowsTheErrorPanel) {
    zudevoz::DORManager::frontmostDORSubject().send(nullptr);
    openCard(Kind::summarizeContent);
    auto& summary = page<SummarizeWidget>();
    ASSERT_NE(summary.errorView(), nullptr);
    EXPECT_TRUE(summary.errorView()->isVisible());
    EXPECT_FALSE(summary.actions()->isVisible());
    EXPECT_FALSE(summary.loadingView()->isVisible());
    snap("summarize-summary-error");
    drainMainQueue();
    EXPECT_TRUE(ops.runs().empty());
}

// ---- the highlighter

TEST_F(AIWidgets, TheOperationsListRowsAndPicksAnOperation) {
    openCard(Kind::highlighterOptions);
    auto& list = page<TextSelectionWidget>();
    snap("highlighter-options-loading");
    ASSERT_TRUE(until([&] { return list.rows().size() == 3; }));
    std::vector<std::string> titles;
    for (auto* row : list.rows()) titles.push_back(row->titleView()->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Summarize", "Explain", "Fix spelling and grammar"}));
    EXPECT_EQ(list.rows()[0]->height(), BlackOptionRowButton::rowHeight);
    // The icons the operations name are served by the backend, and shown.
    for (auto* row : list.rows()) ASSERT_NE(row->icon(), nullptr) << row->objectName().toStdString();
    ASSERT_TRUE(until([&] {
        return std::all_of(list.rows().begin(), list.rows().end(), [](auto* row) { return row->icon()->hasImage(); });
    }));
    EXPECT_FALSE(env.backend.requests("/static/zidozeriv/summarize.png").empty());
    snap("highlighter-options");

    // Under the pointer a row is "links"; away from it, "woodsmoke".
    QTest::mouseMove(&panel(), centreOf(*list.rows()[1]));
    settle();
    EXPECT_EQ(list.rows()[1]->fill(), style::color("links"));
    QTest::mouseMove(&panel(), centreOf(*list.rows()[2]));
    settle();
    EXPECT_EQ(list.rows()[1]->fill(), style::color("woodsmoke"));

    events.clear();
    click(*list.rows()[1]);
    const auto shown = model->invokedCardWidgetType.value();
    ASSERT_EQ(shown.kind(), Kind::highlighter);
    EXPECT_EQ(shown.optionVM()->option.command, "explain");
    EXPECT_EQ(shown.optionVM()->bundleIdentifier, "com.example.notes");
    auto ran = events.of(Command::velmora_dot_highlighter_operation_ran);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].second.at("operation"), "explain");
}

TEST_F(AIWidgets, ARowWithoutAnIconKeepsItsTitleInLineWithTheOthers) {
    const QString base = env.backend.baseUrl();
    ops.setOperations(FakeBackend::Reply::json(
        200, (R"({"ops": [["summarize", {"label": "Summarize", "icon": ")" + base + R"(/static/zidozeriv/summarize.png"}],)"
              R"( ["plain", {"label": "No picture"}]]})").toUtf8()));
    openCard(Kind::highlighterOptions);
    auto& list = page<TextSelectionWidget>();
    ASSERT_TRUE(until([&] { return list.rows().size() == 2; }));
    EXPECT_NE(list.rows()[0]->icon(), nullptr);
    EXPECT_EQ(list.rows()[1]->icon(), nullptr) << "no picture drawn for it";
    settle();
    const auto titleLeft = [](BlackOptionRowButton* row) { return row->titleView()->mapTo(row, QPoint(0, 0)).x(); };
    EXPECT_EQ(titleLeft(list.rows()[1]), titleLeft(list.rows()[0]));
    EXPECT_EQ(titleLeft(list.rows()[0]), 12 + 8 + 20 + 8) << "padding, the icon with its room on both sides";
    snap("highlighter-options-without-icon");
}

TEST_F(AIWidgets, AnOperationIconThatCannotBeHadShowsThePlaceholderPicture) {
    const QString base = env.backend.baseUrl();
    ops.setOperations(FakeBackend::Reply::json(
        200, (R"({"ops": [["gone", {"label": "Gone", "icon": ")" + base + R"(/static/zidozeriv/gone.png"}],)"
              R"( ["text", {"label": "Not a picture", "icon": ")" + base + R"(/v1/zidozeriv/supported"}]]})").toUtf8()));
    TextSelectionViewModel::clearCache();
    openCard(Kind::highlighterOptions);
    auto& list = page<TextSelectionWidget>();
    ASSERT_TRUE(until([&] { return list.rows().size() == 2; }));
    // A missing picture and a reply that is no picture: the placeholder, not an endless grey shape.
    ASSERT_TRUE(until([&] { return list.rows()[0]->icon()->hasImage() && list.rows()[1]->icon()->hasImage(); }));
    for (auto* row : list.rows()) {
        for (auto* shape : row->icon()->findChildren<QWidget*>()) EXPECT_FALSE(shape->isVisible());
    }
    snap("highlighter-options-icon-placeholder");
}

TEST_F(AIWidgets, AnEmptyOrFailedListShowsNoRows) {
    const struct {
        const char* what;
        FakeBackend::Reply reply;
        bool error;
    } cases[] = {
        {"no operations", FakeBackend::Reply::json(200, R"({"ops": []})"), false},
        {"a failure", FakeBackend::Reply::json(500, "{}"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextSelectionViewModel::clearCache();
        ops.setOperations(c.reply);
        openCard(Kind::highlighterOptions);
        auto& list = page<TextSelectionWidget>();
        ASSERT_TRUE(until([&] { return list.viewModel()->options.value().finishedLoading(); }));
        EXPECT_EQ(list.viewModel()->options.value().value().index(), c.error ? 1u : 0u);
        EXPECT_TRUE(list.rows().empty());
        EXPECT_EQ(descendant<VmGenericErrorMessageView>(list) != nullptr, c.error);
        EXPECT_EQ(descendant<WSTextLoadingView>(list), nullptr);
        snap(std::string("highlighter-options-") + (c.error ? "error" : "empty"));
        model->setInvokedCardWidget(Kind::home);
        settle();
    }
}

TEST_F(AIWidgets, TheAnswerRunsOnTheSelectionThenRegeneratesAndCopies) {
    send(R"({"event": "focus", "ref": "notes.body"})");
    send(R"({"event": "select", "ref": "notes.body", "range": {"location": 0, "length": 10}})");
    NSPasteboard::copy(*pasteboard, "kept clipboard");
    ops.setAnswers({ZidozerivBackend::stream({"Apples ", "are fruit."}, 10), ZidozerivBackend::stream({"Fresh."})});
    auto option = std::make_shared<TextSelectionOptionViewModel>(
        TextSelectionOption{"id-1", "Explain", "explain", QUrl("https://icons.velmora.test/explain.png")}, "com.example.notes");
    openCard(InvokedCardWidget::highlighter(option));
    auto& answer = page<HighlighterView>();
    auto& result = *answer.resultView();
    EXPECT_TRUE(result.loadingView()->isVisible());
    snap("highlighter-answer-loading");
    copyWait();
    ASSERT_TRUE(until([&] { return option->isFullResponse.value(); }));
    EXPECT_EQ(result.answerView()->answer(), "Apples are fruit.");
    EXPECT_TRUE(result.actions()->isVisible());
    EXPECT_EQ(pasteboardText(), "kept clipboard");
    EXPECT_EQ(ops.body(0)["vars"].toObject()["content"].toString(), "Buy apples");
    snap("highlighter-answer-full");

    events.clear();
    click(*result.actions()->buttons()[1]);
    EXPECT_EQ(pasteboardText(), "Apples are fruit.");
    auto copied = events.of(Command::velmora_dot_highlighter_response_copied);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].second.at("operation"), "explain");

    click(*result.actions()->buttons()[0]);
    EXPECT_TRUE(result.loadingView()->isVisible());
    EXPECT_FALSE(result.actions()->isVisible());
    copyWait();
    ASSERT_TRUE(until([&] { return option->isFullResponse.value(); }));
    EXPECT_EQ(result.answerView()->answer(), "Fresh.");
    EXPECT_EQ(ops.body(1)["refresh"].toBool(), true);
}

TEST_F(AIWidgets, WithoutASelectionTheAnswerSaysWhy) {
    send(R"({"event": "focus", "ref": "notes.body"})");
    auto option = std::make_shared<TextSelectionOptionViewModel>(TextSelectionOption{"id-1", "Explain", "explain", {}}, "com.example.notes");
    openCard(InvokedCardWidget::highlighter(option));
    auto& result = *page<HighlighterView>().resultView();
    copyWait();
    ASSERT_TRUE(until([&] { return result.errorView()->isVisible(); }));
    EXPECT_EQ(result.errorView()->text().toStdString(),
              "Failed to fetch text selection result. " + VelmoraError::failDetectSelectedString().description());
    EXPECT_FALSE(result.actions()->isVisible());
    snap("highlighter-answer-error");
}

// ---- turning the dot off

TEST_F(AIWidgets, TurningOffCountsDownAndCanBeCancelled) {
    const struct {
        const char* what;
        int row;
        std::function<void(AIWidgets&, TurnOffInvokedWidget&)> finish;
        std::optional<VETurnOff> stored;
    } cases[] = {
        {"the countdown runs out", 1, [](AIWidgets& t, TurnOffInvokedWidget&) { t.clock.advance(5000); t.settle(); },
         VETurnOff::until_tomorrow},
        {"OK at once", 0, [](AIWidgets& t, TurnOffInvokedWidget& p) { t.click(*p.okButton()); }, VETurnOff::for_1_hour},
        {"Cancel", 2, [](AIWidgets& t, TurnOffInvokedWidget& p) { t.click(*p.cancelButton()); t.clock.advance(6000); },
         std::nullopt},
        {"the card closed meanwhile", 2,
         [](AIWidgets& t, TurnOffInvokedWidget&) {
             t.model->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
             t.settle();
             t.clock.advance(6000);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app::turnOff::turnOn("com.example.notes");
        openCard(Kind::turnOff);
        auto& p = page<TurnOffInvokedWidget>();
        EXPECT_EQ(p.applicationName(), "Notes");
        events.clear();
        click(*p.rows()[std::size_t(c.row)]);
        ASSERT_TRUE(p.selectedTurnOff());
        EXPECT_TRUE(p.countdownRunning());
        const auto picked = events.of(Command::velmora_dot_hide_duration_selected);
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_EQ(picked[0].second.at("app"), "Notes");
        if (c.row == 1) {
            EXPECT_EQ(p.sentence()->text(), "Velmora 'dot' will stop appearing in Notes for 1 day.");
            EXPECT_EQ(picked[0].second.at("duration"), "1day");
            clock.advance(2500);
            snap("turn-off-turnOff-countdown");
        }
        c.finish(*this, p);
        const auto choices = SettingsManager::shared().veTurnedOffApplications();
        if (c.stored) {
            ASSERT_TRUE(choices.contains("com.example.notes"));
            const auto stored = VETurnOffSelected::decode(choices.at("com.example.notes"));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->option, *c.stored);
            EXPECT_EQ(model->invokedCardState.value(), InvokedCardState::dot);
            const auto hid = events.of(Command::velmora_dot_hid);
            ASSERT_EQ(hid.size(), 1u);
            EXPECT_EQ(hid[0].second.at("source"), "com.example.notes");
        } else {
            EXPECT_FALSE(choices.contains("com.example.notes"));
            EXPECT_TRUE(events.of(Command::velmora_dot_hid).empty());
        }
        if (std::string(c.what) == "Cancel") {
            EXPECT_EQ(events.of(Command::velmora_dot_hide_decision_cancelled).size(), 1u);
            EXPECT_FALSE(p.selectedTurnOff());
            EXPECT_TRUE(p.rows()[0]->isVisible());
            // The ring is empty again, and picking again starts a new countdown.
            EXPECT_EQ(p.badge()->progress(), 0.0);
            click(*p.rows()[0]);
            EXPECT_TRUE(p.countdownRunning());
            click(*p.cancelButton());
        }
        model->setInvokedCardState(InvokedCardState::dot, telemetry::MDValues::na);
        settle();
    }
}

TEST_F(AIWidgets, TheLastRowEnteredStaysHighlightedAndUnknownApplicationsAreNamedPlainly) {
    openCard(Kind::turnOff);
    auto& p = page<TurnOffInvokedWidget>();
    QTest::mouseMove(&panel(), centreOf(*p.rows()[2]));
    settle();
    QTest::mouseMove(&panel(), at(p, QPoint(2, 2)));
    settle();
    EXPECT_TRUE(p.rows()[2]->isHighlighted());
    EXPECT_FALSE(p.rows()[0]->isHighlighted());
    snap("turn-off-turnOff-hovered");

    auto unknown = DotsViewModel::make("com.example.unknown", {});
    TurnOffInvokedWidget other(unknown, {});
    EXPECT_EQ(other.applicationName(), "the application");
    other.select(VETurnOff::turn_off_permanently);
    EXPECT_EQ(other.sentence()->text(), "Velmora 'dot' will stop appearing in the application permanently.");
    EXPECT_EQ(other.resumeNote()->text(),
              "To resume Velmora in the application sooner, head over to Preferences in the main app settings.");
    other.cancel();
}

// ---- text generation

struct GenerationWidget : AIWidgets {
    ZidozerivAiGenerateWidget& open() {
        openCard(Kind::zidozerivAiGenerate);
        clock.advance(300);
        return page<ZidozerivAiGenerateWidget>();
    }
    QLineEdit* edit(ZidozerivAiGenerateWidget& w) {
        auto* field = w.bar()->field();
        return field->entryControl(field->entries()[0].id)->field();
    }
    void prompt(ZidozerivAiGenerateWidget& w, const QString& text) {
        QTest::keyClicks(edit(w), text);
        clock.advance(300);
        QTest::keyClick(edit(w), Qt::Key_Return);
        settle();
    }
    // The pointer comes from the prompt bar onto finished row `row`, scrolled into view: the row gets its widget.
    ZidozerivResponseTextView* hoverRow(ZidozerivAiGenerateWidget& w, int row) {
        auto* view = w.responseView();
        view->list()->scrollTo(view->rows().index(row, 0));
        settle();
        QTest::mouseMove(handle(), centreOf(*w.bar()));
        settle();
        const QRect shown = view->rowRect(row) & view->list()->viewport()->rect();
        QTest::mouseMove(handle(), at(*view->list()->viewport(), shown.center()));
        settle();
        return view->historyRow(row);
    }
    static std::vector<ZidozerivAiGenerateViewModel::PreviousResponses> history(int count, int repeat) {
        std::vector<ZidozerivAiGenerateViewModel::PreviousResponses> out;
        for (int i = 0; i < count; ++i) {
            out.push_back({"h" + std::to_string(i), VmTextFieldQuery::plain("Prompt " + std::to_string(i)),
                           "Answer " + std::to_string(i) + ": " + QString("The plan holds for the quarter. ").repeated(repeat).toStdString()});
        }
        return out;
    }
};

TEST_F(GenerationWidget, APromptStreamsIntoTheListAndItsRowGetsItsActions) {
    ops.setAnswers({ZidozerivBackend::held({"Dear team, "}), ZidozerivBackend::stream({"Dear team, we ship."})});
    auto& w = open();
    EXPECT_TRUE(w.idleText()->isVisible());
    EXPECT_EQ(w.bar()->height(), ZidozerivInvokedDotSearchReferenceBarView::barHeight);
    snap("generation-generate-idle");
    prompt(w, "Write to the team");
    ASSERT_TRUE(until([&] { return w.responseView()->liveRow() != nullptr; }));
    EXPECT_FALSE(w.idleText()->isVisible());
    EXPECT_EQ(w.responseView()->liveRow()->answerView()->answer(), "Dear team,");
    EXPECT_EQ(w.response(), "Dear team, ");
    EXPECT_EQ(QString::fromStdString(w.lastQuery().text).trimmed(), "Write to the team");
    EXPECT_EQ(ops.body(0)["vars"].toObject()["prompt"].toString().trimmed(), "Write to the team");
    snap("generated-responses-generate-streaming");

    // A second prompt while the answer arrives is dropped.
    prompt(w, "Another");
    drainMainQueue();
    EXPECT_EQ(ops.runs().size(), 1u);
}

TEST_F(GenerationWidget, PromptsShowAsTheAskPagesQuestionWithItsCopyButton) {
    ops.setAnswers({ZidozerivBackend::stream({"First answer"})});
    auto& w = open();
    prompt(w, "Draft a memo for the team  ");
    ASSERT_TRUE(until([&] { return w.responseView()->historyCount() == 1; }));
    auto* row = hoverRow(w, 0);
    ASSERT_NE(row, nullptr);
    auto* question = row->promptView();
    ASSERT_NE(question, nullptr);
    // "Q. " before the words, drawn in the headings' colour.
    const auto& layout = question->rowLayout();
    ASSERT_GT(layout.label.width(), 0);
    EXPECT_LT(layout.label.right(), layout.text.left());
    const QImage drawn = question->grab().toImage();
    const qreal ratio = drawn.devicePixelRatio();
    const QColor ink = style::color("dark-headings");
    int inked = 0;
    for (int y = int(layout.label.top() * ratio); y < int((layout.label.bottom() + 1) * ratio); ++y) {
        for (int x = int(layout.label.left() * ratio); x < int((layout.label.right() + 1) * ratio); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            inked += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 40 && c.alpha() > 200;
        }
    }
    EXPECT_GT(inked, 10);
    // The copy button of the question, in its dot form: the tooltip shows in the dot's panel.
    auto* copy = question->copyButton();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(question->rect().contains(copy->geometry()));
    ASSERT_EQ(copy->buttons().size(), 1u);
    EXPECT_EQ(copy->buttons()[0]->tooltip()->hostWindow(), &panel());
    click(*copy->buttons()[0]);
    EXPECT_EQ(pasteboardText(), "Draft a memo for the team");
    snap("generated-responses-question-row");
}

TEST_F(GenerationWidget, UnderALongHistoryTheArrivingAnswerStaysInViewAtTheListsWidth) {
    auto& w = open();
    w.model()->previousResponses.send(history(8, 12));
    ops.setAnswers({ZidozerivBackend::held({"Dear team, ", "we ship on Friday."})});
    prompt(w, "Write to the team");
    auto* list = w.responseView()->list();
    auto* bar = list->verticalScrollBar();
    ASSERT_TRUE(until([&] {
        // Pieces arriving together reach the answer merged, once the clock moves on.
        clock.advance(50);
        auto* live = w.responseView()->liveRow();
        return live && live->answerView()->answer() == "Dear team, we ship on Friday." && bar->maximum() > 0 && bar->value() == bar->maximum();
    })) << bar->value() << " of " << bar->maximum();
    // The arriving answer's widget lies on its row, which is in view and fills the list's width less its bar's.
    const QRect live = w.responseView()->liveRow()->geometry();
    EXPECT_EQ(live, w.responseView()->rowRect(8));
    EXPECT_TRUE(list->viewport()->rect().intersects(live));
    EXPECT_EQ(live.bottom() + 1 + ZidozerivResponseDelegate::rowSpacing, list->viewport()->height());
    EXPECT_GE(live.width(), list->viewport()->width() - bar->sizeHint().width());
    snap("generated-responses-generate-streaming-under-history");
}

TEST_F(GenerationWidget, CommandKeysActOnlyOnABlankBarAndRegenerateTheLastPrompt) {
    ops.setAnswers({ZidozerivBackend::stream({"First answer"}), ZidozerivBackend::stream({"Second answer"})});
    auto& w = open();
    prompt(w, "Draft a memo");
    ASSERT_TRUE(until([&] { return w.responseView()->historyCount() == 1; }));
    EXPECT_EQ(w.responseView()->liveRow(), nullptr);
    auto* row = hoverRow(w, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->actions()->isVisible());
    snap("generated-responses-generate-finished");

    // Text in the bar: Command-Shift-C is the field's own key.
    QTest::keyClicks(edit(w), "x");
    clock.advance(300);
    EXPECT_FALSE(w.bar()->commandsInstalled());
    QTest::keyClick(edit(w), Qt::Key_Backspace);
    clock.advance(300);
    ASSERT_TRUE(w.bar()->commandsInstalled());

    events.clear();
    QTest::keyClick(edit(w), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(pasteboardText(), "First answer");
    EXPECT_EQ(events.of(Command::velmora_dot_ws_response_copied).size(), 1u);

    QTest::keyClick(edit(w), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(until([&] { return w.responseView()->historyCount() == 2; }));
    EXPECT_EQ(ops.body(1)["vars"].toObject()["prompt"].toString().trimmed(), "Draft a memo");
    EXPECT_EQ(ops.body(1)["refresh"].toBool(), true);
    EXPECT_EQ(events.of(Command::velmora_dot_ws_response_regenerated).size(), 1u);
}

TEST_F(GenerationWidget, InsertReplacesTheTriggerAndPutsThePasteboardBack) {
    send(R"({"event": "focus", "ref": "notes.body"})");
    send(R"({"event": "type", "ref": "notes.body", "text": " ##"})");
    ops.setAnswers({ZidozerivBackend::stream({"Pears too."})});
    platform::PasteboardItem rich;
    rich.setData("saved", platform::kPasteboardTypeString);
    rich.setData("{\\rtf1 saved}", platform::kPasteboardTypeRTF);
    pasteboard->writeItems({rich});
    auto& w = open();
    prompt(w, "Add a line");
    ASSERT_TRUE(until([&] { return w.responseView()->historyCount() == 1; }));
    auto* row = hoverRow(w, 0);
    ASSERT_NE(row, nullptr);

    events.clear();
    click(*row->actions()->buttons()[0]);
    EXPECT_EQ(model->invokedCardState.value(), InvokedCardState::dot);
    ASSERT_EQ(events.of(Command::velmora_dot_ws_response_inserted).size(), 1u);
    EXPECT_EQ(events.of(Command::velmora_dot_ws_response_inserted)[0].second.at("app"), "Notes");
    EXPECT_EQ(pasteboardText(), "Pears too.");
    // The two Delete presses take the "##" away, the paste puts the answer there.
    ASSERT_TRUE(until([&] {
        const auto value = ax->peek(element("notes.body"), "AXValue");
        return value && *value->get<std::string>() == "Buy apples and pears for the week ";
    }));
    clock.advance(150);
    clock.advance(50);
    auto value = ax->peek(element("notes.body"), "AXValue");
    EXPECT_EQ(*value->get<std::string>(), "Buy apples and pears for the week Pears too.");
    clock.advance(150);
    const auto items = pasteboard->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].dataForType(platform::kPasteboardTypeRTF), QByteArray("{\\rtf1 saved}"));
    EXPECT_EQ(pasteboardText(), "saved");
}

TEST_F(GenerationWidget, InsertWithoutTheTriggerOrAnAnswer) {
    send(R"({"event": "focus", "ref": "notes.body"})");
    auto& w = open();
    // No answer yet: the card closes, nothing is posted, the pasteboard stays.
    NSPasteboard::copy(*pasteboard, "untouched");
    const auto posted = keys->posted().size();
    w.insert();
    settle();
    EXPECT_EQ(model->invokedCardState.value(), InvokedCardState::dot);
    EXPECT_EQ(keys->posted().size(), posted);
    EXPECT_EQ(pasteboardText(), "untouched");

    // An answer but no "##" at the cursor: pasted alone.
    ops.setAnswers({ZidozerivBackend::stream({"Hello"})});
    auto& again = open();
    prompt(again, "Greet");
    ASSERT_TRUE(until([&] { return again.responseView()->historyCount() == 1; }));
    again.insert();
    const auto text = [&] { return *ax->peek(element("notes.body"), "AXValue")->get<std::string>(); };
    EXPECT_TRUE(advanceUntil([&] { return text() != "Buy apples and pears for the week"; }));
    EXPECT_EQ(text(), "Buy apples and pears for the weekHello");
}

TEST_F(GenerationWidget, ThousandsOfAnswersArePaintedAndOnlyTheRowUnderThePointerHasWidgets) {
    ops.setAnswers({ZidozerivBackend::stream({"The last answer."})});
    auto& w = open();
    w.model()->previousResponses.send(history(3000, 2));
    prompt(w, "Write the last one");
    auto* view = w.responseView();
    auto* list = view->list();
    auto* bar = list->verticalScrollBar();
    ASSERT_TRUE(until([&] { return view->historyCount() == 3001 && !view->liveRow() && bar->maximum() > 0 && bar->value() == bar->maximum(); }))
        << view->historyCount() << ", " << bar->value() << " of " << bar->maximum();
    // No row carries a widget until the pointer comes; the list's children stay few whatever its length.
    EXPECT_EQ(view->openRowWidgets(), 0);
    const auto children = list->findChildren<QWidget*>().size();
    EXPECT_LT(children, 40u);
    snap("generated-responses-many-rows");

    // The last row, scrolled to, gets its widget right over the painted row; its question's copy button copies its prompt.
    auto* last = hoverRow(w, 3000);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(view->openRowWidgets(), 1);
    EXPECT_EQ(last->geometry(), view->rowRect(3000));
    EXPECT_EQ(last->heightForWidth(last->width()), last->height());
    EXPECT_EQ(last->answerView()->answer(), "The last answer.");
    snap("generated-responses-many-rows-hovered");
    auto* copy = last->promptView()->copyButton();
    ASSERT_EQ(copy->buttons().size(), 1u);
    click(*copy->buttons()[0]);
    EXPECT_EQ(pasteboardText(), "Write the last one");

    // Moving on closes the widget of the row left; each row's widget lies on its painted row.
    for (int row : {2999, 1500, 0}) {
        auto* shown = hoverRow(w, row);
        ASSERT_NE(shown, nullptr) << row;
        EXPECT_EQ(shown->geometry(), view->rowRect(row)) << row;
        EXPECT_EQ(shown->heightForWidth(shown->width()), shown->height()) << row;
        EXPECT_EQ(shown->promptView()->message().text, "Prompt " + std::to_string(row));
        EXPECT_EQ(view->openRowWidgets(), 1) << row;
    }
    EXPECT_LT(list->findChildren<QWidget*>().size(), children + 40u);
}

TEST_F(GenerationWidget, ARowHoldingASelectedAnswerKeepsItsWidgetWhileThePointerMovesOn) {
    auto& w = open();
    w.model()->previousResponses.send(history(3, 1));
    ops.setAnswers({ZidozerivBackend::stream({"Done."})});
    prompt(w, "One more");
    auto* view = w.responseView();
    ASSERT_TRUE(until([&] { return view->historyCount() == 4 && !view->liveRow(); }));
    auto* first = hoverRow(w, 1);
    ASSERT_NE(first, nullptr);
    auto* answer = first->answerView();
    // A click before the answer's first word, then Shift-End: its first line is selected.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, at(*answer->viewport(), QPoint(1, 4)));
    settle();
    QTest::keyClick(answer, Qt::Key_End, Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(answer->textCursor().hasSelection());
    const QString selected = answer->textCursor().selectedText();

    auto* second = hoverRow(w, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(view->historyRow(1), first);
    EXPECT_EQ(view->openRowWidgets(), 2);
    hoverRow(w, 3);
    // The row left without a selection closes; the one holding it stays, selection and all.
    EXPECT_EQ(view->historyRow(2), nullptr);
    ASSERT_EQ(view->historyRow(1), first);
    EXPECT_EQ(first->answerView()->textCursor().selectedText(), selected);
    EXPECT_EQ(view->openRowWidgets(), 2);
}
