#include "support/RecentLog.h"

#include <algorithm>

#include "VelmoraKit/core/Log.h"

namespace velmora::test {

bool wasLogged(std::optional<std::string_view> key, std::string_view message) {
    std::string expected;
    if (key) expected.append("<").append(*key).append("> ");
    expected.append(message);
    const auto recent = Log::recentMessages();
    return std::find(recent.begin(), recent.end(), expected) != recent.end();
}

bool loggedContaining(std::string_view part) {
    const auto recent = Log::recentMessages();
    return std::any_of(recent.begin(), recent.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

} // namespace velmora::test
