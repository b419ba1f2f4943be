#pragma once
// The errors of the account code. Each reaches the caller unchanged inside
// `AccountError`: the identity provider's, the session store's, the backend
// client's and the shared ones.
#include <optional>
#include <string>
#include <variant>

#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora {

// A refusal or failure of the identity provider (or its management API).
struct IdentityProviderError {
    int statusCode = 0; // 0: no HTTP answer at all
    JSON info;          // the error body, an empty record when there was none
    std::string transportError;

    // The body's "code" member, else its "error" member.
    std::optional<std::string> code() const;
    // The body's "error" member.
    std::optional<std::string> error() const;
    // Status and code only: free texts of the body may quote the user's address.
    std::string description() const;
    bool operator==(const IdentityProviderError& other) const {
        return statusCode == other.statusCode && info == other.info && transportError == other.transportError;
    }
};

enum class KeychainUserSessionDataStoreError { typeCast, unknown };
std::string_view description(KeychainUserSessionDataStoreError error);

class AccountError {
public:
    using Case = std::variant<IdentityProviderError, KeychainUserSessionDataStoreError, cloud::CloudError, VelmoraError, JSONError>;

    AccountError(IdentityProviderError e) : value_(std::move(e)) {}
    AccountError(KeychainUserSessionDataStoreError e) : value_(e) {}
    AccountError(cloud::CloudError e) : value_(std::move(e)) {}
    AccountError(VelmoraError e) : value_(std::move(e)) {}
    AccountError(JSONError e) : value_(e) {}

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* get() const { return std::get_if<C>(&value_); }

    std::string description() const;
    bool operator==(const AccountError&) const = default;

private:
    Case value_;
};

} // namespace velmora
