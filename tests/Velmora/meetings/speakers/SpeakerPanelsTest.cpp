// The speaker naming views on a meeting from the fake backend: the search
// panel's results, footer, clear button and Return; the grid of speakers to
// name with its order and show-more tile; the chips' veils and badges; and
// the sheets: suggestion card, naming panel, Escape.
#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "../../ui/controls/ControlsTestSupport.h"
#include "../MeetingTestSupport.h"
#include "Velmora/meetings/speakers/SpeakerAvatar.h"
#include "Velmora/meetings/speakers/SpeakerNameChoicesViewModel.h"
#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/speakers/SpeakerRemoteSearchView.h"
#include "Velmora/meetings/speakers/SpeakersStack.h"
#include "Velmora/meetings/speakers/UnconfirmedSpeakers.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmErrorView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "support/Gallery.h"
#include "support/StringsTable.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using namespace velmora::app::test_support;
using Reply = FakeBackend::Reply;
using Type = MeetingSpeaker::SpeakerType;

namespace {

const QString kEntities = "/v1/graph/entity";

MeetingSpeaker named(const std::string& id, const std::string& label, std::optional<std::string> system = std::nullopt) {
    return MeetingSpeaker(id, label, std::nullopt, std::move(system), std::nullopt);
}

class SpeakerPanels : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        env.cloud.backend.on("GET", kEntities, [this](const FakeBackend::Request& request) {
            const QString search = request.query.queryItemValue("search", QUrl::FullyDecoded);
            if (search == "zzz") return Reply::json(200, R"({"entities": []})");
            if (search == "down") return Reply::json(500, "{}");
            return Reply::json(200, R"({"entities": [{"name": "Dana Scully"}, {"email": "fox@example.com"}]})").after(firstDelay.exchange(0));
        });
        env.meetings.add(weeklySync());
        model = env.open("m1");
        ASSERT_TRUE(env.waitLoaded(*model));
    }
    void TearDown() override {
        panel.reset();
        stack.reset();
        column.reset();
        drainMainQueue();
        ControlsTest::TearDown();
    }
    SpeakerRemoteSearchView& openPanel(const MeetingSpeaker& target) {
        panel = std::make_unique<SpeakerRemoteSearchView>(model, target, "Assign speaker for ‘Bob’",
                                                          [this](const std::string& t) { submitted.push_back(t); }, [this] { ++dismissals; });
        EXPECT_TRUE(showAndWait(*panel));
        return *panel;
    }
    bool answered() {
        return drainMainQueue([&] { return panel->queryViewModel() && panel->queryViewModel()->resultsLoadingState.value().finishedLoading(); });
    }
    void type(const QString& text) {
        panel->searchField()->field()->setFocus();
        QTest::keyClicks(panel->searchField()->field(), text);
        drainMainQueue();
        env.advance(0.4);
        answered();
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        // Children added to a shown view come on screen a moment later.
        ASSERT_TRUE(drainMainQueue([&] { return w->isVisible(); }));
        QTest::mouseClick(w, Qt::LeftButton);
        drainMainQueue();
    }
    MeetingSpeaker speakerNamed(const std::string& label) {
        for (const auto& s : model->speakers.value()) {
            if (s.label == label) return s;
        }
        throw std::runtime_error("no speaker " + label);
    }

    MeetingEnvironment env;
    RecordedEvents events;
    std::shared_ptr<MeetingViewModel> model;
    std::unique_ptr<SpeakerRemoteSearchView> panel;
    std::unique_ptr<UnconfirmedSpeakersStack> stack;
    std::unique_ptr<SpeakersStack> column;
    std::vector<std::string> submitted;
    int dismissals = 0;
    std::atomic<int> firstDelay{0};
};

// ---- search panel ----

