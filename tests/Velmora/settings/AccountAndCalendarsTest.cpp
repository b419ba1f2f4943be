// The account page (details from the profile, Log Out) and the calendars
// page (accounts and calendars from the fake backend, adding, and removing
// after a confirmation, with failures).
#include <QLabel>

#include <set>

#include <gtest/gtest.h>

#include "Platform/Bundle.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "SettingsTestSupport.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/settings/SettingsAccountView.h"
#include "Velmora/settings/SettingsCalendarView.h"
#include "Velmora/signin/AuthServer.h"
#include "Velmora/signin/GCalSync.h"
#include "Velmora/ui/controls/ConfirmationView.h"
#include "Velmora/ui/controls/Sheet.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/system/Config.h"
#include "Platform/sim/SimulatedKeychain.h"
#include "support/AccountsEnvironment.h"
#include "support/CloudTestSupport.h"
#include "support/FakeGoogle.h"
#include "support/LocalStack.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Reply = FakeBackend::Reply;
using telemetry::Command;
using telemetry::MDValues;

namespace {

using Rows = std::vector<std::pair<QString, QString>>;

class Account : public SettingsTest {
protected:
    void TearDown() override {
        AuthRepository::shared().authState.send(AuthState::notSignedIn());
        Alerts::answerNextWith({});
        Alerts::clearAsked();
        SettingsTest::TearDown();
    }
    // Signed in with a stored session, as a previous launch left it; without
    // one the sign-out cannot remove it and fails.
    void signInWithSession(bool stored) {
        UserProfile profile;
        profile.id = "u1";
        if (stored) {
            env.storeSession(UserSession{Session{"stored-token", "idt", "auth0|stored", QDateTime::currentDateTimeUtc().addSecs(86400),
                                                 "Bearer", std::nullopt, true},
                                         profile});
        } else {
            env.keychain->reset();
        }
        AuthRepository::shared().authState.send(AuthState::signedIn());
    }
    AccountsEnvironment env;
    RecordedEvents events;
};

TEST_F(Account, TheDetailsFollowTheProfilesNameAndAddress) {
    const struct {
        const char* what;
        bool signedIn;
        std::optional<std::string> name;
        std::string email;
        Rows rows;
    } cases[] = {
        {"two words", true, "Ada Lovelace", "ada@example.org",
         {{"First Name", "Ada"}, {"Last Name", "Lovelace"}, {"Email", "ada@example.org"}}},
        {"spaces around and between", true, "  Ada  King   Lovelace ", "ada@example.org",
         {{"First Name", "Ada"}, {"Last Name", "King Lovelace"}, {"Email", "ada@example.org"}}},
        {"one word", true, "Ada", "ada@example.org", {{"First Name", "Ada"}, {"Email", "ada@example.org"}}},
        {"no name", true, std::nullopt, "ada@example.org", {{"Email", "ada@example.org"}}},
        {"no address", true, "Ada Lovelace", "", {{"First Name", "Ada"}, {"Last Name", "Lovelace"}}},
        {"no profile", false, std::nullopt, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.signedIn) {
            signInAs(c.email, c.name);
        } else {
            Profile::current().load()->send(nullptr);
        }
        auto view = std::make_unique<SettingsAccountView>();
        present(view);
        EXPECT_EQ(view->rows(), c.rows);
        // Each value keeps clear of its label's text, and the values start in one column.
        std::set<int> valueLefts;
        for (auto* row : view->findChildren<QWidget*>("row")) {
            auto* label = row->findChild<QLabel*>("label");
            auto* value = row->findChild<QLabel*>("value");
            ASSERT_TRUE(label && value);
            const int labelEnd = label->x() + label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_GE(value->x() - labelEnd, 8) << label->text().toStdString();
            valueLefts.insert(value->x());
        }
        EXPECT_LE(valueLefts.size(), 1u);
        if (std::string(c.what) == "two words") snapshot(*view, "settings-account");
    }
}

TEST_F(Account, LogOutSignsOutFirstAndResetsOnlyOnSuccess) {
    signInAs("ada@example.org");
    auto& threads = AskVelmoraThreadManager::shared();
    Alerts::answerNextWith({0});
    const struct {
        const char* what;
        bool signedIn;
        bool resets;
    } cases[] = {{"signed in", true, true}, {"the stored session is gone", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        Alerts::clearAsked();
        signInWithSession(c.signedIn);
        threads.threadsVisible.send(true);
        SettingsManager::shared().settingsAppearanceSource.store(MDValues::client);
        auto view = std::make_unique<SettingsAccountView>();
        present(view);
        hover(view->logOutButton());
        EXPECT_EQ(view->logOutLabel()->palette().color(QPalette::WindowText), style::color("links"));
        click(view->logOutButton());
        // The outcome is handled on the main queue once the sign-out has answered.
        ASSERT_TRUE(drainMainQueue([&] { return c.resets ? !threads.threadsVisible.value() : !Alerts::asked().empty(); }));
        EXPECT_FALSE(AuthRepository::shared().authState.value().isSignedIn());
        const auto out = events.of(Command::account_log_out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].second.at("source"), "client");
        EXPECT_EQ(SettingsManager::shared().settingsAppearanceSource.load(), c.resets ? MDValues::unknown : MDValues::client);
        EXPECT_EQ(threads.threadsVisible.value(), !c.resets);
        EXPECT_EQ(Alerts::asked().size(), c.resets ? 0u : 1u);
    }
}

// ---- Calendars

const char* kAccounts = R"({"credentials":[
    {"id":"c1","email":"ada@example.com","version":"2","provider":"gcal"},
    {"id":"c2","email":"work@example.com","version":"2","provider":"gcal"},
    {"id":"c3","email":"broken@example.com","version":"2","provider":"gcal"}
]})";

