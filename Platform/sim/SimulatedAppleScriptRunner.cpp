#include "Platform/sim/SimulatedAppleScriptRunner.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedAppleScriptRunner> SimulatedAppleScriptRunner::install() {
    auto runner = std::make_shared<SimulatedAppleScriptRunner>();
    AppleScriptRunner::install(runner);
    std::weak_ptr<SimulatedAppleScriptRunner> weak = runner;
    SimulatedDesktop::shared().registerFacility("AppleScriptRunner", [weak] {
        if (auto r = weak.lock()) r->reset();
    });
    return runner;
}

AppleScriptOutcome SimulatedAppleScriptRunner::unknownScript() {
    return AppleScriptOutcome::failure({{"NSAppleScriptErrorBriefMessage", "Expected expression but found unknown token."},
                                        {"NSAppleScriptErrorMessage", "Expected expression but found unknown token."},
                                        {"NSAppleScriptErrorNumber", "-2741"}});
}

AppleScriptOutcome SimulatedAppleScriptRunner::run(const std::string& source, std::stop_token stop) {
    Handler handler;
    {
        std::lock_guard guard(lock_);
        scripts_.push_back(source);
        handler = handler_;
    }
    if (handler) {
        if (auto outcome = handler(source, stop)) return *outcome;
    }
    std::lock_guard guard(lock_);
    auto it = table_.find(source);
    return it == table_.end() ? unknownScript() : it->second;
}

void SimulatedAppleScriptRunner::setOutcome(const std::string& source, AppleScriptOutcome outcome) {
    std::lock_guard guard(lock_);
    table_[source] = std::move(outcome);
}

void SimulatedAppleScriptRunner::setHandler(Handler handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
}

std::vector<std::string> SimulatedAppleScriptRunner::scripts() const {
    std::lock_guard guard(lock_);
    return scripts_;
}

void SimulatedAppleScriptRunner::reset() {
    std::lock_guard guard(lock_);
    table_.clear();
    handler_ = {};
    scripts_.clear();
}

} // namespace velmora::platform::sim
