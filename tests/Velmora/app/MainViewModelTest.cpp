#include <gtest/gtest.h>

#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/app/MainViewModel.h"
#include "support/RecordedEvents.h"

using namespace velmora;
using namespace velmora::app;
using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
using Page = SettingsViewModel::Page;
using Verification = AuthState::VerificationState;

namespace {

TEST(MainViewModelState, EqualityFollowsItsOwnRulesNotPlainValues) {
    auto draft = std::make_shared<AskVelmoraThreadDraft>(AskVelmoraThreadDraft{"Why?", {}});
    struct Case {
        const char* name;
        State left, right;
        bool equal;
    };
    const Case cases[] = {
        {"signed out, no errors", State::signedOut(), State::signedOut(), true},
        {"signed out, same error", State::signedOut(VelmoraError::loginLinkFailed()), State::signedOut(VelmoraError::loginLinkFailed()), true},
        {"signed out, error and none", State::signedOut(VelmoraError::loginLinkFailed()), State::signedOut(), false},
        {"signed out, other errors", State::signedOut(VelmoraError::loginLinkFailed()), State::signedOut(VelmoraError::invalidData()), false},
        {"not ready", State::notReady(), State::notReady(), true},
        {"first install", State::firstInstall(), State::firstInstall(), true},
        {"permissions", State::permissions(), State::permissions(), true},
        {"welcome, same name", State::welcomeBeforePermission("Ada"), State::welcomeBeforePermission("Ada"), false},
        {"settings, same page", State::landing(HomeState::settings(Page::privacy)), State::landing(HomeState::settings(Page::privacy)), true},
        {"settings, other page", State::landing(HomeState::settings(Page::privacy)), State::landing(HomeState::settings(Page::account)), false},
        {"ask, drafts differ", State::landing(HomeState::ask_velmora(draft)), State::landing(HomeState::ask_velmora()), true},
        {"meeting, same id", State::landing(HomeState::meeting("m1")), State::landing(HomeState::meeting("m1")), false},
        {"recently verified, same way", State::landing(HomeState::recentlyVerified(Verification::loginLink)),
         State::landing(HomeState::recentlyVerified(Verification::loginLink)), false},
        {"loading", State::landing(HomeState::loading()), State::landing(HomeState::loading()), true},
        {"memory and learn", State::landing(HomeState::memory()), State::landing(HomeState::learnVelmora()), false},
        {"all set", State::landing(HomeState::allSet()), State::landing(HomeState::allSet()), true},
        {"landing and permissions", State::landing(HomeState::memory()), State::permissions(), false},
        {"signed out and not ready", State::signedOut(), State::notReady(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
    }
}

TEST(MainViewModel, SetStateIgnoresAnEqualStateAndOtherwiseEndsLoading) {
    MainViewModel model;
    std::vector<std::string> seen;
    auto sub = model.state.sink([&](const State& s) { seen.push_back(description(s)); });
    seen.clear();

    // Equal to the current state: neither field moves, not even the loading state.
    model.setState(State::notReady());
    EXPECT_TRUE(model.loadingState.value().is<MainViewModel::LoadingState::Loading>());
    EXPECT_TRUE(seen.empty());

    model.setState(State::landing(HomeState::meeting("m1")));
    model.setState(State::landing(HomeState::meeting("m1")));
    model.setState(State::welcomeBeforePermission("Ada"));
    model.setState(State::welcomeBeforePermission("Ada"));
    model.setState(State::landing(HomeState::ask_velmora()));
    model.setState(State::landing(HomeState::ask_velmora(std::make_shared<AskVelmoraThreadDraft>())));
    EXPECT_EQ(seen, (std::vector<std::string>{"signedIn(landing(meeting(m1)))", "signedIn(landing(meeting(m1)))",
                                              "signedIn(welcomeBeforePermission(Ada))", "signedIn(welcomeBeforePermission(Ada))",
                                              "signedIn(landing(ask_velmora(nil)))"}));
    EXPECT_TRUE(model.loadingState.value().is<MainViewModel::LoadingState::Success>());

    // A view's direct assignment neither compares nor touches the loading state.
    model.loadingState.send(MainViewModel::LoadingState::loading());
    model.assignState(State::landing(HomeState::ask_velmora()));
    EXPECT_EQ(seen.back(), "signedIn(landing(ask_velmora(nil)))");
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_TRUE(model.loadingState.value().is<MainViewModel::LoadingState::Loading>());
}

TEST(MainViewModel, RecordsPageOpeningsOfTheSidebarPagesOnly) {
    using telemetry::Command;
    struct Case {
        State page;
        bool clicked;
        std::optional<Command> command;
        const char* interaction;
    };
    const Case cases[] = {
        {State::landing(HomeState::settings(Page::calendars)), true, Command::settings_page_opened, "click"},
        {State::landing(HomeState::ask_velmora()), false, Command::ask_velmora_page_opened, "shortcut"},
        {State::landing(HomeState::memory()), true, Command::memory_page_opened, "click"},
        {State::landing(HomeState::learnVelmora()), false, Command::learn_velmora_page_opened, "shortcut"},
        {State::landing(HomeState::meeting("m1")), true, std::nullopt, ""},
        {State::permissions(), true, std::nullopt, ""},
        {State::signedOut(), false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(description(c.page));
        test::RecordedEvents events;
        MainViewModel::recordPageOpened(c.page, c.clicked);
        const auto all = events.all();
        if (!c.command) {
            EXPECT_TRUE(all.empty());
            continue;
        }
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].first, *c.command);
        EXPECT_EQ(all[0].second, (std::map<std::string, std::string>{{"interaction", c.interaction}}));
    }
}

} // namespace
