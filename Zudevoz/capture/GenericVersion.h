#pragma once
// Installed application versions and the choice among the versions a sensor
// knows how to read.
#include <concepts>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "VelmoraKit/system/KnownAppIds.h"

namespace zudevoz {

// An error whose domain carries the message, as the platform's error objects do.
struct DomainError {
    std::string domain;
    int code = 400;
    bool operator==(const DomainError&) const = default;
};

// What a parsed application version offers.
template <class V>
concept AppVersion = std::equality_comparable<V> && requires(const V& v, const std::vector<V>& list, const std::string& text) {
    { v.stringVersion } -> std::convertible_to<std::string>;
    { V::parse(text) } -> std::same_as<std::expected<V, DomainError>>;
    { v.mostSuitable(list) } -> std::same_as<V>;
};

struct GenericVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    std::string stringVersion;

    // Two or three dot-separated whole numbers.
    static std::expected<GenericVersion, DomainError> parse(const std::string& text);
    // The supported version a sensor should use for this installed one: the
    // exact match, else the closest older one, else the first of the list.
    GenericVersion mostSuitable(const std::vector<GenericVersion>& among) const;

    bool operator==(const GenericVersion&) const = default;
};

// The installed application's "CFBundleShortVersionString"; absent when the
// workspace knows no such application or its bundle has no version.
namespace detail {
std::expected<std::string, DomainError> installedVersionText(velmora::KnownAppIds appID);
}

// The defaults every sensor shares for reading the installed version.
template <AppVersion V> std::expected<V, DomainError> getAppVersion(velmora::KnownAppIds appID) {
    auto text = detail::installedVersionText(appID);
    if (!text) return std::unexpected(text.error());
    return V::parse(*text);
}

template <AppVersion V>
std::expected<V, DomainError> getMostSuitableAppVersion(velmora::KnownAppIds appID, const std::vector<V>& supportedVersions) {
    auto installed = getAppVersion<V>(appID);
    if (!installed) return std::unexpected(installed.error());
    return installed->mostSuitable(supportedVersions);
}

} // namespace zudevoz
