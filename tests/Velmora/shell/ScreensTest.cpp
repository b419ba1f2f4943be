// The main window's screens: the root view's choice, the landing view with its
// tutorial check and shortcuts, the home view's pages and the sidebar.
#include "ShellFixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <set>

#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/AskVelmoraCards.h"
#include "Velmora/ask/AskVelmoraEmptyView.h"
#include "Velmora/signin/AuthForm.h"
#include "Velmora/signin/SplashScreen.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/settings/SettingsView.h"
#include "Velmora/shell/DeepLinker.h"
#include "Velmora/shell/HomeView.h"
#include "Velmora/shell/LandingView.h"
#include "Velmora/shell/MainView.h"
#include "Velmora/meetings/MeetingDeleteModal.h"
#include "Velmora/meetings/MeetingToolbar.h"
#include "Velmora/meetings/MeetingView.h"
#include "Velmora/memory/MemoryView.h"
#include "Velmora/shell/Sidebar.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/ApplicationStyle.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "VelmoraKit/accounts/Profile.h"
#include "Velmora/ui/controls/Activity.h"
#include "support/Gallery.h"
#include "support/RecordedEvents.h"
#include "support/TutorialBackend.h"

using namespace velmora;
using namespace velmora::test;
using app::MainView;
using Page = app::SettingsViewModel::Page;
using Command = telemetry::Command;

namespace {

class Screens : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        app::Activity::setAnimationsEnabled(false);
        app::signin::setTimeScaleForTesting(0.1);
        app::MainWindow::contentSize() = {};
    }
    void TearDown() override {
        app::signin::setTimeScaleForTesting(1.0);
        ShellFixture::TearDown();
    }
    app::SplashScreen* splash() { return dynamic_cast<app::SplashScreen*>(root().current()); }
    // Clicks the splash screen's page button once its page shows it.
    void clickPageButton(const app::SplashScreen::Page& page) {
        ASSERT_TRUE(splash());
        ASSERT_TRUE(drainMainQueue([&] { return splash()->screen() == page && splash()->button()->isVisible(); }));
        QTest::mouseClick(splash()->button(), Qt::LeftButton);
    }
    app::MainWindow& window() { return maestro().presenter().mainWindow(); }
    MainView& root() { return window().mainView(); }
    void show(const State& state) {
        maestro().presenter().show(state);
        drainMainQueue();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    app::LandingView* landing() { return window().findChild<app::LandingView*>("landingView"); }
    // A landing page, once the landing view's tutorial check has shown its content.
    void land(const State& page) {
        show(page);
        ASSERT_TRUE(landing());
        ASSERT_TRUE(drainMainQueue([&] { return landing()->tutorialsChecked(); }));
        maestro().presenter().show(page);
        drainMainQueue();
    }
    QString visibleTitle() {
        auto* title = root().current() ? root().current()->findChild<QLabel*>("title") : nullptr;
        return title ? title->text() : QString();
    }
};

