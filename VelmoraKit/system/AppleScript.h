#pragma once
// Runs desktop automation scripts through the platform's script runner.
// Script texts are fixed by the caller; outside input never goes into them.
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

class AppleScript {
public:
    using Callback = std::function<void(bool success, std::optional<std::string> result)>;
    using Outcome = std::pair<bool, std::optional<std::string>>;

    // Runs the script on a worker and returns after it ended and `callback`
    // (when given) has been called there.
    static void execute(const std::string& script, Callback callback = {});

    // Runs the script and waits at most `timeoutInSeconds`; a script still
    // running then is asked to stop and the answer is (false, absent).
    static Outcome executeSync(const std::string& script, int timeoutInSeconds);
};

} // namespace velmora
