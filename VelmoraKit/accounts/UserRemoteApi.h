#pragma once
// The backend's record of the signed-in user (GET "/v1/").
#include <mutex>

#include "VelmoraKit/accounts/AccountError.h"
#include "VelmoraKit/accounts/Session.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Future.h"

namespace velmora {

class UserRemoteApi {
public:
    // A new request cancels the one still in flight (its future then never completes).
    Future<UserProfile, AccountError> fetchProfile();

private:
    std::mutex lock_;
    Cancellable profileRequest_;
};

} // namespace velmora
