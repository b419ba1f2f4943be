#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"

#include <QString>
#include <QTextBoundaryFinder>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/domain/LocalizedStrings.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora {

namespace {

// Characters as the user sees them.
qsizetype visibleLength(const std::string& text) {
    const QString s = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1) ++n;
    return n;
}

std::optional<std::string> optionalLastName(const std::string& lastName) {
    if (QString::fromStdString(lastName).trimmed().isEmpty()) return std::nullopt;
    return lastName;
}

bool anyOf(const std::string& text, bool (*test)(unsigned char)) {
    return std::any_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)); });
}

} // namespace

// ---- State -----------------------------------------------------------------

bool AuthenticationViewModel::State::isSignin() const {
    if (is<Signin>()) return true;
    if (const auto* v = get<VerifyEmail>()) return v->signin;
    if (const auto* l = get<LoginLinkSent>()) return l->signin;
    return false;
}

bool AuthenticationViewModel::State::isSignup() const {
    if (is<Signup>()) return true;
    if (const auto* v = get<VerifyEmail>()) return !v->signin;
    if (const auto* l = get<LoginLinkSent>()) return !l->signin;
    return false;
}

bool AuthenticationViewModel::State::isLoginLinkSignin() const {
    const auto* s = get<Signin>();
    return s && s->step == Step::loginLink;
}

bool AuthenticationViewModel::State::isLoginLinkSignup() const {
    const auto* s = get<Signup>();
    return s && s->step == Step::loginLink;
}

bool AuthenticationViewModel::State::isVerifyName() const { return is<VerifyName>(); }

std::string AuthenticationViewModel::State::caseName() const {
    static constexpr const char* names[] = {"signin",         "signup",         "forgotPasswordSuccess", "verifyEmail",
                                            "loginLinkSent",  "landing",        "forgotPassword",        "loginLinkError",
                                            "emailVerificationError", "verifyName"};
    std::string out = names[value.index()];
    const auto step = [](Step s) { return s == Step::password ? "password" : s == Step::loginLink ? "loginLink" : "common"; };
    if (const auto* s = get<Signin>()) out += std::string("(") + step(s->step) + ")";
    if (const auto* s = get<Signup>()) out += std::string("(") + step(s->step) + ")";
    return out;
}

bool AuthenticationViewModel::State::operator==(const State& other) const {
    if (value.index() != other.value.index()) return false;
    if (const auto* a = get<Signin>()) return a->step == other.get<Signin>()->step;
    if (const auto* a = get<Signup>()) return a->step == other.get<Signup>()->step;
    if (const auto* a = get<ForgotPasswordSuccess>()) return a->email == other.get<ForgotPasswordSuccess>()->email;
    if (const auto* a = get<VerifyEmail>()) {
        const auto* b = other.get<VerifyEmail>();
        return a->email == b->email && a->userId == b->userId;
    }
    if (const auto* a = get<LoginLinkSent>()) return a->email == other.get<LoginLinkSent>()->email;
    return true;
}

// ---- password rules --------------------------------------------------------------

const std::array<AuthenticationViewModel::PasswordConditions, 5>& AuthenticationViewModel::allCases() {
    static const std::array<PasswordConditions, 5> cases{PasswordConditions::eight_chars, PasswordConditions::lowercase_char,
                                                         PasswordConditions::uppercase_char, PasswordConditions::number,
                                                         PasswordConditions::symbol};
    return cases;
}