TEST_F(SpeakerPanels, PlaceholdersUntilTheFirstAnswerThenTheCandidates) {
    firstDelay = 300;
    auto& view = openPanel(speakerNamed("Speaker_B"));
    EXPECT_EQ(view.size(), QSize(370, 410));
    EXPECT_EQ(view.results()->objectName(), "loading");
    EXPECT_EQ(view.results()->findChildren<QWidget*>("placeholder").size(), 20);
    EXPECT_FALSE(view.clearButton()->isVisible());
    EXPECT_EQ(view.footer(), nullptr);
    snapshot(view, "speaker-search-loading");
    ASSERT_TRUE(answered());
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_EQ(view.rows()[0]->name()->text(), "Dana Scully");
    EXPECT_EQ(view.rows()[1]->name()->text(), "fox@example.com");
    for (const auto& c : view.filteredOptions()) {
        EXPECT_EQ(c.label, "Speaker_B");
        EXPECT_EQ(c.type, Type::confirmed);
        EXPECT_EQ(c.id.size(), 16u);
    }
    snapshot(view, "speaker-search-results");
    // Below the rows the list shows the panel's white, not a grey ground of its own.
    const QSize size = view.size();
    EXPECT_EQ(pixelAt(view, QPoint(size.width() / 2, size.height() - 20)), pixelAt(view, QPoint(size.width() / 2, 12)));

    // A row names the target after the candidate and closes.
    click(view.rows()[0]->button());
    EXPECT_EQ(speakerNamed("Speaker_B").userProvidedLabel, std::optional<std::string>("Dana Scully"));
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(events.of(telemetry::Command::meeting_detail_speaker_assigned).back().second.at("source"), "assign");
}

TEST_F(SpeakerPanels, NothingFoundWithAndWithoutText) {
    auto& view = openPanel(speakerNamed("Speaker_B"));
    ASSERT_TRUE(answered());
    type("zzz");
    auto* empty = dynamic_cast<EmptyFilteredSpeakersResultsView*>(view.results());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->lines(), (std::vector<QString>{"We couldn't find", "any speaker for", "zzz"}));
    snapshot(view, "speaker-search-nothing-found");

    env.cloud.backend.on("GET", kEntities, Reply::json(200, R"({"entities": []})"));
    click(view.clearButton());
    env.advance(0.4);
    ASSERT_TRUE(answered());
    empty = dynamic_cast<EmptyFilteredSpeakersResultsView*>(view.results());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->lines(), (std::vector<QString>{"There is no attendee", "Search for attendees", ""}));
}

TEST_F(SpeakerPanels, TheFooterOffersTheTypedTextAndTheClearButtonEmptiesIt) {
    auto& view = openPanel(speakerNamed("Speaker_B"));
    ASSERT_TRUE(answered());
    const auto before = env.cloud.backend.requests(kEntities).size();
    type("  ");
    EXPECT_TRUE(view.clearButton()->isVisible());
    ASSERT_NE(view.footer(), nullptr);
    EXPECT_EQ(view.footer()->queryText()->text(), "\"  \"");
    EXPECT_TRUE(view.isFocused());
    snapshot(view, "speaker-search-footer");

    click(view.clearButton());
    EXPECT_EQ(view.queryViewModel()->query.value(), "");
    EXPECT_FALSE(view.isFocused());
    EXPECT_FALSE(view.clearButton()->isVisible());
    EXPECT_EQ(view.footer(), nullptr);
    env.advance(0.4);
    ASSERT_TRUE(answered());
    const auto requests = env.cloud.backend.requests(kEntities);
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_FALSE(requests.back().query.hasQueryItem("search") && !requests.back().query.queryItemValue("search").isEmpty());

    // "Create Speaker" names the speaker with the text as typed.
    type("  ");
    click(view.footer()->createButton());
    EXPECT_EQ(speakerNamed("Speaker_B").userProvidedLabel, std::optional<std::string>("  "));
    EXPECT_EQ(events.of(telemetry::Command::meeting_detail_speaker_assigned).back().second.at("source"), "create");
    EXPECT_EQ(dismissals, 1);
}

TEST_F(SpeakerPanels, ReturnDropsTheFocusAndSubmitsTheText) {
    auto& view = openPanel(speakerNamed("Speaker_B"));
    ASSERT_TRUE(answered());
    view.searchField()->field()->setFocus();
    QTest::keyClick(view.searchField()->field(), Qt::Key_Return);
    drainMainQueue();
    EXPECT_FALSE(view.isFocused());
    EXPECT_EQ(submitted, std::vector<std::string>{""});
}

