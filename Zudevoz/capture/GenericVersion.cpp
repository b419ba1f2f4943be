#include "Zudevoz/capture/GenericVersion.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "Zudevoz/capture/Apps.h"

namespace zudevoz {

using velmora::Log;


std::expected<GenericVersion, DomainError> GenericVersion::parse(const std::string& text) {
    std::vector<std::string_view> parts;
    std::string_view rest(text);
    for (;;) {
        auto dot = rest.find('.');
        parts.push_back(rest.substr(0, dot));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    if (parts.size() == 2) parts.push_back("0");
    if (parts.size() != 3) return std::unexpected(DomainError{"version count different from 3 " + text});
    // Each part an integer with at most one sign.
    auto a = velmora::readInt64(parts[0]), b = velmora::readInt64(parts[1]), c = velmora::readInt64(parts[2]);
    if (!a || !b || !c) return std::unexpected(DomainError{"major or minor or path is not an Int " + text});
    return GenericVersion{*a, *b, *c, text};
}

GenericVersion GenericVersion::mostSuitable(const std::vector<GenericVersion>& among) const {
    if (among.empty()) {
        Log::error("supportVersionsError", "empty supported version array");
        return GenericVersion{0, 0, 0, "0.0.0"};
    }
    if (std::find(among.begin(), among.end(), *this) != among.end()) return *this;
    // The highest candidate by `rank`; the first of equals wins.
    auto best = [&](auto&& accept, auto&& rank) -> const GenericVersion* {
        const GenericVersion* found = nullptr;
        for (const auto& v : among)
            if (accept(v) && (!found || rank(*found) < rank(v))) found = &v;
        return found;
    };
    if (auto* v = best([&](const GenericVersion& x) { return x.major == major && x.minor == minor && x.patch < patch; },
                       [](const GenericVersion& x) { return x.patch; }))
        return *v;
    if (auto* v = best([&](const GenericVersion& x) { return x.major == major && x.minor < minor; },
                       [](const GenericVersion& x) { return std::tuple(x.minor, x.patch); }))
        return *v;
    if (auto* v = best([&](const GenericVersion& x) { return x.major < major; },
                       [](const GenericVersion& x) { return std::tuple(x.major, x.minor, x.patch); }))
        return *v;
    return among.front();
}

namespace detail {
std::expected<std::string, DomainError> installedVersionText(velmora::KnownAppIds appID) {
    const std::string bundleId(velmora::rawValue(appID));
    auto path = apps::applicationPath(bundleId);
    if (!path) return std::unexpected(DomainError{bundleId + " could not find app bundle"});
    auto version = apps::releaseVersionNumber(*path);
    if (!version) return std::unexpected(DomainError{bundleId + " could not find app version"});
    return *version;
}
} // namespace detail

} // namespace zudevoz
