// The settings frame: the sidebar's entries and looks, the container's page
// and its usage events by appearance source, and the main window's state.
#include <QLabel>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/settings/SettingsView.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "support/CloudTestSupport.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Page = SettingsViewModel::Page;
using telemetry::Command;
using telemetry::MDValues;

namespace {

class SettingsFrame : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SettingsManager::shared().settingsAppearanceSource.store(MDValues::client);
    }
    SettingsView* frame() {
        view = std::make_unique<SettingsView>(model);
        return present(view, {1000, 700});
    }
    std::vector<std::string> sources(Command c) const {
        std::vector<std::string> out;
        for (const auto& e : events.of(c)) out.push_back(e.second.at("source"));
        return out;
    }

    CloudEnvironment env;
    std::shared_ptr<platform::sim::SimulatedWorkspace> workspace = platform::sim::SimulatedWorkspace::install();
    std::shared_ptr<SettingsViewModel> model = std::make_shared<SettingsViewModel>();
    std::unique_ptr<SettingsView> view;
    RecordedEvents events;
};

TEST_F(SettingsFrame, TheSidebarListsTheSixPagesWithTheSelectedOneHighlighted) {
    auto* settings = frame();
    const struct {
        Page page;
        const char* label;
    } rows[] = {{Page::preferences, "Preferences"}, {Page::privacy, "Privacy"},   {Page::calendars, "Calendars"},
                {Page::shortcuts, "Shortcuts"},     {Page::account, "Account"},   {Page::help_and_support, "Help & Support"}};
    int lastY = -1;
    for (const auto& row : rows) {
        auto* b = settings->sidebar()->button(row.page);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->labelView()->text(), row.label);
        EXPECT_EQ(b->labelView()->font().pixelSize(), 13);
        EXPECT_GT(b->y(), lastY) << row.label;
        lastY = b->y();
        const bool selected = row.page == Page::preferences;
        EXPECT_EQ(b->highlighted(), selected) << row.label;
        EXPECT_EQ(b->tileColor(), style::color(selected ? "plum-25" : "bone"));
        EXPECT_EQ(b->labelView()->palette().color(QPalette::WindowText), style::color(selected ? "links" : "dark-headings"));
    }
    EXPECT_EQ(settings->sidebar()->button(Page::preferences)->y(), 80);
    EXPECT_EQ(settings->sidebar()->width(), 24 + 192 + 1);
    snapshot(*settings, "settings-frame");

    // Pointing at an entry gives it the selected look, and leaving takes it away.
    auto* calendars = settings->sidebar()->button(Page::calendars);
    hover(calendars);
    EXPECT_TRUE(calendars->highlighted());
    EXPECT_EQ(calendars->tileColor(), style::color("plum-25"));
    snapshot(*settings, "settings-frame-hovered");
    unhover(*settings);
    EXPECT_FALSE(calendars->highlighted());
    EXPECT_TRUE(settings->sidebar()->button(Page::preferences)->highlighted());

    // The window grows; the sidebar keeps its width and its top.
    settings->resize(1300, 900);
    drainMainQueue();
    EXPECT_EQ(settings->sidebar()->width(), 24 + 192 + 1);
    EXPECT_EQ(settings->sidebar()->button(Page::preferences)->y(), 80);
}

TEST_F(SettingsFrame, ClickingAnEntryShowsItsPageAndClickingItAgainPublishesAgain) {
    auto* settings = frame();
    std::vector<Page> published;
    auto sub = model->currentPage.sink([&](const Page& p) { published.push_back(p); });
    published.clear();
    QWidget* first = settings->home()->page();

    click(settings->sidebar()->button(Page::account));
    EXPECT_EQ(model->currentPage.value(), Page::account);
    EXPECT_TRUE(settings->sidebar()->button(Page::account)->highlighted());
    EXPECT_NE(settings->home()->page(), first);
    EXPECT_EQ(sources(Command::settings_account_opened), std::vector<std::string>{"client"});

    // The same entry again: observers hear it and the page is built anew, without a new event.
    QWidget* account = settings->home()->page();
    click(settings->sidebar()->button(Page::account));
    EXPECT_EQ(published, (std::vector<Page>{Page::account, Page::account}));
    EXPECT_NE(settings->home()->page(), account);
    EXPECT_EQ(sources(Command::settings_account_opened).size(), 1u);

    // The page sits inside the container's 70 / 56 / 24 padding.
    const QRect g = settings->home()->page()->geometry();
    EXPECT_EQ(g.top(), 70);
    EXPECT_EQ(g.left(), 56);
    EXPECT_EQ(settings->home()->width() - g.right() - 1, 56);
    EXPECT_EQ(settings->home()->height() - g.bottom() - 1, 24);
}

TEST_F(SettingsFrame, EverySidebarEntryShowsItsPageAndRecordsItsEvent) {
    env.auth->signIn();
    signInAs("ada@example.org");
    env.backend.on("GET", "/v1/oauth_credentials/gcal", FakeBackend::Reply::json(200, R"({"credentials":[]})"));
    auto* settings = frame();
    const struct {
        Page page;
        const char* view;
        Command event;
    } pages[] = {
        {Page::privacy, "privacyPage", Command::settings_privacy_opened},
        {Page::calendars, "calendarsPage", Command::settings_calendars_opened},
        {Page::shortcuts, "shortcutsPage", Command::settings_shortcuts_opened},
        {Page::account, "accountPage", Command::settings_account_opened},
        {Page::help_and_support, "helpPage", Command::settings_help_and_support_opened},
        {Page::preferences, "preferencesPage", Command::settings_preferences_opened},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.view);
        events.clear();
        click(settings->sidebar()->button(p.page));
        drainMainQueue();
        EXPECT_EQ(settings->home()->page()->objectName(), p.view);
        EXPECT_EQ(sources(p.event), std::vector<std::string>{"client"});
        snapshot(*settings, std::string("settings-frame-settings-") + p.view);
    }
}

TEST_F(SettingsFrame, EachAppearanceReportsThePageByWhereTheSettingsWereOpenedFrom) {
    const struct {
        MDValues source;
        std::vector<std::string> recorded;
        MDValues after;
    } cases[] = {
        {MDValues::status_bar, {"status_bar"}, MDValues::client},
        {MDValues::unknown, {}, MDValues::client},
        {MDValues::client, {"client"}, MDValues::client},
    };
    for (const auto& c : cases) {
        events.clear();
        SettingsManager::shared().settingsAppearanceSource.store(c.source);
        model->currentPage.send(Page::privacy);
        view = std::make_unique<SettingsView>(model);
        present(view);
        EXPECT_EQ(sources(Command::settings_privacy_opened), c.recorded);
        EXPECT_EQ(SettingsManager::shared().settingsAppearanceSource.load(), c.after);
        EXPECT_TRUE(events.of(Command::settings_preferences_opened).empty());
        view.reset();
    }
    // A second appearance after "status_bar" reports "client".
    events.clear();
    SettingsManager::shared().settingsAppearanceSource.store(MDValues::status_bar);
    frame();
    view->hide();
    view->show();
    drainMainQueue();
    EXPECT_EQ(sources(Command::settings_privacy_opened), (std::vector<std::string>{"status_bar", "client"}));
}

} // namespace