QByteArray calendars(const std::string& id, const std::string& title) {
    return QByteArray::fromStdString(R"({"calendars":[{"id":")" + id + R"(","calendar_id":"cal-)" + id + R"(","title":")" + title +
                                     R"(","enabled":true}]})");
}

class Calendars : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        env.auth->signIn();
        env.backend.on("GET", "/v1/oauth_credentials/gcal", Reply::json(200, kAccounts));
        env.backend.onPrefix("GET", "/v1/oauth_credential/", [](const FakeBackend::Request& r) {
            if (r.rawPath == "/v1/oauth_credential/c1/calendars") return Reply::json(200, calendars("k1", "Personal"));
            if (r.rawPath == "/v1/oauth_credential/c2/calendars") return Reply::json(200, calendars("k2", "Work"));
            return Reply::json(500, "{}");
        });
    }
    void TearDown() override {
        view.reset();
        Alerts::answerNextWith({});
        Alerts::clearAsked();
        SettingsTest::TearDown();
    }
    SettingsCalendarView* page() {
        view = std::make_unique<SettingsCalendarView>(model);
        present(view, {760, 640});
        EXPECT_TRUE(drainMainQueue([&] { return model->state.value().finishedLoading(); }));
        return view.get();
    }
    std::vector<std::string> rowEmails() const {
        std::vector<std::string> out;
        for (auto* r : view->rows()) out.push_back(r->credential().email);
        return out;
    }
    std::size_t count(Command c) const { return events.of(c).size(); }

    CloudEnvironment env;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    // No Google client settings: adding records and stops.
    std::shared_ptr<CredentialsViewModel> model = CredentialsViewModel::make([] { return std::shared_ptr<GCalSync>(); });
    std::unique_ptr<SettingsCalendarView> view;
    RecordedEvents events;
};

TEST_F(Calendars, NoAccountShowsTheTextAndTheAddButton) {
    env.backend.on("GET", "/v1/oauth_credentials/gcal", Reply::json(200, R"({"credentials":[]})"));
    page();
    EXPECT_EQ(view->shownState(), "card");
    ASSERT_NE(view->noneText(), nullptr);
    EXPECT_EQ(view->noneText()->text(), "You haven't synced a calendar.");
    EXPECT_TRUE(view->addButton()->isVisible());
    snapshot(*view, "settings-calendars-none");
    click(view->addButton());
    EXPECT_EQ(count(Command::settings_calendar_added), 1u);
}

TEST_F(Calendars, RemovingAnAccountAsksFirstAndRecordsOnlyWhatTheBackendDid) {
    env.backend.on("GET", "/v1/oauth_credentials/gcal",
                   Reply::json(200, R"({"credentials":[{"id":"c1","email":"ada@example.com","version":"2","provider":"gcal"},
                                                      {"id":"c2","email":"work@example.com","version":"2","provider":"gcal"}]})"));
    page();
    ASSERT_EQ(view->shownState(), "card");
    EXPECT_EQ(rowEmails(), (std::vector<std::string>{"ada@example.com", "work@example.com"}));
    auto* row = view->rows()[0];
    EXPECT_EQ(row->status()->palette().color(QPalette::WindowText), style::color("peacock"));
    hover(row->header());
    EXPECT_EQ(row->status()->palette().color(QPalette::WindowText), style::color("dark-headings"));
    EXPECT_TRUE(row->trashButton()->isVisible());
    snapshot(*view, "settings-calendars-accounts");

    // Nothing pending: the confirmation's action does nothing.
    view->confirmDelete();
    drainMainQueue();
    EXPECT_TRUE(env.backend.requests("/v1/oauth_credential/c1").empty());

    const struct {
        const char* what;
        bool confirm;
        int status;
        std::size_t deletedEvents;
        std::size_t alerts;
    } cases[] = {{"cancel", false, 200, 0, 0}, {"backend fails", true, 500, 0, 1}, {"backend removes", true, 200, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        env.backend.clearRequests();
        Alerts::clearAsked();
        Alerts::answerNextWith({0});
        env.backend.on("DELETE", "/v1/oauth_credential/c1", Reply::json(c.status, "{}"));
        hover(view->rows()[0]->header());
        click(view->rows()[0]->trashButton());
        EXPECT_EQ(count(Command::settings_calendar_trash_can_clicked), 1u);
        ASSERT_TRUE(view->deleteSheet()->isPresented());
        auto* confirmation = static_cast<ConfirmationView*>(view->deleteSheet()->content());
        if (c.what == std::string("cancel")) snapshot(*view->deleteSheet()->sheet(), "settings-calendars-delete-confirmation");
        click(c.confirm ? static_cast<QWidget*>(confirmation->confirmButton()) : confirmation->cancelButton());
        EXPECT_FALSE(view->deleteSheet()->isPresented());
        EXPECT_FALSE(view->credentialToDelete());
        if (c.confirm) {
            ASSERT_TRUE(drainMainQueue([&] { return !env.backend.requests("/v1/oauth_credential/c1").empty(); }));
            ASSERT_TRUE(drainMainQueue([&] { return count(Command::settings_calendar_deleted) == c.deletedEvents && Alerts::asked().size() == c.alerts; }));
        } else {
            drainMainQueue();
            EXPECT_TRUE(env.backend.requests("/v1/oauth_credential/c1").empty());
        }
        EXPECT_EQ(count(Command::settings_calendar_deleted), c.deletedEvents);
        EXPECT_EQ(Alerts::asked().size(), c.alerts);
    }
}