TEST_F(SpeakerPanels, SameNamesKeepTheRowsAndAFailureShowsTheErrorWithTheFooter) {
    auto& view = openPanel(speakerNamed("Speaker_B"));
    ASSERT_TRUE(answered());
    const auto ids = view.filteredOptions();
    view.queryViewModel()->fetchEntities("");
    ASSERT_TRUE(answered());
    EXPECT_EQ(view.filteredOptions(), ids);

    type("down");
    EXPECT_NE(dynamic_cast<VmGenericErrorMessageView*>(view.results()), nullptr);
    ASSERT_NE(view.footer(), nullptr);
    EXPECT_TRUE(view.footer()->isVisible());
    snapshot(view, "speaker-search-error");
}

// ---- the speakers column ----

TEST_F(SpeakerPanels, TheColumnShowsEachStackOnlyWhileItHasSpeakers) {
    const MeetingSpeaker confirmed("c1", "Speaker_A", "Alice", std::nullopt, std::nullopt);
    const MeetingSpeaker unknown = named("k1", "Speaker_Z");
    const MeetingSpeaker suggested = named("u1", "Speaker_C", "Zed");
    const struct {
        const char* name;
        std::vector<MeetingSpeaker> speakers;
        bool confirmedShown, toNameShown;
    } cases[] = {
        {"none", {}, false, false},
        {"confirmed only", {confirmed}, true, false},
        {"unknown only", {unknown}, false, true},
        {"all kinds", {unknown, confirmed, suggested}, true, true},
        {"suggested only", {suggested}, false, true},
    };
    column = std::make_unique<SpeakersStack>(model);
    EXPECT_EQ(column->width(), SpeakersStack::columnWidth);
    ASSERT_TRUE(showAndWait(*column));
    for (const auto& c : cases) {
        model->speakers.send(c.speakers);
        drainMainQueue();
        EXPECT_EQ(column->confirmed() != nullptr, c.confirmedShown) << c.name;
        EXPECT_EQ(column->unconfirmed() != nullptr, c.toNameShown) << c.name;
        // Only the stacks shown are in the column, the confirmed one on top.
        EXPECT_EQ(column->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
                  qsizetype(c.confirmedShown) + qsizetype(c.toNameShown)) << c.name;
        if (c.confirmedShown && c.toNameShown) {
            ASSERT_TRUE(drainMainQueue([&] { return column->unconfirmed()->isVisible(); }));
            EXPECT_LT(column->confirmed()->geometry().bottom(), column->unconfirmed()->y()) << c.name;
            EXPECT_EQ(column->unconfirmed()->y() - column->confirmed()->geometry().bottom() - 1, SpeakersStack::spacing);
        }
    }
}

TEST_F(SpeakerPanels, ConfirmingTheLastSuggestionInTheColumnLeavesOnlyTheConfirmedSpeakers) {
    column = std::make_unique<SpeakersStack>(model);
    ASSERT_TRUE(showAndWait(*column));
    ASSERT_NE(column->confirmed(), nullptr);
    ASSERT_NE(column->unconfirmed(), nullptr);
    ASSERT_EQ(column->confirmed()->chips().size(), 1u);
    snapshot(*column, "unconfirmed-speakers");

    auto* chip = column->unconfirmed()->chips().at(0);
    click(chip);
    ASSERT_NE(chip->sheet(), nullptr);
    auto* card = dynamic_cast<UnconfirmedSpeakerActionDialog*>(chip->sheet()->content());
    ASSERT_NE(card, nullptr);
    click(card->confirmButton());
    ASSERT_TRUE(drainMainQueue([&] { return column->unconfirmed() == nullptr; }));
    ASSERT_NE(column->confirmed(), nullptr);
    ASSERT_TRUE(drainMainQueue([&] { return column->confirmed()->chips().size() == 2u; }));
    EXPECT_EQ(column->confirmed()->chips()[1]->speaker().userProvidedLabel, std::optional<std::string>("Bob"));
    snapshot(*column, "unconfirmed-speakers-all-confirmed");
}

