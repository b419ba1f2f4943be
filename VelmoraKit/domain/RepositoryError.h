#pragma once
// How a repository's future fails: the backend client's error unchanged, the
// framework's own error (an answer that does not decode), or cancelled when a
// newer call or the repository's end replaced the request.
#include <string>
#include <variant>

#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora {

struct RequestCancelled {
    bool operator==(const RequestCancelled&) const = default;
};

using RepositoryError = std::variant<cloud::CloudError, VelmoraError, RequestCancelled>;

inline bool isCancelled(const RepositoryError& error) { return std::holds_alternative<RequestCancelled>(error); }
std::string description(const RepositoryError& error);

} // namespace velmora
