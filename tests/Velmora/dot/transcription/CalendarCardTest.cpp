// The calendar card of the recording widget against the fake backend: the
// sync prompt, the start-up rules (a pick found again, the accounts asked
// for first), picking and un-picking, and the accounts going away.
#include <algorithm>

#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "../../ui/controls/ControlsTestSupport.h"
#include "Platform/sim/SimulatedSystemTimeZone.h"
#include "Velmora/dot/transcription/TranscriptionWidgetCalendarView.h"
#include "Velmora/dot/transcription/TranscriptionWidgetCalendarViewModel.h"
#include "Velmora/signin/CredentialsViewModel.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Reply = FakeBackend::Reply;
using Credentials = CredentialsViewModel::LoadingState;
using Matches = TranscriptionWidgetCalendarViewModel::LoadingState;

namespace {

const QString kEventsPath = "/v1/calendar/event";
const QString kAccountsPath = "/v1/oauth_credentials/gcal";
const char* kOneAccount = R"({"credentials":[{"id":"c1","email":"ada@example.com","version":"2","provider":"gcal"}]})";
const char* kNoAccount = R"({"credentials":[]})";

QByteArray events(std::initializer_list<const char*> ids) {
    std::string out = R"({"events": [)";
    bool first = true;
    for (const char* id : ids) {
        if (!first) out += ", ";
        first = false;
        out += std::string(R"({"id": ")") + id + R"(", "title": "Meeting )" + id +
               R"(", "attendees": [], "start_at": "2024-03-05T15:00:00.000-0800"})";
    }
    return QByteArray::fromStdString(out + "]}");
}

class CalendarCard : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        env.auth->signIn();
        env.backend.onPrefix("GET", "/v1/oauth_credential/", [](const FakeBackend::Request&) { return Reply::json(200, R"({"calendars": []})"); });
        env.backend.on("GET", kEventsPath, Reply::json(200, events({"e1", "e2"})));
        previousZone = platform::sim::SimulatedSystemTimeZone::current()->identifier();
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier("America/Los_Angeles");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TranscriptionWidgetCalendarView::setSettingsOpenerForTesting([this] { ++settingsOpened; });
    }
    void TearDown() override {
        card.reset();
        drainMainQueue();
        TranscriptionWidgetCalendarView::setSettingsOpenerForTesting({});
        QLocale::setDefault(QLocale::system());
        platform::sim::SimulatedSystemTimeZone::current()->setIdentifier(previousZone);
        ControlsTest::TearDown();
    }
    void loadAccounts(const char* body) {
        env.backend.on("GET", kAccountsPath, Reply::json(200, body));
        credentials->getCredentials(CredentialsViewModel::Provider::google_calendar, false);
        ASSERT_TRUE(drainMainQueue([&] { return credentials->state.value().is<Credentials::Success>(); }));
    }
    TranscriptionWidgetCalendarView& show(std::optional<std::string> calendarEventId = std::nullopt) {
        card = std::make_unique<TranscriptionWidgetCalendarView>(
            credentials, *matches, false, Binding<MeetingPick>{[this] { return pick; }, [this](MeetingPick p) { pick = std::move(p); ++writes; }},
            start, calendarEventId);
        card->setFixedWidth(340);
        EXPECT_TRUE(showAndWait(*card));
        drainMainQueue();
        return *card;
    }
    bool listed(std::size_t n) {
        // Rows added to a shown list come on screen a moment later.
        return drainMainQueue([&] {
            const auto rows = card->selectMeeting()->rows();
            return card->selectMeeting()->isVisible() && rows.size() == n && std::all_of(rows.begin(), rows.end(), [](QWidget* r) { return r->isVisible(); });
        });
    }
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        // Children added to a shown view come on screen a moment later.
        ASSERT_TRUE(drainMainQueue([&] { return w->isVisible(); }));
        QTest::mouseClick(w, Qt::LeftButton);
        drainMainQueue();
    }
    std::size_t fetches() const { return env.backend.requests(kEventsPath).size(); }

    CloudEnvironment env;
    std::shared_ptr<CredentialsViewModel> credentials = CredentialsViewModel::make([] { return nullptr; });
    std::shared_ptr<TranscriptionWidgetCalendarViewModel> matches = TranscriptionWidgetCalendarViewModel::make();
    QDateTime start = QDateTime::fromString("2024-03-05T15:07:00-08:00", Qt::ISODate);
    MeetingPick pick;
    int writes = 0;
    int settingsOpened = 0;
    std::unique_ptr<TranscriptionWidgetCalendarView> card;
    std::string previousZone;
};

