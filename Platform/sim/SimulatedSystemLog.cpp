#include "Platform/sim/SimulatedSystemLog.h"

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::expected<void, std::string> SimulatedLogStreamProcess::launch(const std::string& program,
                                                                   const std::vector<std::string>& arguments,
                                                                   Handlers handlers) {
    auto& log = SimulatedSystemLog::shared();
    auto failure = log.launchFailure();
    {
        std::lock_guard guard(lock_);
        program_ = program;
        arguments_ = arguments;
        if (!failure) {
            handlers_ = std::move(handlers);
            launched_ = running_ = reading_ = true;
        }
    }
    log.noteLaunchAttempt();
    if (failure) return std::unexpected(*failure);
    return {};
}

void SimulatedLogStreamProcess::terminate() {
    {
        std::lock_guard guard(lock_);
        ++terminateCalls_;
        if (!running_) return;
    }
    end(15, "uncaughtSignal");
}

void SimulatedLogStreamProcess::exit(int status, std::string reason) { end(status, std::move(reason)); }

void SimulatedLogStreamProcess::end(int status, std::string reason) {
    std::function<void(int, std::string)> terminated;
    {
        std::lock_guard guard(lock_);
        if (!running_) return;
        running_ = false;
        terminated = handlers_.terminated;
    }
    if (terminated) terminated(status, std::move(reason));
}

void SimulatedLogStreamProcess::removeReadHandlers() {
    std::lock_guard guard(lock_);
    reading_ = false;
    handlers_.output = {};
    handlers_.error = {};
}

void SimulatedLogStreamProcess::emitOutput(std::string_view chunk) {
    std::function<void(std::string_view)> handler;
    {
        std::lock_guard guard(lock_);
        if (!running_ || !reading_) return;
        handler = handlers_.output;
    }
    if (handler) handler(chunk);
}

void SimulatedLogStreamProcess::emitError(std::string_view chunk) {
    std::function<void(std::string_view)> handler;
    {
        std::lock_guard guard(lock_);
        if (!running_ || !reading_) return;
        handler = handlers_.error;
    }
    if (handler) handler(chunk);
}

bool SimulatedLogStreamProcess::isRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

std::int64_t SimulatedLogStreamProcess::processIdentifier() const {
    std::lock_guard guard(lock_);
    return launched_ ? pid_ : 0;
}

std::string SimulatedLogStreamProcess::program() const {
    std::lock_guard guard(lock_);
    return program_;
}

std::vector<std::string> SimulatedLogStreamProcess::arguments() const {
    std::lock_guard guard(lock_);
    return arguments_;
}

bool SimulatedLogStreamProcess::launched() const {
    std::lock_guard guard(lock_);
    return launched_;
}

int SimulatedLogStreamProcess::terminateCalls() const {
    std::lock_guard guard(lock_);
    return terminateCalls_;
}

SimulatedSystemLog& SimulatedSystemLog::shared() {
    static SimulatedSystemLog* log = [] {
        auto* l = new SimulatedSystemLog();
        SimulatedDesktop::shared().registerFacility("SystemLogStream", [l] { l->reset(); });
        return l;
    }();
    return *log;
}

std::shared_ptr<SimulatedLogStreamProcess> SimulatedSystemLog::makeStream() {
    std::lock_guard guard(lock_);
    auto stream = std::make_shared<SimulatedLogStreamProcess>(nextPid_++);
    streams_.push_back(stream);
    return stream;
}

void SimulatedSystemLog::setLaunchFailure(std::optional<std::string> description) {
    std::lock_guard guard(lock_);
    launchFailure_ = std::move(description);
}

std::optional<std::string> SimulatedSystemLog::launchFailure() const {
    std::lock_guard guard(lock_);
    return launchFailure_;
}

std::vector<std::shared_ptr<SimulatedLogStreamProcess>> SimulatedSystemLog::streams() const {
    std::lock_guard guard(lock_);
    return streams_;
}

void SimulatedSystemLog::noteLaunchAttempt() {
    {
        std::lock_guard guard(lock_);
        ++attempts_;
    }
    launchedCondition_.notify_all();
}

std::shared_ptr<SimulatedLogStreamProcess> SimulatedSystemLog::waitForLaunch(std::size_t count,
                                                                             std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    std::shared_ptr<SimulatedLogStreamProcess> found;
    launchedCondition_.wait_for(guard, timeout, [&] {
        std::size_t n = 0;
        for (const auto& s : streams_) {
            if (s->launched() && ++n == count) {
                found = s;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool SimulatedSystemLog::waitForLaunchAttempts(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return launchedCondition_.wait_for(guard, timeout, [&] { return attempts_ >= count; });
}

void SimulatedSystemLog::reset() {
    std::lock_guard guard(lock_);
    streams_.clear();
    launchFailure_.reset();
    attempts_ = 0;
}

} // namespace velmora::platform::sim