TEST_F(Screens, TheRootViewShowsTheScreenOfEachState) {
    using SplashPage = app::SplashScreen::Page;
    using Step = AuthenticationViewModel::State::Step;
    struct Case {
        State state;
        MainView::Screen screen;
        std::optional<SplashPage> splash; // the splash screen's page, when one is shown
        Step step;                        // where its sign-in flow starts
        const char* gallery;
    };
    const Case cases[] = {
        {State::firstInstall(), MainView::Screen::splash, SplashPage::weBringTheMagic(), Step::common, "screens-first-install"},
        {State::signedOut(), MainView::Screen::splash, SplashPage::loginView(), Step::common, "screens-signed-out"},
        {State::signedOut(VelmoraError::invalidData()), MainView::Screen::splash, SplashPage::loginView(), Step::common, nullptr},
        {State::signedOut(VelmoraError::loginLinkFailed()), MainView::Screen::splash, SplashPage::loginView(), Step::loginLink,
         "screens-signed-out-link-expired"},
        {State::welcomeBeforePermission("Ada"), MainView::Screen::splash, SplashPage::welcome("Ada"), Step::common, "screens-welcome"},
        {State::permissions(), MainView::Screen::permissions, std::nullopt, Step::common, "screens-permissions"},
        {State::landing(HomeState::recentlyVerified(AuthState::VerificationState::emailVerification)), MainView::Screen::splash,
         SplashPage::welcome("Ada"), Step::loginLink, "screens-recently-verified"},
        {State::landing(HomeState::allSet()), MainView::Screen::splash, SplashPage::allSet(), Step::common, "screens-all-set"},
        {State::landing(HomeState::memory()), MainView::Screen::landing, std::nullopt, Step::common, nullptr},
        {State::notReady(), MainView::Screen::none, std::nullopt, Step::common, nullptr},
    };
    // The recently-verified welcome greets the profile's first name.
    Profile::current().load()->send(std::make_shared<Profile>("u1", "Ada", "Lovelace", std::nullopt, LocalStack::testEmail,
                                                               "Ada Lovelace", std::nullopt, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(app::description(c.state));
        show(c.state);
        EXPECT_EQ(root().screen(), c.screen);
        if (c.splash) {
            ASSERT_TRUE(splash());
            EXPECT_TRUE(splash()->screen() == *c.splash) << splash()->screen().description();
            const auto authentication = splash()->viewModel()->state.value();
            const auto* signin = authentication.get<AuthenticationViewModel::State::Signin>();
            ASSERT_TRUE(signin);
            EXPECT_EQ(signin->step, c.step);
        } else if (c.screen != MainView::Screen::none) {
            ASSERT_TRUE(root().current());
            EXPECT_FALSE(splash());
        } else {
            EXPECT_FALSE(root().current());
        }
        if (c.gallery) {
            // Let the page's title and button come in first.
            drainMainQueue([&] { return !splash() || (!splash()->infoIsHidden() && splash()->infoOpacity() == 1.0); }, 1500ms);
            snapshot(window(), c.gallery);
        }
        const auto* page = c.state.landingPage();
        if (page && page->is<HomeState::RecentlyVerified>()) {
            // The welcome hands over to the landing page a second later, which then
            // opens Ask or Learn once it has the tutorials; let that happen here
            // rather than in the middle of a later case.
            ASSERT_TRUE(drainMainQueue([&] {
                const auto state = model().state.value();
                return state == State::landing(HomeState::ask_velmora()) || state == State::landing(HomeState::learnVelmora());
            }, 10000ms));
        }
    }
    // An expired link says so on the sign-in page; other errors say nothing.
    show(State::signedOut(VelmoraError::loginLinkFailed()));
    auto message = splash()->viewModel()->errorMessage.value();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->title, "");
    EXPECT_EQ(message->message, "Log in link has expired. Please try again.");
    show(State::signedOut(VelmoraError::invalidData()));
    EXPECT_FALSE(splash()->viewModel()->errorMessage.value());

    // The same state published again keeps the screen the user works in.
    auto* before = splash();
    model().state.send(State::signedOut(VelmoraError::invalidData()));
    drainMainQueue();
    EXPECT_EQ(splash(), before);

    // While the whole window loads, every state waits behind the loading page; idle shows nothing.
    model().loadingState.send(app::MainViewModel::LoadingState::loading());
    drainMainQueue();
    EXPECT_EQ(root().screen(), MainView::Screen::loading);
    ASSERT_TRUE(splash());
    EXPECT_TRUE(splash()->screen() == SplashPage::loading());
    snapshot(window(), "screens-loading");
    model().loadingState.send(app::MainViewModel::LoadingState::idle());
    drainMainQueue();
    EXPECT_EQ(root().screen(), MainView::Screen::none);
    Profile::current().load()->send(nullptr);
}

TEST_F(Screens, OnboardingStepsOfTheRootViewMoveOnThroughThePresenter) {
    RecordedEvents events;
    show(State::welcomeBeforePermission("Ada"));
    clickPageButton(app::SplashScreen::Page::letGetStarted());
    EXPECT_TRUE(showsEventually("signedIn(permissions)"));
    EXPECT_FALSE(app::SettingsManager::shared().isFirstInstallBeforePermissions());
    EXPECT_EQ(events.of(Command::permissions_started).size(), 1u);

    model().shouldPresentAllSet = true;
    show(State::landing(HomeState::allSet()));
    clickPageButton(app::SplashScreen::Page::allSet());
    EXPECT_FALSE(model().shouldPresentAllSet);
    EXPECT_EQ(events.of(Command::onboarding_completed).size(), 1u);
    EXPECT_TRUE(showsEventually("signedIn(landing(ask_velmora(nil)))"));
}