TEST_F(SpeakerPanels, ASpeakerSheetIsASheetOfThePageWithThePageDimmedBehindIt) {
    // The column on a page of a meeting's size.
    QWidget page;
    page.resize(720, 560);
    column = std::make_unique<SpeakersStack>(model);
    column->setParent(&page);
    column->move(420, 0);
    // The fixture owns the column: the page lets go of it first.
    const struct Release {
        std::unique_ptr<SpeakersStack>& column;
        ~Release() {
            if (column) column->setParent(nullptr);
        }
    } release{column};
    ASSERT_TRUE(showAndWait(page));
    const auto backdrop = [&]() -> QWidget* { return page.findChild<QWidget*>("sheetBackdrop"); };
    struct Case {
        const char* name;
        std::function<QWidget*()> chip;
        std::function<QDialog*()> sheet;
    } cases[] = {
        {"suggestion card", [&] { return column->unconfirmed()->chips().at(0); }, [&]() -> QDialog* { return column->unconfirmed()->chips().at(0)->sheet(); }},
        {"naming panel", [&] { return column->confirmed()->chips().at(0); }, [&] { return column->confirmed()->chips().at(0)->reassignDialog(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backdrop(), nullptr);
        click(c.chip());
        auto* sheet = dynamic_cast<SheetWindow*>(c.sheet());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        // No title bar or buttons of its own: a sheet over the page, modal to it, in its middle.
        EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(sheet->parentWidget(), &page);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_LE((sheet->geometry().center() - page.geometry().center()).manhattanLength(), 2);
        ASSERT_NE(backdrop(), nullptr);
        EXPECT_TRUE(backdrop()->isVisible());
        EXPECT_EQ(backdrop()->geometry(), page.rect());
        // The page as the user sees it: dimmed, the sheet in its middle.
        QPixmap shown = page.grab();
        {
            QPainter painter(&shown);
            painter.drawPixmap(sheet->geometry().topLeft() - page.geometry().topLeft(), sheet->grab());
        }
        QLabel picture;
        picture.setPixmap(shown);
        // Its whole size: adjustSize() would cut it to a share of a small screen.
        picture.setFixedSize(shown.deviceIndependentSize().toSize());
        snapshot(picture, std::string("speaker-sheet-over-the-page-") + (c.name[0] == 's' ? "suggestion" : "naming"));
        QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(drainMainQueue([&] { return c.sheet() == nullptr; }));
        EXPECT_TRUE(drainMainQueue([&] { return backdrop() == nullptr; }));
    }
}

TEST_F(SpeakerPanels, AConfirmedChipRenamesItsSpeakerThroughTheNamingPanel) {
    column = std::make_unique<SpeakersStack>(model);
    ASSERT_TRUE(showAndWait(*column));
    auto* chip = column->confirmed()->chips().at(0);
    click(chip);
    auto* sheet = dynamic_cast<SpeakerSheet*>(chip->reassignDialog());
    ASSERT_NE(sheet, nullptr);
    auto* naming = dynamic_cast<AssignSpeakerNameActionDialog*>(sheet->content());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->search()->header()->text(), "Reassign \"Alice\"");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    snapshot(*sheet, "speaker-chips-reassign");

    // The close button and Escape close it without renaming; a submitted name renames.
    click(naming->closeButton());
    EXPECT_EQ(chip->reassignDialog(), nullptr);
    click(chip);
    ASSERT_NE(chip->reassignDialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chip->reassignDialog()));
    QTest::keyClick(chip->reassignDialog(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_EQ(chip->reassignDialog(), nullptr);
    EXPECT_EQ(speakerNamed("Speaker_A").userProvidedLabel, std::optional<std::string>("Alice"));

    click(chip);
    naming = dynamic_cast<AssignSpeakerNameActionDialog*>(static_cast<SpeakerSheet*>(chip->reassignDialog())->content());
    ASSERT_NE(naming, nullptr);
    auto* field = naming->search()->searchField()->field();
    field->setFocus();
    QTest::keyClicks(field, "Alicia");
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    EXPECT_EQ(speakerNamed("Speaker_A").userProvidedLabel, std::optional<std::string>("Alicia"));
    EXPECT_EQ(events.of(telemetry::Command::meeting_detail_speaker_assigned).back().second.at("source"), "create");
    ASSERT_TRUE(drainMainQueue([&] {
        const auto chips = column->confirmed()->chips();
        return chips.size() == 1u && chips[0]->speaker().userProvidedLabel == std::optional<std::string>("Alicia");
    }));
    // The renamed speaker's chip is a new one; no sheet is left behind.
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget* w) { return w->objectName() == "speakerSheet" && w->isVisible(); }));
}

