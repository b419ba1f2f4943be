#pragma once
// Looks through the log's recent messages for one exact message.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::test {

// True when a recent message is exactly `message`, logged under `key` (or with no key).
bool wasLogged(std::optional<std::string_view> key, std::string_view message);
// True when a recent message contains `part`.
bool loggedContaining(std::string_view part);

} // namespace velmora::test
