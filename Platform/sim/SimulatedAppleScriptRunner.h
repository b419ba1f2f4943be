#pragma once
// A script runner that answers from a table of sources or from a handler; it
// never interprets the text, so no script can reach a shell.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/AppleScriptRunner.h"

namespace velmora::platform::sim {

class SimulatedAppleScriptRunner final : public AppleScriptRunner {
public:
    // Answers a source, or nothing to fall back on the table. May block; it
    // should return once `stop` is requested.
    using Handler = std::function<std::optional<AppleScriptOutcome>(const std::string& source, std::stop_token stop)>;

    // Creates one, installs it as `AppleScriptRunner::shared()` and registers
    // it with the simulated desktop.
    static std::shared_ptr<SimulatedAppleScriptRunner> install();

    AppleScriptOutcome run(const std::string& source, std::stop_token stop) override;

    void setOutcome(const std::string& source, AppleScriptOutcome outcome);
    void setHandler(Handler handler);
    // Every source run, in order.
    std::vector<std::string> scripts() const;
    void reset();

    // What an unknown source gives: a compile error.
    static AppleScriptOutcome unknownScript();

private:
    mutable std::mutex lock_;
    std::map<std::string, AppleScriptOutcome> table_;
    Handler handler_;
    std::vector<std::string> scripts_;
};

} // namespace velmora::platform::sim
