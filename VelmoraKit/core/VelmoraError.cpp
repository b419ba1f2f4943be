#include "VelmoraKit/core/VelmoraError.h"

#include <array>
#include <mutex>

#include <fmt/format.h>

namespace velmora {
namespace {

constexpr std::array<std::string_view, std::variant_size_v<VelmoraError::Case>> caseNames = {
    "fileDoesNotExist", "sensor",         "wrappedError",  "unexpectedNil",  "updateNotAllowed",
    "failExtractDOR",   "failDetectSelectedString",        "signOut",        "invalidData",
    "invalidUrl",       "emailNotFound",  "recordingError", "imageBeganToDownload", "loginLinkFailed"};

std::mutex lookupLock;
VelmoraError::LocalizedLookup localizedLookup;

std::string localized(const std::string& key) {
    VelmoraError::LocalizedLookup lookup;
    {
        std::lock_guard guard(lookupLock);
        lookup = localizedLookup;
    }
    if (lookup) {
        if (auto text = lookup(key, "Velmora Error")) return *text;
    }
    return key;
}

} // namespace

std::string_view VelmoraError::caseName() const { return caseNames[value_.index()]; }

std::optional<std::string> VelmoraError::errorDescription() const {
    if (const auto* wrapped = get<WrappedError>()) return localized(wrapped->err);
    if (is<LoginLinkFailed>()) return std::string("Log in link has expired. Please try again.");
    return std::nullopt;
}

std::string VelmoraError::description() const {
    if (auto text = errorDescription()) return *text;
    if (const auto* missing = get<FileDoesNotExist>()) return fmt::format("fileDoesNotExist(url: {})", missing->url.string());
    if (const auto* sensor = get<Sensor>()) {
        return fmt::format("sensor(key: {}, body: {})", sensor->key ? fmt::format("\"{}\"", *sensor->key) : "nil",
                           sensor->body);
    }
    return std::string(caseName());
}

void VelmoraError::setLocalizedLookup(LocalizedLookup lookup) {
    std::lock_guard guard(lookupLock);
    localizedLookup = std::move(lookup);
}

} // namespace velmora
