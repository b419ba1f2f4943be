// The share sheet offscreen through real events against the fake backend:
// the invite bar's pills and keys, what "Invite" sends and confirms, the
// invitation list with its "Remove" link, and the sheet's states.
#include <QApplication>
#include <algorithm>
#include <QScrollBar>
#include <QLabel>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QTest>

#include "AskPageTestSupport.h"
#include "AskTestSupport.h"
#include "Velmora/ask/ShareThreadInviteBar.h"
#include "Velmora/ask/ShareThreadModal.h"
#include "Velmora/ask/ShareThreadViewModel.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "support/RecordedEvents.h"

namespace share_sheet_test {

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Route = ThreadBackend::Route;

namespace {

std::string invitesJSON(const std::vector<std::string>& list) {
    std::string out = "[";
    for (const auto& e : list) out += std::string(out.size() > 1 ? "," : "") + R"({"id": ")" + e + R"(", "email": ")" + e + R"(", "state": "pending"})";
    return out + "]";
}

class ShareSheet : public ::testing::Test, public AskPageFixture {
protected:
    AskVelmoraThreadPtr thread(const std::vector<std::string>& invited = {}) {
        threads.add({.id = "t1", .title = "Plan", .invites = invited});
        return *AskVelmoraThread::decode(ThreadJSON{.title = "Plan", .invites = invitesJSON(invited)}.json());
    }
    std::unique_ptr<ShareThreadModal> sheet(const AskVelmoraThreadPtr& t, const std::string& title = "Plan") {
        partial = *AskVelmoraThreadPartial::decode(JSON::parse(partialJSON("t1", "2024-05-01T10:00:00Z", false, true, title)));
        auto s = std::make_unique<ShareThreadModal>(Binding<bool>{[this] { return shown; }, [this](bool v) { shown = v; }}, t, partial);
        s->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.get()));
        return s;
    }
    static void type(ShareThreadInviteBar& bar, const QString& text) {
        bar.field()->setFocus();
        QTest::keyClicks(bar.field(), text);
        drainMainQueue();
    }
    static void paste(ShareThreadInviteBar& bar, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        bar.field()->setFocus();
        QTest::keyClick(bar.field(), Qt::Key_V, Qt::ControlModifier);
        drainMainQueue();
    }
    static void key(ShareThreadInviteBar& bar, Qt::Key k) {
        QTest::keyClick(bar.field(), k);
        drainMainQueue();
    }
    static std::vector<std::string> pills(const ShareThreadInviteBar& bar) {
        std::vector<std::string> out;
        for (const auto& e : bar.emails()) out.push_back(e.toStdString());
        return out;
    }
    static void click(QWidget* w, QPoint at = {}) { QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at); }
    std::vector<std::vector<std::string>> shares() {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : env.backend.requests("/v1/thread/t1/share")) {
            std::vector<std::string> list{r.method.toStdString()};
            for (const auto& e : QJsonDocument::fromJson(r.body).object()["emails"].toArray()) list.push_back(e.toString().toStdString());
            out.push_back(list);
        }
        return out;
    }

    FrozenClock clock;
    AskVelmoraThreadPartialPtr partial;
    bool shown = true;
};

TEST(ShareEmails, AddressesAreCheckedWholeAndInLinearTime) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"ada@example.com", true},        {"a.b+c_d%e-f@mail.example.co", true}, {"ADA@EXAMPLE.COM", true},
        {"", false},                       {"ada@", false},                       {"@example.com", false},
        {"ada@example", false},            {"ada@@example.com", false},           {"ada@example.c", false},
        {" ada@example.com", false},       {"ada@example.com,", false},           {"a..b@example.com", false},
        {"ada@example.com bob@x.io", false}, {".ada@example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidEmail(c.text), c.valid) << c.text;
    // A long near-miss (the shape that makes a backtracking pattern explode) is answered.
    EXPECT_FALSE(isValidEmail(std::string(50000, 'a') + "@" + std::string(50000, 'b') + "."));
}