bool AuthenticationViewModel::passed(PasswordConditions condition, const std::string& password) {
    switch (condition) {
    case PasswordConditions::eight_chars: return visibleLength(password) >= 8;
    case PasswordConditions::lowercase_char: return anyOf(password, [](unsigned char c) { return c >= 'a' && c <= 'z'; });
    case PasswordConditions::uppercase_char: return anyOf(password, [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
    case PasswordConditions::number: return anyOf(password, [](unsigned char c) { return c >= '0' && c <= '9'; });
    case PasswordConditions::symbol:
        // Anything outside the basic Latin letters and digits, non-ASCII included.
        return anyOf(password, [](unsigned char c) {
            return c >= 0x80 || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        });
    }
    return false;
}

bool AuthenticationViewModel::isValidPassword() const {
    const std::string text = password.value();
    for (auto condition : allCases()) {
        if (!passed(condition, text)) return false;
    }
    return true;
}

// ---- the model ------------------------------------------------------------------

std::shared_ptr<AuthenticationViewModel> AuthenticationViewModel::make(State initial) {
    return std::shared_ptr<AuthenticationViewModel>(new AuthenticationViewModel(std::move(initial)));
}

bool AuthenticationViewModel::validate(const State& current) {
    const auto fail = [this](std::string title, std::string message) {
        errorMessage.send(ErrorMessage(std::move(title), std::move(message)));
        return false;
    };
    if (!current.isSignin()) {
        if (visibleLength(firstName.value()) < 2) return fail("Invalid First Name", "First name needs to be 2 or more characters");
        if (visibleLength(lastName.value()) < 1) return fail("Invalid Last Name", "Last name needs to be 1 or more characters");
    }
    if (!current.isVerifyName() && !isValidEmail(email.value())) {
        return fail(LocalizedStrings::invalid_email(), LocalizedStrings::invalid_email_message());
    }
    if (!current.isSignin() && !current.isLoginLinkSignup() && !current.isVerifyName() && !isValidPassword()) {
        return fail(LocalizedStrings::invalid_password(), LocalizedStrings::invalid_password_message());
    }
    return true;
}

void AuthenticationViewModel::continueAuthenticating() {
    const LoadingState now = loadingState.value();
    if (now.is<LoadingState::Loading>() || now.is<LoadingState::BackgroundLoading>()) return; // one request at a time
    const State current = state.value();
    if (!validate(current)) return;

    std::weak_ptr<AuthenticationViewModel> weak = weak_from_this();
    auto& repo = AuthRepository::shared();
    const std::string mail = email.value();
    const std::string first = firstName.value();
    const std::string last = lastName.value();

    // The future-based requests: value, then completion, on the main queue.
    const auto deliver = [weak](Future<UserSession, AccountError> future, bool signin, double delay) {
        future.onComplete(DispatchQueue::main(), [weak, signin, delay](const std::expected<UserSession, AccountError>& r) {
            DispatchQueue::main().asyncAfter(delay, [weak, signin, r] {
                auto self = weak.lock();
                if (!self) return;
                if (!r) return self->onFailure(r.error());
                self->onSession(*r, signin);
                self->onFinished();
            });
        });
    };
    const auto linkSent = [weak, mail](Future<void, AccountError> future, bool signin) {
        future.onComplete(DispatchQueue::main(), [weak, mail, signin](const std::expected<void, AccountError>& r) {
            auto self = weak.lock();
            if (!self) return;
            if (!r) return self->onFailure(r.error());
            self->loadingState.send(LoadingState::success());
            self->setState(State{State::LoginLinkSent{mail, signin}});
        });
    };

    if (const auto* s = current.get<State::Signin>(); s && s->step == State::Step::password) {
        loadingState.send(LoadingState::loading());
        deliver(repo.signin(mail, password.value()), true, handlerDelay_);
    } else if (const auto* s = current.get<State::Signup>(); s && s->step == State::Step::password) {
        loadingState.send(LoadingState::loading());
        deliver(repo.signup(first, optionalLastName(last), mail, password.value()), false, handlerDelay_);
    } else if (current.isVerifyName()) {
        loadingState.send(LoadingState::loading());
        deliver(repo.continueSignup(first, optionalLastName(last)), false, 0);
    } else if (current.isLoginLinkSignin()) {
        loadingState.send(LoadingState::backgroundLoading());
        linkSent(repo.signinWithLoginLink(mail), true);
    } else if (current.isLoginLinkSignup()) {
        loadingState.send(LoadingState::loading());
        linkSent(repo.signupWithLoginLink(first, last, mail), false);
    }
    // Other states ask for no request: nothing starts, so no spinner either.
}

void AuthenticationViewModel::onSession(const UserSession& session, bool signin) {
    if (session.session.verified == true || !session.profile || !session.profile->primaryEmail) return;
    setState(State{State::VerifyEmail{*session.profile->primaryEmail, session.session.sub, signin}});
}

void AuthenticationViewModel::onFinished() {
    loadingState.send(LoadingState::success());
    if (state.value().is<State::Signup>()) setState(State{State::VerifyEmail{email.value(), "", false}});
}

void AuthenticationViewModel::onFailure(const AccountError& error) {
    const bool signin = state.value().isSignin();
    const auto* cloudError = error.get<cloud::CloudError>();
    if (cloudError && cloudError->is<cloud::CloudError::EmailAlreadyUsed>()) {
        errorMessage.send(ErrorMessage("", LocalizedStrings::email_already_used()));
    } else {
        errorMessage.send(ErrorMessage(signin ? LocalizedStrings::failed_signin() : LocalizedStrings::failed_signup(),
                                       signin ? LocalizedStrings::failed_signin_message()
                                              : LocalizedStrings::failed_signup_message()));
    }
    loadingState.send(LoadingState::error(error));
}

void AuthenticationViewModel::setState(const State& next) {
    const State current = state.value();
    if (next == current) return;
    VelmoraKit::Util::assertMainThread(__FILE__, "setState(_:)", __LINE__);
    if (!current.is<State::LoginLinkError>() && !current.is<State::EmailVerificationError>()) history_.push_back(current);
    state.send(next);
    password.send(std::string());
    errorMessage.send(std::nullopt);
}

void AuthenticationViewModel::back() {
    Telemetry::record(Telemetry::Command::ssob_back_button_clicked, {{Telemetry::MDKeys::source, JSON(state.value().caseName())}});
    if (history_.empty()) {
        state.send(State{State::Landing{}});
        return;
    }
    State previous = history_.back();
    history_.pop_back();
    state.send(previous);
}

Future<void, AccountError> AuthenticationViewModel::resendLoginLink() {
    const State current = state.value();
    if (const auto* sent = current.get<State::LoginLinkSent>()) return AuthRepository::shared().resendLoginLink(sent->email);
    return Future<void, AccountError>::completed(std::unexpected(AccountError(VelmoraError::invalidData())));
}

Future<void, AccountError> AuthenticationViewModel::resendVerificationEmail() {
    const State current = state.value();
    if (const auto* verify = current.get<State::VerifyEmail>()) {
        return AuthRepository::shared().resendVerificationEmail(verify->userId);
    }
    return Future<void, AccountError>::completed(std::unexpected(AccountError(VelmoraError::invalidData())));
}

} // namespace velmora
