#include "VelmoraKit/accounts/UserRemoteApi.h"

#include "VelmoraKit/cloud/Cloud.h"

namespace velmora {

Future<UserProfile, AccountError> UserRemoteApi::fetchProfile() {
    Promise<UserProfile, AccountError> promise;
    std::lock_guard guard(lock_);
    profileRequest_ = Cloud::user().callAsync([promise](cloud::Request::Result result) {
        if (!result) {
            promise.fail(result.error());
            return;
        }
        auto response = UserProfileResponse::fromJSON(*result);
        if (!response) {
            promise.fail(VelmoraError::invalidData());
            return;
        }
        promise.succeed(std::move(response->user));
    });
    return promise.future();
}

} // namespace velmora
