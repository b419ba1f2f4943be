#include "VelmoraKit/system/AppleScript.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/AppleScriptRunner.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {
namespace {

using platform::AppleScriptOutcome;

std::string describeErrorInfo(const std::map<std::string, std::string>& info) {
    std::string text = "{";
    for (const auto& [key, value] : info) {
        text += "\n    " + key + " = \"" + value + "\";";
    }
    return text + (info.empty() ? "}" : "\n}");
}

} // namespace

void AppleScript::execute(const std::string& script, Callback callback) {
    auto work = std::async(std::launch::async, [&] {
        const auto outcome = platform::AppleScriptRunner::shared()->run(script, std::stop_token{});
        switch (outcome.status) {
        case AppleScriptOutcome::Status::notCreated:
            Log::error(std::nullopt, "failed to create NSAppleScript");
            if (callback) callback(false, std::nullopt);
            return;
        case AppleScriptOutcome::Status::failed:
            Log::error(std::nullopt, [&] { return "error: " + describeErrorInfo(outcome.errorInfo); });
            if (callback) callback(false, std::nullopt);
            return;
        case AppleScriptOutcome::Status::succeeded:
            if (callback) callback(true, outcome.text);
            return;
        }
    });
    work.get();
}

AppleScript::Outcome AppleScript::executeSync(const std::string& script, int timeoutInSeconds) {
    // The run happens on a worker so that the wait can be bounded; a worker
    // that outlives the wait keeps its own copy of everything it touches.
    struct State {
        std::mutex lock;
        std::condition_variable done;
        std::optional<AppleScriptOutcome> outcome;
    };
    auto state = std::make_shared<State>();
    std::stop_source stop;
    std::thread([state, runner = platform::AppleScriptRunner::shared(), script, token = stop.get_token()] {
        auto outcome = runner->run(script, token);
        std::lock_guard guard(state->lock);
        state->outcome = std::move(outcome);
        state->done.notify_all();
    }).detach();

    std::unique_lock guard(state->lock);
    const bool finished = state->done.wait_for(guard, std::chrono::seconds(std::max(timeoutInSeconds, 0)),
                                               [&] { return state->outcome.has_value(); });
    if (!finished) {
        guard.unlock();
        stop.request_stop();
        Log::error("failRunAppleScript", [&] {
            return "failed to run apple script: timed out after " + std::to_string(timeoutInSeconds) + " seconds";
        });
        return {false, std::nullopt};
    }
    const auto outcome = *state->outcome;
    guard.unlock();
    switch (outcome.status) {
    case AppleScriptOutcome::Status::notCreated:
        Log::error("failCreateAppleScript", "failed to create NSAppleScript");
        return {false, std::nullopt};
    case AppleScriptOutcome::Status::failed:
        Log::error("failRunAppleScript",
                   [&] { return "failed to run apple script: " + describeErrorInfo(outcome.errorInfo); });
        return {false, std::nullopt};
    case AppleScriptOutcome::Status::succeeded:
        break;
    }
    return {true, outcome.text};
}

} // namespace velmora
