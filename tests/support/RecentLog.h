#pragma once
// Looks through every message the test has logged for one message. The test
// entry point has the log keep them all, so a line is found however many
// followed it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

// Every message logged since the test began (or the log was last reset), oldest first.
std::vector<std::string> loggedMessages();
// True when a logged message is exactly `message`, logged under `key` (or with no key).
bool wasLogged(std::optional<std::string_view> key, std::string_view message);
// True when a logged message contains `part`.
bool loggedContaining(std::string_view part);

} // namespace velmora::test
