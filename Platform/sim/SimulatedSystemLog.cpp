#include "Platform/sim/SimulatedSystemLog.h"

#include <QJsonObject>

#include "Platform/AudioDevices.h"
#include "Platform/Workspace.h"
#include "Platform/sim/SimulatedScenario.h"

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
        SimulatedScenario::shared().registerEvent("microphone", [l](const QJsonObject& event) { return l->microphoneEvent(event); });
        SimulatedScenario::shared().registerEvent("systemLog", [l](const QJsonObject& event) -> SimulatedScenario::Result {
            if (!event["line"].isString()) return std::unexpected("systemLog needs a \"line\"");
            l->emitLine(event["line"].toString().toStdString());
            return {};
        });
        return l;
    }();
    return *log;
}

void SimulatedSystemLog::emitLine(const std::string& line) {
    for (const auto& stream : streams()) {
        if (stream->isRunning()) stream->emitOutput(line + "\n");
    }
}

std::string SimulatedSystemLog::assertionLine(bool take, const std::string& device, std::int32_t pid) {
    // A "log stream" entry begins with a 31-character time stamp.
    return "2024-03-05 15:07:00.000000-0800 0x1a2b     Default     0x0      123    0    coreaudiod: "
           "(CoreAudio) [com.apple.coreaudio:AQME] HALB_PowerAssertion::" +
           std::string(take ? "Take" : "Release") + ": 0x600 with name: 'com.apple.audio." + device +
           ".context.preventuseridlesleep' on behalf of " + std::to_string(pid);
}

SimulatedScenario::Result SimulatedSystemLog::microphoneEvent(const QJsonObject& event) {
    if (!event["on"].isBool()) return std::unexpected("microphone needs \"on\": true or false");
    std::optional<std::int32_t> pid;
    if (event["pid"].isDouble()) pid = event["pid"].toInt();
    else if (event["bundleIdentifier"].isString()) {
        const auto bundle = event["bundleIdentifier"].toString().toStdString();
        if (auto running = Workspace::shared()->firstApplication(bundle)) pid = running->processIdentifier;
        if (!pid) return std::unexpected("no running application " + bundle);
    }
    if (!pid) return std::unexpected("microphone needs a \"bundleIdentifier\" or a \"pid\"");
    std::string device = event["device"].toString().toStdString();
    if (device.empty()) {
        auto devices = AudioDevices::create();
        for (const auto& d : devices ? devices->allInputDevices() : std::vector<AudioDevice>{}) {
            if (d.uniqueIdentifier) {
                device = *d.uniqueIdentifier;
                break;
            }
        }
        if (device.empty()) return std::unexpected("no input device to name");
    }
    emitLine(assertionLine(event["on"].toBool(), device, *pid));
    return {};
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
