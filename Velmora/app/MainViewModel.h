#pragma once
// What the main window shows: first install, signed out, not ready, or signed
// in with its onboarding step or landing page; a loading state that covers
// the whole window; and a one-shot request for the all-set screen. Main
// thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Velmora/app/SettingsViewModel.h"
#include "VelmoraKit/accounts/AuthState.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora::app {

class AskVelmoraThreadDraft;

class MainViewModel {
public:
    // A page of the signed-in landing area.
    struct HomeState {
        struct Settings {
            SettingsViewModel::Page page;
        };
        struct AskVelmora {
            std::shared_ptr<AskVelmoraThreadDraft> draft; // null: no draft
        };
        struct Meeting {
            std::string id;
        };
        struct RecentlyVerified {
            AuthState::VerificationState verification;
        };
        struct Loading {};
        struct Memory {
            // Not 0: asked for by a link (a saved recording's notice), whose
            // own number this is; the pages search again once for it, even
            // when Memory is already showing.
            std::uint64_t search = 0;
        };
        struct LearnVelmora {};
        struct AllSet {};
        using Case = std::variant<Settings, AskVelmora, Meeting, RecentlyVerified, Loading, Memory, LearnVelmora, AllSet>;
        Case value;

        static HomeState settings(SettingsViewModel::Page page) { return {Settings{page}}; }
        static HomeState ask_velmora(std::shared_ptr<AskVelmoraThreadDraft> draft = nullptr) { return {AskVelmora{std::move(draft)}}; }
        static HomeState meeting(std::string id) { return {Meeting{std::move(id)}}; }
        static HomeState recentlyVerified(AuthState::VerificationState v) { return {RecentlyVerified{v}}; }
        static HomeState loading() { return {Loading{}}; }
        static HomeState memory(bool searchAgain = false);
        static HomeState learnVelmora() { return {LearnVelmora{}}; }
        static HomeState allSet() { return {AllSet{}}; }

        template <class C> bool is() const { return std::holds_alternative<C>(value); }
        template <class C> const C* get() const { return std::get_if<C>(&value); }
    };

    struct SignedInState {
        struct Landing {
            HomeState page;
        };
        struct WelcomeBeforePermission {
            std::string userName;
        };
        struct Permissions {};
        using Case = std::variant<Landing, WelcomeBeforePermission, Permissions>;
        Case value;

        template <class C> bool is() const { return std::holds_alternative<C>(value); }
        template <class C> const C* get() const { return std::get_if<C>(&value); }
    };

    struct State {
        struct SignedIn {
            SignedInState state;
        };
        struct SignedOut {
            std::optional<VelmoraError> error;
        };
        struct NotReady {};
        struct FirstInstall {};
        using Case = std::variant<SignedIn, SignedOut, NotReady, FirstInstall>;
        Case value;

        static State signedIn(SignedInState s) { return {SignedIn{std::move(s)}}; }
        static State landing(HomeState page) { return signedIn({SignedInState::Landing{std::move(page)}}); }
        static State welcomeBeforePermission(std::string userName) {
            return signedIn({SignedInState::WelcomeBeforePermission{std::move(userName)}});
        }
        static State permissions() { return signedIn({SignedInState::Permissions{}}); }
        static State signedOut(std::optional<VelmoraError> error = std::nullopt) { return {SignedOut{std::move(error)}}; }
        static State notReady() { return {NotReady{}}; }
        static State firstInstall() { return {FirstInstall{}}; }

        template <class C> bool is() const { return std::holds_alternative<C>(value); }
        template <class C> const C* get() const { return std::get_if<C>(&value); }
        // The landing page, when this is a signed-in landing state.
        const HomeState* landingPage() const;

        // Not a plain value equality: a meeting page, a recently-verified
        // welcome, a memory page that searches again and the welcome before
        // permissions never equal anything, not even themselves, so asking
        // for them again always applies them; the Ask panel equals itself
        // whatever the drafts.
        bool operator==(const State& other) const;
    };

    using LoadingState = GenericLoadingState<void, VelmoraError>;

    // While loading, the window shows the splash screen's loading page.
    CurrentValueSubject<State> state{State::notReady()};
    CurrentValueSubject<LoadingState> loadingState{LoadingState::loading()};
    // Set by the permission walkthrough at its end; cleared by the all-set screen.
    bool shouldPresentAllSet = false;

    // Ignores a state equal to the current one; otherwise the loading state
    // becomes success and the state is assigned.
    void setState(const State& newState);
    // A view's direct assignment: no comparison, the loading state stays.
    void assignState(const State& newState);

    // One usage event for opening a page of the sidebar; nothing for other states.
    static void recordPageOpened(const State& page, bool clicked);

private:
    void followUp(const State& newState);
};

// "signedIn(landing(settings(preferences)))", for the log.
std::string description(const MainViewModel::State& state);
std::string description(const MainViewModel::HomeState& page);

} // namespace velmora::app
