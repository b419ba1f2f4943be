#include "VelmoraKit/cloud/CloudError.h"

namespace velmora::cloud {

std::string CloudError::description() const {
    struct Text {
        std::string operator()(const Wrapped& w) const { return "Wrapped error: " + w.error; }
        std::string operator()(const HttpError& h) const { return "HTTP " + std::to_string(h.status); }
        std::string operator()(const Unexpected& u) const { return "Unexpected error: " + u.text; }
        std::string operator()(const ServiceGone&) const { return "Service Gone"; }
        std::string operator()(const DataNil&) const { return "Data Empty"; }
        std::string operator()(const JsonParseFailed&) const { return "Could not parse JSON"; }
        std::string operator()(const CouldNotPrepare&) const { return "Could not prepare request"; }
        std::string operator()(const NotAuthenticated&) const { return "Not Authenticated"; }
        std::string operator()(const CouldNotParseJSON&) const { return "Could not parse JSON response"; }
        std::string operator()(const EmailAlreadyUsed&) const { return "Email already in use"; }
        std::string operator()(const MissingRefreshToken&) const { return "Missing Refresh Token"; }
    };
    return "CloudError: " + std::visit(Text{}, value_);
}

bool CloudError::isServerConnectionGone() const {
    if (is<ServiceGone>()) return true;
    if (const auto* w = get<Wrapped>()) {
        return w->error.find("Internet") != std::string::npos || w->error.find("Could not connect") != std::string::npos;
    }
    return false;
}

} // namespace velmora::cloud