TEST_F(Screens, TheLandingViewOpensAskOrTheChecklistFromTheTutorials) {
    TutorialBackend learn(stack.backend);
    const QByteArray open = TutorialBackend::fixtureCategories();
    QByteArray done = open;
    done.replace("\"completed\": false", "\"completed\": true");
    struct Case {
        const char* name;
        std::optional<QByteArray> categories; // none: the request fails
        const char* page;
        const char* gallery;
    };
    const Case cases[] = {
        {"all done", done, "signedIn(landing(ask_velmora(nil)))", "screens-landing-ask"},
        {"one open", open, "signedIn(landing(learnVelmora))", "screens-landing-learn"},
        {"not loaded", std::nullopt, "signedIn(landing(ask_velmora(nil)))", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.categories) {
            learn.setCategories(*c.categories);
        } else {
            learn.refuseNext(TutorialBackend::Route::fetch, 500, 100); // the checklist page may fetch too
        }
        show(State::signedOut());
        // Before the check the window shows only the empty frame.
        learn.hold(TutorialBackend::Route::fetch, true);
        show(State::landing(HomeState::loading()));
        EXPECT_FALSE(landing()->findChild<QWidget*>("landingContent")->isVisible());
        learn.hold(TutorialBackend::Route::fetch, false);
        EXPECT_TRUE(showsEventually(c.page));
        // The sidebar and the page come up with the chosen page, no timer later.
        drainMainQueue();
        EXPECT_TRUE(landing()->tutorialsChecked());
        EXPECT_TRUE(landing()->findChild<QWidget*>("landingContent")->isVisible());
        EXPECT_TRUE(app::SettingsManager::shared().completedOnboarding());
        if (c.gallery) snapshot(window(), c.gallery);
    }
}

// The suggestion row of an empty thread on the Ask page, beside the thread
// list, at the window's default width, its narrowest and a wide one: every
// card is whole and wide enough to read, nothing scrolls sideways, and each
// line of cards starts where the header starts.
TEST_F(Screens, TheSuggestionCardsFitTheAskPageAtEveryWindowWidth) {
    land(State::landing(HomeState::ask_velmora()));
    ASSERT_TRUE(showsEventually("signedIn(landing(ask_velmora(nil)))"));
    const auto row = [&] { return window().findChild<app::AskVelmoraSuggestionCards*>("suggestionCards"); };
    ASSERT_TRUE(drainMainQueue([&] {
        return row() && row()->isVisible() && row()->cards().size() > 2 && dynamic_cast<app::AskVelmoraCardView*>(row()->cards()[0]);
    }));
    const app::MainWindow::ContentSize sizes;
    struct Case {
        const char* name;
        int width;
        std::size_t lines;
        const char* gallery;
    };
    const Case cases[] = {
        {"default", sizes.width.ideal, 1, "screens-ask-suggestions-default"},
        {"narrowest", sizes.width.minimum, 2, "screens-ask-suggestions-narrow"},
        {"wide", 1900, 1, "screens-ask-suggestions-wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window().resize(c.width, sizes.height.ideal);
        ASSERT_TRUE(drainMainQueue([&] { return window().width() == c.width && row()->width() > 0; }));
        drainMainQueue();
        snapshot(window(), c.gallery);
        const int headerLeft = row()->layout()->itemAt(0)->geometry().left();
        std::set<int> lines;
        int lineLeft = -1;
        for (QWidget* card : row()->cards()) {
            SCOPED_TRACE(card->accessibleName().toStdString());
            EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect());
            EXPECT_GE(card->width(), app::AskVelmoraCardView::minimumWidth);
            // The question is laid out across the card as it is now, and is
            // whole or scrolls.
            if (auto* question = dynamic_cast<app::AskVelmoraCardView*>(card)) {
                auto* overflow = question->overflow();
                EXPECT_GE(question->textView()->width(), overflow->width() - app::style::scrollBarExtent);
                EXPECT_TRUE(overflow->contentOverflow() ||
                            question->textView()->heightForWidth(question->textView()->width()) <= overflow->height());
            }
            const QPoint at = card->mapTo(row(), QPoint(0, 0));
            if (lines.insert(at.y()).second) {
                lineLeft = at.x();
                EXPECT_EQ(at.x(), headerLeft);
            } else {
                EXPECT_GT(at.x(), lineLeft);
            }
        }
        EXPECT_EQ(lines.size(), c.lines);
        for (auto* bar : row()->findChildren<QScrollBar*>()) EXPECT_FALSE(bar->isVisible());
    }
}