TEST_F(CalendarCard, NoAccountShowsThePromptAboveAnyEventsFound) {
    loadAccounts(kNoAccount);
    auto& view = show();
    ASSERT_TRUE(listed(2));
    EXPECT_TRUE(view.syncPrompt()->isVisible());
    EXPECT_EQ(fetches(), 1u);
    snapshot(view, "meeting-selection-prompt-and-list");
    // The prompt's wrapped lines are all inside it: none is cut at the top or the bottom.
    auto* text = view.syncText();
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    const QRect inPrompt(text->mapTo(view.syncPrompt(), QPoint(0, 0)), text->size());
    EXPECT_TRUE(view.syncPrompt()->rect().contains(inPrompt)) << "text at " << inPrompt.y() << "+" << inPrompt.height()
                                                             << " in a prompt " << view.syncPrompt()->height() << " high";
    // Hovering anywhere on the card tints the prompt.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(view.card(), &enter);
    EXPECT_TRUE(view.syncOnHover());
    EXPECT_EQ(view.syncText()->palette().color(QPalette::WindowText), style::color("links"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.card(), &leave);
    EXPECT_EQ(view.syncText()->palette().color(QPalette::WindowText), style::color("dark-body"));
    click(view.syncPrompt());
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(CalendarCard, AccountsAreAskedForFirstThenTheEventsOnce) {
    env.backend.on("GET", kAccountsPath, Reply::json(200, kOneAccount).after(200));
    auto& view = show();
    EXPECT_TRUE(credentials->state.value().is<Credentials::Loading>());
    EXPECT_FALSE(view.selectMeeting()->isVisible());
    EXPECT_FALSE(view.syncPrompt()->isVisible());
    ASSERT_TRUE(listed(2));
    EXPECT_EQ(fetches(), 1u);
    EXPECT_EQ(env.backend.requests(kEventsPath).front().query.queryItemValue("target_start_at", QUrl::FullyDecoded),
              "2024-03-05T15:07:00-08:00");
    const auto rows = view.selectMeeting()->rows();
    EXPECT_EQ(rows[0]->title()->text(), "Meeting e1");
    EXPECT_EQ(rows[0]->time()->text(), "Mar 5, 3:00 PM");
    EXPECT_EQ(view.selectMeeting()->header()->isVisible(), true);
    EXPECT_GE(view.selectMeeting()->scrollerFlashes(), 1);
    snapshot(view, "meeting-selection-list");
    // The list shows the card behind it, not a grey ground of its own.
    auto* list = view.findChild<QScrollArea*>("list");
    ASSERT_NE(list, nullptr);
    const QPoint below = list->viewport()->mapTo(&view, QPoint(list->viewport()->width() / 2, list->viewport()->height() - 3));
    EXPECT_EQ(pixelAt(view, below), pixelAt(view, list->mapTo(&view, QPoint(-6, list->height() / 2))));
}

TEST_F(CalendarCard, TheRecordingsEventIsFoundAgainWithoutARequest) {
    loadAccounts(kOneAccount);
    matches->events.send(*TranscriptionMeetingMatchResult::decodeList(JSON::parse(events({"e1", "e2"}))["events"]));
    auto& view = show("e2");
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->id, "e2");
    EXPECT_EQ(fetches(), 0u);
    ASSERT_EQ(view.selectMeeting()->rows().size(), 1u);
    EXPECT_TRUE(view.selectMeeting()->rows()[0]->isSelected());
    snapshot(view, "meeting-selection-picked");

    // An unknown id clears the pick and, the accounts being in, fetches.
    card.reset();
    pick = matches->events.value()[0];
    show("gone");
    EXPECT_FALSE(pick.has_value());
    ASSERT_TRUE(drainMainQueue([&] { return fetches() == 1; }));
}

TEST_F(CalendarCard, PickingAndUnpickingSwitchBetweenTheListAndOneRow) {
    loadAccounts(kOneAccount);
    auto& view = show();
    ASSERT_TRUE(listed(2));
    click(view.selectMeeting()->rows()[1]->action());
    ASSERT_TRUE(pick.has_value());
    EXPECT_EQ(pick->id, "e2");
    EXPECT_FALSE(view.selectMeeting()->header()->isVisible());
    EXPECT_FALSE(view.selectMeeting()->list()->isVisible());
    const auto rows = view.selectMeeting()->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->action()->accessibleName(), "Unselect");
    // The picked row's height, its two lines whole, or more.
    EXPECT_EQ(view.selectMeeting()->sizeHint().height(), std::max(SelectMeeting::pickedHeight, rows[0]->sizeHint().height()) + 32);
    EXPECT_GE(rows[0]->height(), rows[0]->sizeHint().height());

    click(view.selectMeeting()->rows()[0]->action());
    EXPECT_FALSE(pick.has_value());
    EXPECT_TRUE(view.selectMeeting()->header()->isVisible());
    EXPECT_EQ(view.selectMeeting()->rows().size(), 2u);
    EXPECT_EQ(view.selectMeeting()->sizeHint().height(), SelectMeeting::listHeight + 32);
    EXPECT_EQ(fetches(), 1u);
}

TEST_F(CalendarCard, AFailedFetchKeepsTheListAndLosingTheAccountsClearsIt) {
    loadAccounts(kOneAccount);
    auto& view = show();
    ASSERT_TRUE(listed(2));
    env.backend.on("GET", kEventsPath, Reply::json(500, "{}"));
    matches->fetchEvents(start);
    ASSERT_TRUE(drainMainQueue([&] { return matches->state.value().is<Matches::Error>(); }));
    EXPECT_EQ(view.selectMeeting()->rows().size(), 2u);

    click(view.selectMeeting()->rows()[0]->action());
    ASSERT_TRUE(pick.has_value());
    // The last account disconnected: the pick and the list go.
    env.backend.on("GET", kAccountsPath, Reply::json(200, kNoAccount));
    credentials->getCredentials(CredentialsViewModel::Provider::google_calendar, false);
    ASSERT_TRUE(drainMainQueue([&] { return credentials->state.value().is<Credentials::Success>(); }));
    drainMainQueue();
    EXPECT_FALSE(pick.has_value());
    EXPECT_TRUE(matches->events.value().empty());
    EXPECT_FALSE(view.selectMeeting()->isVisible());
    EXPECT_TRUE(view.syncPrompt()->isVisible());
}

} // namespace
