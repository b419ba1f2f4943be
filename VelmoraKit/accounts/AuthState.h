#pragma once
// Whether a user is signed in, and as whom.
#include <optional>
#include <variant>

#include "VelmoraKit/accounts/Session.h"

namespace velmora {

struct AuthState {
    // How the user has just proven the address, when they have.
    enum class VerificationState { emailVerification, loginLink };

    struct SignedIn {
        UserProfile profile;
        std::optional<VerificationState> recentlyVerified;
        // The same user: repeated states of one user are not news to subscribers.
        bool operator==(const SignedIn& other) const { return profile.id == other.profile.id; }
    };
    struct NotSignedIn {
        bool operator==(const NotSignedIn&) const = default;
    };

    std::variant<NotSignedIn, SignedIn> value;

    static AuthState signedIn(SignedIn payload = {}) { return {std::move(payload)}; }
    static AuthState signedIn(UserProfile profile, std::optional<VerificationState> recentlyVerified) {
        return {SignedIn{std::move(profile), recentlyVerified}};
    }
    static AuthState notSignedIn() { return {NotSignedIn{}}; }

    bool isSignedIn() const { return std::holds_alternative<SignedIn>(value); }
    const SignedIn* signedInState() const { return std::get_if<SignedIn>(&value); }
    bool operator==(const AuthState&) const = default;
};

} // namespace velmora
