#include "Velmora/app/MainViewModel.h"

#include <atomic>

#include "Velmora/app/Navigator.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace {

using HomeState = MainViewModel::HomeState;
using SignedInState = MainViewModel::SignedInState;
using State = MainViewModel::State;

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};

bool equalPages(const HomeState& a, const HomeState& b) {
    if (a.value.index() != b.value.index()) return false;
    if (auto s = a.get<HomeState::Settings>()) return s->page == b.get<HomeState::Settings>()->page;
    // A meeting page, the recently-verified welcome and memory asked to search again are always shown again.
    if (a.is<HomeState::Meeting>() || a.is<HomeState::RecentlyVerified>()) return false;
    if (auto m = a.get<HomeState::Memory>()) return m->search == 0 && b.get<HomeState::Memory>()->search == 0;
    return true;
}

bool equalSignedIn(const SignedInState& a, const SignedInState& b) {
    if (a.value.index() != b.value.index()) return false;
    if (a.is<SignedInState::WelcomeBeforePermission>()) return false;
    if (auto l = a.get<SignedInState::Landing>()) return equalPages(l->page, b.get<SignedInState::Landing>()->page);
    return true;
}

std::string verificationText(AuthState::VerificationState v) {
    return v == AuthState::VerificationState::emailVerification ? "emailVerification" : "loginLink";
}

} // namespace

HomeState HomeState::memory(bool searchAgain) {
    static std::atomic<std::uint64_t> searches{0};
    return {Memory{searchAgain ? ++searches : 0}};
}

const HomeState* State::landingPage() const {
    auto s = get<SignedIn>();
    if (!s) return nullptr;
    auto l = s->state.get<SignedInState::Landing>();
    return l ? &l->page : nullptr;
}

bool State::operator==(const State& other) const {
    if (value.index() != other.value.index()) return false;
    if (auto s = get<SignedIn>()) return equalSignedIn(s->state, other.get<SignedIn>()->state);
    if (auto o = get<SignedOut>()) return o->error == other.get<SignedOut>()->error;
    return true;
}

std::string description(const HomeState& page) {
    return std::visit(Overloaded{
                          [](const HomeState::Settings& s) { return "settings(" + std::string(rawValue(s.page)) + ")"; },
                          [](const HomeState::AskVelmora& a) { return std::string(a.draft ? "ask_velmora(draft)" : "ask_velmora(nil)"); },
                          [](const HomeState::Meeting& m) { return "meeting(" + m.id + ")"; },
                          [](const HomeState::RecentlyVerified& r) { return "recentlyVerified(" + verificationText(r.verification) + ")"; },
                          [](const HomeState::Loading&) { return std::string("loading"); },
                          [](const HomeState::Memory&) { return std::string("memory"); },
                          [](const HomeState::LearnVelmora&) { return std::string("learnVelmora"); },
                          [](const HomeState::AllSet&) { return std::string("allSet"); },
                      },
                      page.value);
}

std::string description(const State& state) {
    return std::visit(Overloaded{
                          [](const State::SignedIn& s) {
                              return "signedIn(" +
                                     std::visit(Overloaded{
                                                    [](const SignedInState::Landing& l) { return "landing(" + description(l.page) + ")"; },
                                                    [](const SignedInState::WelcomeBeforePermission& w) {
                                                        return "welcomeBeforePermission(" + w.userName + ")";
                                                    },
                                                    [](const SignedInState::Permissions&) { return std::string("permissions"); },
                                                },
                                                s.state.value) +
                                     ")";
                          },
                          [](const State::SignedOut& o) {
                              return "signedOut(" + (o.error ? o.error->description().empty() ? std::string("error") : o.error->description()
                                                             : std::string("nil")) +
                                     ")";
                          },
                          [](const State::NotReady&) { return std::string("notReady"); },
                          [](const State::FirstInstall&) { return std::string("firstInstall"); },
                      },
                      state.value);
}

void MainViewModel::setState(const State& newState) {
    if (newState == state.value()) return;
    loadingState.send(LoadingState::success());
    state.send(newState);
    followUp(newState);
}

void MainViewModel::assignState(const State& newState) {
    state.send(newState);
    followUp(newState);
}

void MainViewModel::followUp(const State& newState) {
    Log::info([&] { return "state set to " + description(newState); });
    const auto* page = newState.landingPage();
    if (page && page->is<HomeState::RecentlyVerified>()) {
        // The welcome stays one second; the landing page follows even when another page came in between.
        DispatchQueue::main().asyncAfter(1.0, [] {
            if (auto* navigator = Navigator::shared()) navigator->show(State::landing(HomeState::loading()));
        });
    }
}

void MainViewModel::recordPageOpened(const State& page, bool clicked) {
    const auto* home = page.landingPage();
    if (!home) return;
    std::optional<telemetry::Command> command;
    if (home->is<HomeState::Settings>()) command = telemetry::Command::settings_page_opened;
    if (home->is<HomeState::AskVelmora>()) command = telemetry::Command::ask_velmora_page_opened;
    if (home->is<HomeState::Memory>()) command = telemetry::Command::memory_page_opened;
    if (home->is<HomeState::LearnVelmora>()) command = telemetry::Command::learn_velmora_page_opened;
    if (!command) return;
    Telemetry::recordV2(*command, {{telemetry::MDKeys::interaction, clicked ? telemetry::MDValues::click : telemetry::MDValues::shortcut}});
}

} // namespace velmora::app