TEST_F(ShareSheet, ItsInviteButtonAndListUseOnlyColoursTheStyleHas) {
    // A colour the style lacks is reported (an error line each time the sheet opens).
    std::vector<std::string> missing;
    style::setMissingAssetHandler([&](const std::string& message) { missing.push_back(message); });
    {
        auto s = sheet(thread({"grace@velmora.app"}));
        drainMainQueue();
        EXPECT_EQ(s->inviteBar()->inviteButton()->grab().isNull(), false);
    }
    style::setMissingAssetHandler({});
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

TEST_F(ShareSheet, TypedTextBecomesPillsByKeyAndDeleteMarksThenRemoves) {
    auto s = sheet(thread());
    auto& bar = *s->inviteBar();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> pills;
        std::optional<int> marked;
        QString typed;
    };
    const std::vector<Step> steps = {
        {"comma ends a pill", [&] { type(bar, "ada@x.io,"); }, {"ada@x.io"}, std::nullopt, ""},
        {"space ends a pill", [&] { type(bar, "bob@x.io "); }, {"ada@x.io", "bob@x.io"}, std::nullopt, ""},
        {"two pasted stay typed", [&] { paste(bar, "c@x.io,d@x.io"); }, {"ada@x.io", "bob@x.io"}, std::nullopt, "c@x.io,d@x.io"},
        {"a trailing comma joins them", [&] { type(bar, ","); }, {"ada@x.io", "bob@x.io", "c@x.iod@x.io"}, std::nullopt, ""},
        {"Delete marks the last", [&] { key(bar, Qt::Key_Backspace); }, {"ada@x.io", "bob@x.io", "c@x.iod@x.io"}, 2, ""},
        {"Delete removes it, the mark stays", [&] { key(bar, Qt::Key_Backspace); }, {"ada@x.io", "bob@x.io"}, 2, ""},
        {"Delete marks the last again", [&] { key(bar, Qt::Key_Backspace); }, {"ada@x.io", "bob@x.io"}, 1, ""},
        {"a click marks the first", [&] { click(bar.pill(0)); drainMainQueue(); }, {"ada@x.io", "bob@x.io"}, 0, ""},
        {"Delete removes it and the next is marked", [&] { key(bar, Qt::Key_Backspace); }, {"bob@x.io"}, 0, ""},
        {"typing clears the mark", [&] { type(bar, "e"); }, {"bob@x.io"}, std::nullopt, "e"},
        {"Return makes a pill and sends nothing", [&] { key(bar, Qt::Key_Return); }, {"bob@x.io", "e"}, std::nullopt, ""},
        {"a lone comma makes no pill", [&] { type(bar, ","); }, {"bob@x.io", "e"}, std::nullopt, ""},
        {"nor do spaces", [&] { type(bar, "  "); }, {"bob@x.io", "e"}, std::nullopt, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(pills(bar), step.pills);
        EXPECT_EQ(bar.markedEmailIndex(), step.marked);
        EXPECT_EQ(bar.inputText(), step.typed);
        EXPECT_EQ(bar.field()->text(), step.typed);
    }
    EXPECT_TRUE(shares().empty());
    EXPECT_FALSE(bar.isInviteEnabled());
    snapshot(*s, "invite-bar-invalid-pills");
}

// Addresses typed as people write them, a comma and a space between: one
// pill each, no empty one for the blank, and Invite sends them all.
TEST_F(ShareSheet, AddressesSeparatedByACommaAndASpaceMakeOnePillEachAndInviteSendsThem) {
    auto s = sheet(thread());
    auto& bar = *s->inviteBar();
    type(bar, "a@velmora.app, b@velmora.app");
    EXPECT_EQ(pills(bar), std::vector<std::string>{"a@velmora.app"});
    EXPECT_EQ(bar.inputText(), "b@velmora.app");
    EXPECT_TRUE(bar.isInviteEnabled());
    type(bar, ", c@velmora.app");
    EXPECT_EQ(pills(bar), (std::vector<std::string>{"a@velmora.app", "b@velmora.app"}));
    snapshot(*s, "invite-bar-two-pills-and-typing");
    click(bar.inviteButton());
    ASSERT_TRUE(threads.waitFor(Route::share, 1));
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->pendingRequests() == 0; }));
    ASSERT_EQ(shares().size(), 1u);
    auto sent = shares()[0];
    std::sort(sent.begin() + 1, sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"PATCH", "a@velmora.app", "b@velmora.app", "c@velmora.app"})) << "the typed address goes too";
}

