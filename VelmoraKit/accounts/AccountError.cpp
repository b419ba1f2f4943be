#include "VelmoraKit/accounts/AccountError.h"

namespace velmora {

std::optional<std::string> IdentityProviderError::code() const {
    if (auto c = info["code"].string()) return c;
    return info["error"].string();
}

std::optional<std::string> IdentityProviderError::error() const { return info["error"].string(); }

std::string IdentityProviderError::description() const {
    std::string out = "IdentityProviderError(status: " + std::to_string(statusCode);
    if (auto c = code()) out += ", code: " + *c;
    if (!transportError.empty()) out += ", transport: " + transportError;
    return out + ")";
}

std::string_view description(KeychainUserSessionDataStoreError error) {
    return error == KeychainUserSessionDataStoreError::typeCast ? "KeychainUserSessionDataStoreError.typeCast"
                                                                 : "KeychainUserSessionDataStoreError.unknown";
}

std::string AccountError::description() const {
    struct Visitor {
        std::string operator()(const IdentityProviderError& e) const { return e.description(); }
        std::string operator()(KeychainUserSessionDataStoreError e) const { return std::string(velmora::description(e)); }
        std::string operator()(const cloud::CloudError& e) const { return e.description(); }
        std::string operator()(const VelmoraError& e) const { return e.description(); }
        std::string operator()(JSONError e) const { return std::string(localizedDescription(e)); }
    };
    return std::visit(Visitor{}, value_);
}

} // namespace velmora