// ---- speakers to name ----

TEST_F(SpeakerPanels, UnknownSpeakersComeFirstAndFiveShowFourAndATile) {
    model->speakers.send({named("u1", "Speaker_C", "Zed"), named("k1", "Speaker_Z"), named("u2", "Speaker_D", "Abe"),
                          MeetingSpeaker("c1", "Speaker_A", "Alice", std::nullopt, std::nullopt), named("k2", "Speaker_Y")});
    auto order = UnconfirmedSpeakersStack::speakersToName(model->speakers.value());
    std::vector<std::string> ids;
    for (const auto& s : order) ids.push_back(s.id);
    // Unknown ones by their empty labels keep their order; then by suggested name.
    EXPECT_EQ(ids, (std::vector<std::string>{"k1", "k2", "u2", "u1"}));

    stack = std::make_unique<UnconfirmedSpeakersStack>(model);
    stack->setFixedWidth(278);
    ASSERT_TRUE(showAndWait(*stack));
    EXPECT_EQ(stack->chips().size(), 4u);
    EXPECT_EQ(stack->showMore(), nullptr);

    auto more = model->speakers.value();
    more.push_back(named("u3", "Speaker_E", "Eve"));
    model->speakers.send(more);
    drainMainQueue();
    ASSERT_EQ(stack->chips().size(), 4u);
    ASSERT_NE(stack->showMore(), nullptr);
    EXPECT_EQ(stack->showMore()->text(), "+1");
    snapshot(*stack, "unconfirmed-speakers-grid");
    click(stack->showMore()->findChild<VmButton*>("showMoreButton"));
    EXPECT_TRUE(stack->showAll());
    EXPECT_EQ(stack->chips().size(), 5u);
    EXPECT_EQ(stack->showMore(), nullptr);
}

TEST_F(SpeakerPanels, ChipsVeilAndBadgeByKindAndHover) {
    UnconfirmedSpeaker unknown(model, named("k1", "Speaker_Z"), true);
    UnconfirmedSpeaker suggested(model, named("u1", "Speaker_C", "Zed"), true);
    struct Expect {
        bool veiled, badge;
        const char* icon;
        double scale;
    };
    auto check = [](const UnconfirmedSpeaker& chip, Expect e) {
        EXPECT_EQ(chip.veiled(), e.veiled);
        EXPECT_EQ(chip.badgeShown(), e.badge);
        if (e.badge) {
            EXPECT_STREQ(chip.badgeIcon(), e.icon);
            EXPECT_EQ(chip.badgeScale(), e.scale);
        }
    };
    check(unknown, {true, false, "edit", 1.2});
    check(suggested, {true, true, "suggested", 1.0});
    for (auto* chip : {&unknown, &suggested}) {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(chip, &enter);
    }
    check(unknown, {false, true, "edit", 1.2});
    check(suggested, {true, true, "suggested", 1.0});
}

