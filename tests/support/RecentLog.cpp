#include "support/RecentLog.h"

#include <algorithm>

#include "VelmoraKit/core/Logger.h"

namespace velmora::test {

std::vector<std::string> loggedMessages() { return Logger::shared().everyMessageForTesting(); }

bool wasLogged(std::optional<std::string_view> key, std::string_view message) {
    std::string expected;
    if (key) expected.append("<").append(*key).append("> ");
    expected.append(message);
    const auto logged = loggedMessages();
    return std::find(logged.begin(), logged.end(), expected) != logged.end();
}

bool loggedContaining(std::string_view part) {
    const auto logged = loggedMessages();
    return std::any_of(logged.begin(), logged.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

} // namespace velmora::test
