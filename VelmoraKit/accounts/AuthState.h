#pragma once
// Whether a user is signed in.
#include <variant>

namespace velmora {

struct AuthState {
    struct SignedIn {
        bool operator==(const SignedIn&) const = default;
    };
    struct NotSignedIn {
        bool operator==(const NotSignedIn&) const = default;
    };

    std::variant<NotSignedIn, SignedIn> value;

    static AuthState signedIn(SignedIn payload = {}) { return {payload}; }
    static AuthState notSignedIn() { return {NotSignedIn{}}; }

    // Only the case counts, never the payload.
    bool isSignedIn() const { return std::holds_alternative<SignedIn>(value); }
    bool operator==(const AuthState&) const = default;
};

} // namespace velmora