// Many pills wrap onto lines of their own inside the field: every pill is
// whole and clear of the person icon, and the field grows to hold them.
TEST_F(ShareSheet, ManyPillsWrapOntoLinesAndNoneHidesUnderThePersonIcon) {
    auto s = sheet(thread());
    auto& bar = *s->inviteBar();
    const int oneLine = bar.height();
    type(bar, "ada@velmora.app, bob@velmora.app, carl@velmora.app, dee@velmora.app, eve@velmora.app, frank@velmora.app, ");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    s->layout()->activate();
    drainMainQueue();
    ASSERT_EQ(bar.emails().size(), 6u);
    EXPECT_GT(bar.pillLines().size(), 1u) << "the pills stay on one line";
    EXPECT_GT(bar.height(), oneLine);
    auto* field = bar.findChild<QWidget*>(QStringLiteral("searchBar"));
    auto* row = bar.findChild<QWidget*>(QStringLiteral("pillRow"));
    ASSERT_TRUE(field && row);
    QLabel* icon = nullptr;
    for (auto* label : field->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!label->pixmap().isNull()) icon = label;
    ASSERT_NE(icon, nullptr);
    const QRect rowArea(row->mapTo(&bar, QPoint(0, 0)), row->size());
    const QRect iconArea(icon->mapTo(&bar, QPoint(0, 0)), icon->size());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        QWidget* pill = bar.pill(i);
        ASSERT_NE(pill, nullptr);
        const QRect shown(pill->mapTo(&bar, QPoint(0, 0)), pill->size());
        EXPECT_TRUE(rowArea.contains(shown)) << "a pill cut by the field's edge";
        EXPECT_GT(shown.left(), iconArea.right()) << "a pill under the person icon";
    }
    auto* typing = bar.field();
    EXPECT_TRUE(rowArea.contains(QRect(typing->mapTo(&bar, QPoint(0, 0)), typing->size())));
    snapshot(*s, "share-sheet-many-pills");

    // Sent, the pills go and the field is one line again.
    click(bar.inviteButton());
    ASSERT_TRUE(threads.waitFor(Route::share, 1));
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->pendingRequests() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    drainMainQueue();
    EXPECT_TRUE(bar.emails().empty());
    EXPECT_EQ(bar.height(), oneLine);
    snapshot(*s, "share-sheet-many-pills-sent");
}