TEST_F(Calendars, LoadingErrorsShowTheirTexts) {
    page();
    // The broken account's failure shows before the other two accounts are in:
    // the load ends only once both have their calendars.
    ASSERT_TRUE(drainMainQueue([&] { return model->credentialCalendars.value().size() == 2 && model->state.value().finishedLoading(); }));
    using State = CredentialsViewModel::LoadingState;
    const struct {
        const char* what;
        State state;
        const char* shown;
        QString text;
    } cases[] = {
        {"loading", State::loading(), "loading", {}},
        {"refused", State::error(CredentialsViewModel::Error(GCalSyncError::didNotGrant)), "error", "You didn't grant the calendar access"},
        {"unknown", State::error(CredentialsViewModel::Error(GCalSyncError::unknown)), "error", "Failed to load credentials"},
        {"other error", State::error(), "error", ""},
        {"idle", State::idle(), "idle", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model->state.send(c.state);
        drainMainQueue();
        EXPECT_EQ(view->shownState(), c.shown);
        if (std::string(c.shown) == "error") {
            EXPECT_EQ(view->errorText()->text(), c.text);
        }
        if (std::string(c.what) == "unknown") snapshot(*view, "settings-calendars-error");
        if (std::string(c.what) == "loading") snapshot(*view, "settings-calendars-loading");
    }
}

// The local stack `make run` uses: the configuration it writes sends the
// program's calendar authorization to its fake Google, whose consent comes
// back to the callback server, and the credential reaches its backend.
class LocalStackCalendars : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The program's configuration is the stack's; the views' assets stay the source tree's.
        resources.write("config.yaml", stack.configYaml(resources.path()));
        platform::Bundle::setResourcesDirectory(resources.path());
        Config::resetForTesting();
        ASSERT_EQ(Config::lookup("stacks")["default"].text(), "local");
        useSourceResources();
        Cloud::shared().setAuth(auth);
        ASSERT_TRUE(Cloud::shared().configure("local"));
        auth->signIn();
        ASSERT_TRUE(server->start());
    }
    void TearDown() override {
        view.reset();
        platform::Bundle::setResourcesDirectory(std::nullopt);
        Config::resetForTesting();
        SettingsTest::TearDown();
    }

    LocalStack stack;
    TempDir resources;
    std::shared_ptr<FakeAuth> auth = std::make_shared<FakeAuth>();
    std::unique_ptr<AuthServer> server = AuthServer::makeForTesting();
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    std::unique_ptr<SettingsCalendarView> view;
};

TEST_F(LocalStackCalendars, AddingACalendarGoesThroughTheStacksGoogleToItsBackend) {
    // As the program makes it, from its configuration; only the callback server is this test's.
    auto model = CredentialsViewModel::make([this]() -> std::shared_ptr<GCalSync> {
        auto configuration = GCalSync::configuration();
        if (!configuration) return nullptr;
        return std::make_shared<GCalSync>(*configuration, server->callbackURL("/gcal/oauth-callback"));
    });
    view = std::make_unique<SettingsCalendarView>(model);
    present(view, {760, 640});
    ASSERT_TRUE(drainMainQueue([&] { return model->state.value().finishedLoading(); }));

    click(view->addButton());
    ASSERT_TRUE(drainMainQueue([&] { return !workspace->opened().empty(); }));
    const QUrl page(QString::fromStdString(workspace->opened().back().url));
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), stack.google.authorizationEndpoint().toString());
    const auto hops = offMain([&] { return visit(page); });
    ASSERT_GE(hops.size(), 2u);
    EXPECT_EQ(hops[0].status, 302); // consent given
    EXPECT_EQ(hops[1].url.port(), server->port());

    ASSERT_TRUE(drainMainQueue([&] { return !stack.backend.requests("/v1/calendar_sync/start").empty(); }));
    EXPECT_EQ(stack.google.issued(), 1);
    const JSON body = JSON::parse(stack.backend.requests("/v1/calendar_sync/start")[0].body);
    EXPECT_EQ(body["credential"]["access_token"].string(), stack.google.secrets()[0]);
}

} // namespace