TEST_F(SpeakerPanels, ConfirmingASuggestionNamesItAndTheChipLeaves) {
    stack = std::make_unique<UnconfirmedSpeakersStack>(model);
    stack->setFixedWidth(278);
    ASSERT_TRUE(showAndWait(*stack));
    ASSERT_EQ(stack->chips().size(), 1u);
    auto* chip = stack->chips()[0];
    EXPECT_EQ(chip->speaker().label, "Speaker_B");
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(24, 24));
    drainMainQueue();
    ASSERT_EQ(chip->dialogType(), std::optional<SpeakerDialogType>(SpeakerDialogType::aiSuggestion));
    ASSERT_NE(chip->sheet(), nullptr);
    auto* card = dynamic_cast<UnconfirmedSpeakerActionDialog*>(chip->sheet()->content());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->titleView()->text(), "Speaker ‘B’ recognized");
    EXPECT_EQ(card->suggestedName()->text(), "Bob");
    snapshot(*chip->sheet(), "unconfirmed-speakers-suggestion");

    click(card->confirmButton());
    EXPECT_EQ(speakerNamed("Speaker_B").type, Type::confirmed);
    EXPECT_EQ(speakerNamed("Speaker_B").userProvidedLabel, std::optional<std::string>("Bob"));
    EXPECT_EQ(events.of(telemetry::Command::meeting_detail_speaker_assigned).back().second.at("source"), "assign");
    ASSERT_TRUE(drainMainQueue([&] { return stack->chips().empty(); }));
}

TEST_F(SpeakerPanels, ReplaceSwitchesToTheNamingPanelWhichNamesByTheTypedText) {
    UnconfirmedSpeaker chip(model, speakerNamed("Speaker_B"), true);
    ASSERT_TRUE(showAndWait(chip));
    chip.setDialogType(SpeakerDialogType::aiSuggestion);
    auto* card = dynamic_cast<UnconfirmedSpeakerActionDialog*>(chip.sheet()->content());
    ASSERT_NE(card, nullptr);
    click(card->replaceButton());
    ASSERT_EQ(chip.dialogType(), std::optional<SpeakerDialogType>(SpeakerDialogType::replaceSuggestion));
    drainMainQueue();
    auto* naming = dynamic_cast<AssignSpeakerNameActionDialog*>(chip.sheet()->content());
    ASSERT_NE(naming, nullptr);
    EXPECT_EQ(naming->search()->header()->text(), "Replace suggestion for ‘Bob’");
    snapshot(*chip.sheet(), "unconfirmed-speakers-naming");

    naming->submitted("");
    EXPECT_TRUE(chip.dialogType().has_value());
    naming->submitted("Robert");
    EXPECT_FALSE(chip.dialogType().has_value());
    EXPECT_EQ(speakerNamed("Speaker_B").userProvidedLabel, std::optional<std::string>("Robert"));
    EXPECT_EQ(events.of(telemetry::Command::meeting_detail_speaker_assigned).back().second.at("source"), "create");
}