TEST_F(ShareSheet, AShortWindowNeverSqueezesTheInviteField) {
    // A small screen gives the sheet's window less than it asks for; the
    // wrapped note still needs its lines, and the field keeps its height.
    auto s = sheet(thread());
    auto& bar = *s->inviteBar();
    type(bar, "ada@x.io,e,");
    s->resize(s->width(), 120);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    s->layout()->activate();
    EXPECT_EQ(bar.height(), bar.sizeHint().height());
    auto* note = s->findChild<QLabel*>(QStringLiteral("shareNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), "People with access can ask questions on your selected sources. Your own questions and answers are hidden to others.");
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_LE(note->geometry().bottom(), s->height());
}

TEST_F(ShareSheet, TheEnablingRuleWantsEveryPillAndTheTypedTextValid) {
    auto t = thread();
    struct Case {
        const char* name;
        QString typing;
        bool enabled;
    };
    const Case cases[] = {
        {"nothing", "", false},
        {"a valid address typed", "ada@x.io", true},
        {"an invalid one typed", "ada@", false},
        {"a valid pill", "ada@x.io,", true},
        {"a valid pill and invalid text", "ada@x.io,bo", false},
        {"an invalid pill", "nope,", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sheet(t);
        auto& bar = *s->inviteBar();
        type(bar, c.typing);
        EXPECT_EQ(bar.isInviteEnabled(), c.enabled);
        RecordedEvents events;
        if (!c.enabled) {
            click(bar.inviteButton());
            EXPECT_TRUE(events.of(telemetry::Command::threads_collaborator_invited).empty());
        }
    }
    EXPECT_TRUE(shares().empty());
}

TEST_F(ShareSheet, InviteSendsThePillsConfirmsForThreeSecondsAndListsThePeople) {
    RecordedEvents events;
    auto t = thread({"old@x.io"});
    auto s = sheet(t);
    auto& bar = *s->inviteBar();
    type(bar, "ada@x.io,bob@x.io,carl@x.io");
    // The typed address goes with the pills.
    click(bar.inviteButton());
    EXPECT_EQ(events.of(telemetry::Command::threads_collaborator_invited).size(), 1u);
    EXPECT_TRUE(bar.emails().empty());
    EXPECT_TRUE(bar.inputText().isEmpty());
    ASSERT_TRUE(s->confirmationLabel()->isVisible());
    snapshot(*s, "invite-bar-confirmation");
    ASSERT_TRUE(threads.waitFor(Route::share, 1));
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->pendingRequests() == 0; }));
    EXPECT_EQ(shares(), (std::vector<std::vector<std::string>>{{"PATCH", "carl@x.io", "bob@x.io", "ada@x.io", "old@x.io"}}));
    EXPECT_EQ(s->inviteList()->inviteModel().rowCount(), 4);
    EXPECT_EQ(t->invites.value().size(), 4u);

    clock.advance(2999);
    EXPECT_TRUE(s->confirmationLabel()->isVisible());
    clock.advance(1);
    EXPECT_TRUE(s->confirmationLabel()->isVisible()); // transparent for 0.1 s, in its place
    clock.advance(100);
    EXPECT_FALSE(s->confirmationLabel()->isVisible());

    // Return in an empty field with valid pills sends them, without the button's event.
    type(bar, "dee@x.io ");
    key(bar, Qt::Key_Return);
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->pendingRequests() == 0 && shares().size() == 2; }));
    EXPECT_EQ(events.of(telemetry::Command::threads_collaborator_invited).size(), 1u);
    snapshot(*s, "share-sheet-list");
}

TEST_F(ShareSheet, ConfirmationsCountAddressesAndASecondSendKeepsItsOwnTimer) {
    struct Case {
        std::size_t n;
        const char* text;
    };
    for (const Case& c : {Case{1, "Invite sent to 1 email address"}, Case{2, "Invite sent to 2 email addresses"}, Case{5, "Invite sent to 5 email addresses"}}) {
        EXPECT_EQ(ShareThreadInviteBar::confirmation(c.n), c.text);
    }
    auto s = sheet(thread());
    auto& bar = *s->inviteBar();
    type(bar, "ada@x.io");
    click(bar.inviteButton()); // one typed address, no pills: sent alone
    clock.advance(2000);
    type(bar, "bob@x.io");
    click(bar.inviteButton());
    clock.advance(1000); // the first timer hides the second confirmation
    auto* label = s->confirmationLabel();
    clock.advance(100);
    EXPECT_FALSE(label->isVisible());
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->pendingRequests() == 0; }));
    EXPECT_EQ(shares(), (std::vector<std::vector<std::string>>{{"PATCH", "ada@x.io"}, {"PATCH", "bob@x.io", "ada@x.io"}}));
    clock.advance(2000);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(ShareSheet, AClickAnywhereOnTheInviteFieldFocusesItsText) {
    auto s = sheet(thread());
    auto& bar = *s->inviteBar();
    auto* frame = s->findChild<QWidget*>(QStringLiteral("searchBar"));
    ASSERT_NE(frame, nullptr);
    // Beside the typed text and on the icon: the field takes the focus, and typing goes there.
    for (QPoint at : {QPoint(frame->width() - 12, frame->height() / 2), QPoint(20, frame->height() / 2)}) {
        // The sheet opens with the focus in the field: it goes elsewhere first.
        s->setFocus();
        ASSERT_FALSE(bar.field()->hasFocus());
        click(frame, at);
        drainMainQueue();
        EXPECT_TRUE(bar.field()->hasFocus()) << at.x();
    }
    QTest::keyClicks(QApplication::focusWidget(), "ada@x.io");
    drainMainQueue();
    EXPECT_EQ(bar.inputText(), "ada@x.io");
}