TEST_F(Screens, ShortcutsSwitchPagesAndRecordTheirUse) {
    land(State::landing(HomeState::ask_velmora()));
    RecordedEvents events;
    struct Case {
        Qt::Key key;
        const char* page;
        Command command;
    };
    const Case cases[] = {
        {Qt::Key_2, "signedIn(landing(memory))", Command::memory_page_opened},
        {Qt::Key_3, "signedIn(landing(learnVelmora))", Command::learn_velmora_page_opened},
        {Qt::Key_3, "signedIn(landing(learnVelmora))", Command::learn_velmora_page_opened},
        {Qt::Key_4, "signedIn(landing(settings(preferences)))", Command::settings_page_opened},
        {Qt::Key_1, "signedIn(landing(ask_velmora(nil)))", Command::ask_velmora_page_opened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        events.clear();
        QTest::keyClick(&window(), c.key, Qt::ControlModifier);
        EXPECT_TRUE(showsEventually(c.page));
        const auto recorded = events.of(c.command);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].second.at("interaction"), "shortcut");
    }
}

TEST_F(Screens, TheSettingsPageAndTheMainStateFollowEachOther) {
    land(State::landing(HomeState::settings(Page::preferences)));
    auto& home = landing()->homeView();
    QTest::mouseClick(home.page()->findChild<QWidget*>("privacy"), Qt::LeftButton);
    EXPECT_TRUE(showsEventually("signedIn(landing(settings(privacy)))"));
    snapshot(window(), "screens-settings-privacy");
    maestro().presenter().show(State::landing(HomeState::settings(Page::account)));
    EXPECT_TRUE(drainMainQueue([&] { return home.settingsViewModel()->currentPage.value() == Page::account; }));
    EXPECT_TRUE(static_cast<app::SettingsView*>(home.page())->sidebar()->button(Page::account)->highlighted());

    // A meeting page is shown anew for every request of the same meeting.
    maestro().presenter().show(State::landing(HomeState::meeting("m1")));
    drainMainQueue();
    QWidget* first = home.page();
    EXPECT_EQ(first->objectName(), "meetingView");
    maestro().presenter().show(State::landing(HomeState::meeting("m1")));
    drainMainQueue();
    EXPECT_NE(home.page(), first);
}