TEST_F(SpeakerPanels, HeadingsFallBackToTheLetterAndAConfirmWithoutSuggestionIsOff) {
    MeetingSpeaker odd("x", "Guest", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(UnconfirmedSpeaker::headerTitle(odd, SpeakerDialogType::needUserConfirmation), "Assign speaker for ‘Speaker NO_LETTER’");
    EXPECT_EQ(UnconfirmedSpeaker::headerTitle(speakerNamed("Speaker_B"), SpeakerDialogType::replaceSuggestion),
              "Replace suggestion for ‘Bob’");
    odd.type = Type::unconfirmed;
    int sets = 0;
    UnconfirmedSpeakerActionDialog card(odd, model, [&](auto) { ++sets; });
    ASSERT_TRUE(showAndWait(card));
    EXPECT_EQ(card.titleView()->text(), "Speaker ‘NO_LETTER’ recognized");
    EXPECT_EQ(card.suggestedName()->text(), "Speaker NO_LETTER");
    // "Default Name" is never stored.
    EXPECT_FALSE(card.confirmButton()->isEnabled());
    card.confirmButton()->click();
    drainMainQueue();
    EXPECT_EQ(sets, 0);
    EXPECT_TRUE(events.of(telemetry::Command::meeting_detail_speaker_assigned).empty());
}

TEST_F(SpeakerPanels, SpeakersWithoutALetterOfferNoNamingAndSayWhy) {
    // One part and three parts give no letter to store a name under.
    model->speakers.send({MeetingSpeaker("g", "Guest", std::nullopt, std::nullopt, std::nullopt), named("k1", "Speaker_C"),
                          MeetingSpeaker("t", "Speaker A B", "Ann", std::nullopt, std::nullopt)});
    column = std::make_unique<SpeakersStack>(model);
    ASSERT_TRUE(showAndWait(*column));
    ASSERT_TRUE(drainMainQueue([&] { return column->unconfirmed() && column->unconfirmed()->chips().size() == 2u && column->confirmed(); }));
    auto chips = column->unconfirmed()->chips();
    UnconfirmedSpeaker* guest = chips[0]->speaker().label == "Guest" ? chips[0] : chips[1];
    UnconfirmedSpeaker* nameable = guest == chips[0] ? chips[1] : chips[0];
    ConfirmedSpeaker* three = column->confirmed()->chips().at(0);

    for (QWidget* chip : std::initializer_list<QWidget*>{guest, three}) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), chip->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(chip, &enter);
        EXPECT_NE(chip->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(chip->accessibleDescription().isEmpty());
        EXPECT_EQ(chip->findChild<SpeakerAvatar*>()->tooltipNote(), cannotBeNamedText());
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(24, 24));
        drainMainQueue();
    }
    EXPECT_TRUE(guest->veiled());
    EXPECT_FALSE(guest->badgeShown());
    EXPECT_FALSE(three->badge()->isVisible());
    EXPECT_EQ(guest->sheet(), nullptr);
    EXPECT_FALSE(guest->dialogType().has_value());
    EXPECT_EQ(three->reassignDialog(), nullptr);
    snapshot(*column, "speakers-without-a-letter-hovered");
    // Nothing was named or sent.
    EXPECT_TRUE(events.of(telemetry::Command::meeting_detail_speaker_assigned).empty());
    EXPECT_EQ(speakerNamed("Speaker A B").userProvidedLabel, std::optional<std::string>("Ann"));

    // A speaker with its letter still opens its panel.
    EXPECT_EQ(nameable->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(nameable, Qt::LeftButton, {}, QPoint(24, 24));
    drainMainQueue();
    EXPECT_EQ(nameable->dialogType(), std::optional<SpeakerDialogType>(SpeakerDialogType::needUserConfirmation));
    nameable->setDialogType(std::nullopt);
}

TEST_F(SpeakerPanels, SheetHeadingsComeFromTheStringsTable) {
    StringsTable table(R"({"Assign speaker for ‘%@’": "Sprecher ‘%@’ benennen", "Replace suggestion for ‘%@’": "Vorschlag ‘%@’ ersetzen",
                           "Reassign \"%@\"": "Neu zuordnen: %@"})");
    EXPECT_EQ(UnconfirmedSpeaker::headerTitle(named("k", "Speaker_Z"), SpeakerDialogType::needUserConfirmation), "Sprecher ‘Speaker Z’ benennen");
    EXPECT_EQ(UnconfirmedSpeaker::headerTitle(speakerNamed("Speaker_B"), SpeakerDialogType::replaceSuggestion), "Vorschlag ‘Bob’ ersetzen");
    EXPECT_EQ(ConfirmedSpeaker::dialogTitle(MeetingSpeaker("c", "Speaker_A", "Alice", std::nullopt, std::nullopt)), "Neu zuordnen: Alice");
}

TEST_F(SpeakerPanels, EscapeClosesEverySheet) {
    UnconfirmedSpeaker chip(model, speakerNamed("Speaker_B"), true);
    ASSERT_TRUE(showAndWait(chip));
    for (auto type : {SpeakerDialogType::needUserConfirmation, SpeakerDialogType::aiSuggestion, SpeakerDialogType::replaceSuggestion}) {
        chip.setDialogType(type);
        drainMainQueue();
        ASSERT_NE(chip.sheet(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chip.sheet()));
        QTest::keyClick(chip.sheet(), Qt::Key_Escape);
        drainMainQueue();
        EXPECT_FALSE(chip.dialogType().has_value());
        EXPECT_EQ(chip.sheet(), nullptr);
    }
}

} // namespace