TEST_F(ShareSheet, ALongInvitationListScrollsInsideABoundedArea) {
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back("person" + std::to_string(i) + "@x.io");
    auto s = sheet(thread(many));
    auto* list = s->inviteList();
    ASSERT_EQ(list->inviteModel().rowCount(), 40);
    const int rowPitch = InviteRowDelegate::rowHeight + style::defaultSpacing;
    EXPECT_LE(list->height(), ShareThreadInviteList::maxShownRows * rowPitch);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    // The bar's thumb lies beside the rows' "Remove", not over it.
    const QRect remove = InviteRowDelegate::removeRect(list->visualRect(list->inviteModel().index(0, 0)))
                             .translated(list->viewport()->mapTo(list, QPoint(0, 0)));
    EXPECT_FALSE(remove.intersects(list->verticalScrollBar()->geometry()))
        << "Remove " << remove.x() << "+" << remove.width() << ", bar at " << list->verticalScrollBar()->x();
    snapshot(*s, "share-sheet-many");
}

TEST_F(ShareSheet, RemoveWithdrawsAnInvitationAndARefusalShowsTheErrorPanel) {
    RecordedEvents events;
    auto t = thread({"ada@x.io", "", "bob@x.io"});
    auto s = sheet(t);
    auto* list = s->inviteList();
    ASSERT_EQ(list->inviteModel().rowCount(), 3);
    snapshot(*s, "share-sheet-three");
    const std::string firstEmail = list->inviteModel().invites()[0].email;
    const QRect first = list->visualRect(list->inviteModel().index(0, 0));
    click(list->viewport(), InviteRowDelegate::removeRect(first).center());
    drainMainQueue();
    EXPECT_EQ(list->inviteModel().rowCount(), 2);
    ASSERT_TRUE(drainMainQueue([&] { return s->viewModel()->pendingRequests() == 0; }));
    EXPECT_EQ(shares(), (std::vector<std::vector<std::string>>{{"DELETE", firstEmail}}));
    const auto deleted = events.of(telemetry::Command::threads_collaborator_deleted);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].second.at("source"), "after_confirmation");
    // A click beside the link removes nothing.
    click(list->viewport(), list->visualRect(list->inviteModel().index(0, 0)).center() - QPoint(100, 0));
    drainMainQueue();
    EXPECT_EQ(list->inviteModel().rowCount(), 2);

    threads.refuseNext(Route::unshare, 500);
    click(list->viewport(), InviteRowDelegate::removeRect(list->visualRect(list->inviteModel().index(1, 0))).center());
    ASSERT_TRUE(drainMainQueue([&] { return s->shownArea() == "error"; }));
    EXPECT_EQ(t->invites.value().size(), 2u);
    EXPECT_TRUE(s->inviteBar()->isVisible());
    snapshot(*s, "share-sheet-error");
}

TEST_F(ShareSheet, TheHeadingNamesTheThreadOnOneLineAndCloseClearsTheFlag) {
    struct Case {
        QString title;
        QString heading;
    };
    for (const auto& c : {Case{"", "Share thread"}, Case{"Plan", "Share \u201CPlan\u201D"}}) EXPECT_EQ(ShareThreadHeaderRow::heading(c.title), c.heading);
    auto s = sheet(thread(), std::string(120, 'W'));
    auto* title = s->header()->titleLabel();
    EXPECT_EQ(title->text(), "Share \u201C" + QString(120, 'W') + "\u201D");
    EXPECT_LE(title->height(), title->fontMetrics().height() + 2);
    EXPECT_EQ(s->width(), ShareThreadModal::sheetWidth);
    EXPECT_EQ(s->shownArea(), "list");
    EXPECT_EQ(s->inviteList()->inviteModel().rowCount(), 0);
    snapshot(*s, "share-sheet-empty-long-title");
    partial->title.send("Renamed");
    drainMainQueue();
    EXPECT_EQ(title->text(), "Share \u201CRenamed\u201D");
    click(s->header()->findChild<QWidget*>("close"));
    EXPECT_FALSE(shown);
}

TEST_F(ShareSheet, ThePlaceholderShowsFiveGreyRows) {
    ShareThreadLoadingView loading;
    loading.resize(592, 260);
    loading.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&loading));
    EXPECT_EQ(loading.layout()->count(), 5);
    snapshot(loading, "share-sheet-loading");
}

} // namespace

}  // namespace share_sheet_test
