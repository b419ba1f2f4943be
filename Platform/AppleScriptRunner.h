#pragma once
// Runs a desktop automation script from its source text and reports its
// result. Callers never splice outside input into a script's text.
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace velmora::platform {

struct AppleScriptOutcome {
    enum class Status {
        notCreated, // the source could not be made into a script
        failed,     // compiling or running it reported an error
        succeeded,
    };
    Status status = Status::notCreated;
    // The result's text; absent when the result has none.
    std::optional<std::string> text;
    // The platform's error dictionary when it failed.
    std::map<std::string, std::string> errorInfo;

    static AppleScriptOutcome success(std::optional<std::string> text) { return {Status::succeeded, std::move(text), {}}; }
    static AppleScriptOutcome failure(std::map<std::string, std::string> info) { return {Status::failed, std::nullopt, std::move(info)}; }
    static AppleScriptOutcome uncreatable() { return {Status::notCreated, std::nullopt, {}}; }
};

class AppleScriptRunner {
public:
    virtual ~AppleScriptRunner() = default;

    // Creates, compiles and runs the script; blocks until it ends. `stop` is
    // requested when the caller stops waiting; a runner should then give up.
    virtual AppleScriptOutcome run(const std::string& source, std::stop_token stop) = 0;

    // The runner in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<AppleScriptRunner> shared();
    static void install(std::shared_ptr<AppleScriptRunner> runner);
};

} // namespace velmora::platform