TEST_F(Screens, TheSidebarMarksThePageOnShowAndOpensPagesWhenClicked) {
    land(State::landing(HomeState::memory()));
    auto& sidebar = landing()->sidebar();
    struct Case {
        State state;
        const char* selected;
    };
    const Case cases[] = {
        {State::landing(HomeState::ask_velmora(std::make_shared<app::AskVelmoraThreadDraft>())), "askButton"},
        {State::landing(HomeState::meeting("m1")), "memoryButton"},
        {State::landing(HomeState::learnVelmora()), "learnButton"},
        {State::landing(HomeState::settings(Page::calendars)), "settingsButton"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        maestro().presenter().show(c.state);
        drainMainQueue();
        for (auto* b : sidebar.buttons()) EXPECT_EQ(b->isSelected(), b->objectName() == c.selected) << b->objectName().toStdString();
    }
    snapshot(window(), "screens-sidebar-settings-selected");

    // Settings always opens on its first page.
    RecordedEvents events;
    QTest::mouseClick(sidebar.button("settingsButton"), Qt::LeftButton);
    EXPECT_TRUE(showsEventually("signedIn(landing(settings(preferences)))"));
    QTest::mouseClick(sidebar.button("memoryButton"), Qt::LeftButton);
    EXPECT_TRUE(showsEventually("signedIn(landing(memory))"));
    ASSERT_EQ(events.of(Command::memory_page_opened).size(), 1u);
    EXPECT_EQ(events.of(Command::memory_page_opened)[0].second.at("interaction"), "click");
}

TEST_F(Screens, HoveringASidebarButtonSlidesOutItsNameAndShortcut) {
    land(State::landing(HomeState::memory()));
    auto* learn = landing()->sidebar().button("learnButton");
    auto* panel = learn->labelPanel();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(learn->pageTitle(), "Learn Velmora");
    EXPECT_EQ(learn->shortcutHint(), "Ctrl+3"); // the modifier of this desktop, as the landing view's shortcut
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), learn->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(learn, &enter);
    EXPECT_TRUE(learn->hovered());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_GT(panel->width(), int(learn->openWidth()));
    snapshot(window(), "screens-sidebar-hover-learn");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(learn, &leave);
    EXPECT_FALSE(learn->hovered());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Screens, DeletingTheMeetingOnShowTakesItOutOfBothMemoryLists) {
    land(State::landing(HomeState::memory()));
    auto& home = landing()->homeView();
    const auto items = [](std::initializer_list<const char*> names) {
        app::MemoryViewModel::Results out;
        for (const char* name : names) {
            app::MemoryItem::Fields f;
            f.id = name;
            out.push_back(std::make_shared<app::MemoryItem>(std::move(f)));
        }
        return out;
    };
    // The first searches have answered, so nothing replaces the lists below.
    ASSERT_TRUE(drainMainQueue([&] {
        return home.allMemory().resultsLoadingState.value().finishedLoading() && home.meetingsMemory().resultsLoadingState.value().finishedLoading();
    }));
    home.allMemory().results.send(items({"a", "local-weekly", "b"}));
    home.meetingsMemory().results.send(items({"local-weekly", "c"}));
    maestro().presenter().show(State::landing(HomeState::meeting("local-weekly")));
    drainMainQueue();
    auto* page = dynamic_cast<app::MeetingView*>(home.page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(drainMainQueue([&] { return page->toolbar() != nullptr; }));
    QTest::mouseClick(page->toolbar()->trashButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(page->deleteSheet());
    QTest::mouseClick(page->deleteSheet()->findChild<QWidget*>("confirmDelete"), Qt::LeftButton);
    const auto ids = [](const app::MemoryViewModel::Results& results) {
        std::vector<std::string> out;
        for (const auto& i : results) out.push_back(i->id);
        return out;
    };
    ASSERT_TRUE(drainMainQueue([&] { return ids(home.meetingsMemory().results.value()) == std::vector<std::string>{"c"}; }));
    EXPECT_EQ(ids(home.allMemory().results.value()), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(showsEventually("signedIn(landing(memory))"));
    EXPECT_EQ(stack.meetings.deletedIds(), std::vector<std::string>{"local-weekly"});
}

TEST_F(Screens, AMemoryLinkSearchesAgainEvenWhileMemoryShows) {
    signIn();
    land(State::landing(HomeState::memory()));
    auto& home = landing()->homeView();
    const auto searched = [&] {
        return home.allMemory().resultsLoadingState.value().finishedLoading() && home.meetingsMemory().resultsLoadingState.value().finishedLoading();
    };
    ASSERT_TRUE(drainMainQueue(searched));
    // A list older than the last recording; a search empties it at once and fills it again.
    const auto makeStale = [&] {
        app::MemoryItem::Fields f;
        f.id = "stale";
        home.meetingsMemory().results.send({std::make_shared<app::MemoryItem>(std::move(f))});
    };
    const auto stillStale = [&] {
        const auto results = home.meetingsMemory().results.value();
        return results.size() == 1 && results[0]->id == "stale";
    };
    const auto link = [] { app::DeepLinker::shared().handle("velmora://memory"); };
    const struct {
        const char* what;
        std::function<void()> before;
        std::function<void()> open;
        bool searches;
    } cases[] = {
        {"Memory asked for again while it shows", {}, [&] { maestro().presenter().show(State::landing(HomeState::memory())); }, false},
        {"a link while Memory shows", {}, link, true},
        {"a second link", {}, link, true},
        {"a link from a meeting page", [&] { show(State::landing(HomeState::meeting("local-weekly"))); }, link, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        makeStale();
        c.open();
        drainMainQueue();
        EXPECT_EQ(shown(), "signedIn(landing(memory))");
        EXPECT_EQ(!stillStale(), c.searches);
        ASSERT_TRUE(drainMainQueue(searched));
    }
}

// A saved recording's notice opens Memory on its meetings, wherever the window
// was and whichever Memory page was picked last; Memory asked for otherwise
// keeps the page picked.
TEST_F(Screens, AMemoryLinkOpensTheMeetingsPage) {
    using Page = app::MemoryNavigationViewModel::Page;
    signIn();
    land(State::landing(HomeState::memory()));
    auto& home = landing()->homeView();
    const auto view = [&] { return dynamic_cast<app::MemoryView*>(home.page()); };
    // The page model whose results are on screen.
    const auto pageOnScreen = [&]() -> const app::MemoryViewModel* {
        auto* v = view();
        return v && v->homeView() ? v->homeView()->memoryViewModel().get() : nullptr;
    };
    const auto pickAll = [&] {
        ASSERT_TRUE(view());
        auto* all = view()->navigationView()->button(Page::all);
        ASSERT_TRUE(all && all->isVisible());
        QTest::mouseClick(all, Qt::LeftButton);
        drainMainQueue();
        ASSERT_EQ(pageOnScreen(), &home.allMemory());
    };
    ASSERT_EQ(pageOnScreen(), &home.allMemory());
    const auto link = [] { app::DeepLinker::shared().handle("velmora://memory"); };
    const struct {
        const char* what;
        std::function<void()> before;
        const char* gallery;
    } cases[] = {
        {"from All memory", {}, "screens-memory-link-meetings"},
        {"from a meeting page", [&] { show(State::landing(HomeState::meeting("local-weekly"))); }, nullptr},
        {"from the Ask page", [&] { show(State::landing(HomeState::ask_velmora())); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (view()) pickAll();
        if (c.before) c.before();
        link();
        drainMainQueue();
        EXPECT_EQ(shown(), "signedIn(landing(memory))");
        EXPECT_EQ(home.memoryNavigation().currentPage().value(), Page::meetings);
        EXPECT_EQ(pageOnScreen(), &home.meetingsMemory());
        if (c.gallery) {
            ASSERT_TRUE(drainMainQueue([&] { return home.meetingsMemory().resultsLoadingState.value().finishedLoading(); }));
            drainMainQueue();
            snapshot(window(), c.gallery);
        }
    }
    // Picked by hand, All stays when Memory is asked for without a link.
    pickAll();
    show(State::landing(HomeState::memory()));
    EXPECT_EQ(pageOnScreen(), &home.allMemory());
}

TEST_F(Screens, ASignOutDuringASlowDeletionLeavesTheDeletionNothingToTouch) {
    maestro().observeState();
    ASSERT_TRUE(showsEventually("signedOut(nil)"));
    signIn();
    ASSERT_TRUE(showsEventually("signedIn(landing(ask_velmora(nil)))"));
    // The backend answers the deletion well after the sign-out has taken the window's pages away.
    const QString path = "/v1/transcription/transcripts/local-weekly";
    stack.backend.on("DELETE", path, FakeBackend::Reply::json(200, "{}").after(1500));
    show(State::landing(HomeState::meeting("local-weekly")));
    ASSERT_TRUE(landing());
    QPointer<app::HomeView> home(&landing()->homeView());
    auto* page = dynamic_cast<app::MeetingView*>(home->page());
    ASSERT_TRUE(page);
    ASSERT_TRUE(drainMainQueue([&] { return page->toolbar() != nullptr; }));
    QTest::mouseClick(page->toolbar()->trashButton()->button(), Qt::LeftButton);
    ASSERT_TRUE(page->deleteSheet());
    const auto deletion = page->deleteSheet()->viewModel();
    QTest::mouseClick(page->deleteSheet()->findChild<QWidget*>("confirmDelete"), Qt::LeftButton);
    ASSERT_TRUE(drainMainQueue([&] { return !stack.backend.requests(path).empty(); }));

    signOut();
    ASSERT_TRUE(showsEventually("signedOut(nil)"));
    ASSERT_TRUE(drainMainQueue([&] { return home.isNull(); }));
    // The answer arrives for a view and a page that are gone: nothing runs on them, and the
    // signed-out window stays signed out.
    ASSERT_TRUE(drainMainQueue([&] { return deletion->deletion.value().is<app::MeetingDeleteModal::ViewModel::Deletion::Success>(); }));
    drainMainQueue();
    EXPECT_EQ(shown(), "signedOut(nil)");
}

TEST_F(Screens, ASidebarHoverPushesAndPopsThePointingHandAMomentLater) {
    land(State::landing(HomeState::memory()));
    auto* ask = landing()->sidebar().button("askButton");
    const auto cursor = [] { return QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor; };
    // A quick pass: in and out at once, then the push and the pop each come 0.8 s after their event.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), ask->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(ask, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ask, &leave);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    drainMainQueue([] { return false; }, 1500ms);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Staying over the button keeps the hand.
    QApplication::sendEvent(ask, &enter);
    EXPECT_TRUE(drainMainQueue([&] { return cursor() == Qt::PointingHandCursor; }, 2s));
    QApplication::sendEvent(ask, &leave);
    EXPECT_TRUE(drainMainQueue([&] { return QGuiApplication::overrideCursor() == nullptr; }, 2s));
}

} // namespace
