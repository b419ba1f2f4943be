#pragma once
// The process-wide authentication repository.
#include "VelmoraKit/accounts/AuthState.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {

class AuthRepository {
public:
    // Created on first use, kept for the life of the process.
    static AuthRepository& shared();

    AuthRepository(const AuthRepository&) = delete;
    AuthRepository& operator=(const AuthRepository&) = delete;

    // notSignedIn from creation until the accounts code sends another state.
    CurrentValueSubject<AuthState> authState{AuthState::notSignedIn()};

private:
    AuthRepository() = default;
};

} // namespace velmora
