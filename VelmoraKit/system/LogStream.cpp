#include "VelmoraKit/system/LogStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QDateTime>
#include <QStringDecoder>
#include <QTimer>

#include "Platform/ProcessIdentity.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/proc/Proc.h"

namespace velmora {
namespace log_stream {
namespace {

static_assert(LogStream::predicate.size() == 114);
static_assert(LogStream::powerAssertionPattern.size() == 120);
static_assert(LogStream::aggregateDevicePattern.size() == 67);

bool isValidUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// The first `count` characters (code points) of UTF-8 text.
std::string prefixCharacters(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// Internet date-time in the local zone with its numeric offset (a local
// QDateTime alone prints none).
std::string nowText() {
    const auto now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

std::string join(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (auto p : parts) {
        if (!first) out += '|';
        out += p;
        first = false;
    }
    return out;
}

std::optional<std::string> group(const QRegularExpressionMatch& match, int n) {
    if (match.capturedStart(n) < 0) return std::nullopt;
    return match.captured(n).toStdString();
}

} // namespace
} // namespace log_stream

std::vector<std::string> LineOutputter::feed(std::string_view chunk) {
    std::vector<std::string> lines;
    for (char c : chunk) {
        if (c == '\n') {
            lines.push_back(std::move(data));
            data.clear();
        } else {
            data += c;
        }
    }
    if (!data.empty()) Log::debug([&] { return "incompleteLineInLogStream|" + data; });
    return lines;
}

std::string LogStream::command() { return "log stream --predicate \"" + std::string(predicate) + "\" "; }

std::shared_ptr<LogStream> LogStream::shared() {
    static std::shared_ptr<LogStream> monitor(new LogStream());
    return monitor;
}

LogStream::LogStream()
    : thisProcessID_(platform::ProcessIdentity::pid()),
      regex_(QString::fromUtf8(powerAssertionPattern.data(), static_cast<qsizetype>(powerAssertionPattern.size())),
             QRegularExpression::CaseInsensitiveOption),
      // Compiled once: the pattern is fixed, so every line matches the same way.
      aggregateRegex_(QString::fromUtf8(aggregateDevicePattern.data(), static_cast<qsizetype>(aggregateDevicePattern.size())),
                      QRegularExpression::CaseInsensitiveOption),
      logStreamDQ_(".LogStream"),
      logStreamProcess_(platform::SystemLogStream::make()) {}

LogStream::~LogStream() = default;

std::string LogStream::queueLabel() const {
    if (logStreamDQ_.isCurrent()) return logStreamDQ_.label();
    if (DispatchQueue::main().isCurrent()) return DispatchQueue::main().label();
    return "no queue name";
}

void LogStream::startMonitoring() {
    Log::debug([] {
        std::string label = DispatchQueue::main().isCurrent() ? DispatchQueue::main().label() : "no queue name";
        return "logStreamMonitorStarting on " + label;
    });
    shared()->start();
}

void LogStream::stopMonitoring() {
    auto monitor = shared();
    Log::debug([&] { return "logStreamMonitorStopping on " + monitor->queueLabel(); });
    monitor->stopListening();
    if (auto* timer = std::exchange(monitor->timer_, nullptr)) {
        // The timer belongs to the thread that started the monitor.
        QMetaObject::invokeMethod(timer, [timer] {
            timer->stop();
            timer->deleteLater();
        });
    }
}

void LogStream::start() {
    Log::debug([&] { return "shared start on " + queueLabel(); });
    if (!timer_) {
        timer_ = new QTimer();
        timer_->setInterval(static_cast<int>(POLL_INTERVAL * 1000));
        std::weak_ptr<LogStream> weak = shared_from_this();
        QObject::connect(timer_, &QTimer::timeout, [weak] {
            if (auto monitor = weak.lock()) monitor->logStatus();
        });
        timer_->start();
    }
    listen();
}

void LogStream::listen() {
    logStreamDQ_.async([self = shared_from_this()] {
        Log::debug("initializing the audio device wrapper");
        self->audioDevices_ = platform::AudioDevices::create();
        self->monitorMicrophoneActivityWithLogStreamCommand();
    });
}

void LogStream::setRestartPolicy(RestartPolicy policy) {
    std::lock_guard guard(lock_);
    policy_ = policy;
}

void LogStream::monitorMicrophoneActivityWithLogStreamCommand() {
    Log::debug("Start monitorMicrophoneActivityWithLogStreamCommand");
    std::shared_ptr<platform::SystemLogStream> process;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        // One object runs one child once: every later attempt gets a new one.
        if (!logStreamProcess_ || processUsed_) logStreamProcess_ = platform::SystemLogStream::make();
        processUsed_ = true;
        process = logStreamProcess_;
        launchedAt_ = std::chrono::steady_clock::now();
    }
    auto self = shared_from_this();
    std::weak_ptr<platform::SystemLogStream> weakProcess = process;
    platform::SystemLogStream::Handlers handlers;
    handlers.output = [self](std::string_view chunk) { self->onOutput(chunk); };
    handlers.error = [self](std::string_view chunk) { self->onError(chunk); };
    handlers.terminated = [self, weakProcess](int status, std::string reason) {
        if (auto p = weakProcess.lock()) self->onTerminated(p, status, reason);
    };
    auto launched = process->launch("/bin/sh", {"-c", command()}, std::move(handlers));
    if (!launched) {
        Log::error("logStreamShellOutFailedToStart", launched.error());
        scheduleRestart();
    }
}

void LogStream::onOutput(std::string_view chunk) {
    if (chunk.empty()) {
        Log::debug("logStreamDataEmpty");
        return;
    }
    if (!log_stream::isValidUtf8(chunk)) {
        Log::debug("logStreamDataNotString");
        return;
    }
    for (const auto& line : lineOutputter_.feed(chunk)) {
        recordAggregateDevice(line);
        processLine(line);
    }
}

void LogStream::onError(std::string_view chunk) {
    if (chunk.empty()) {
        Log::debug("error logStreamDataEmpty");
        return;
    }
    if (!log_stream::isValidUtf8(chunk)) {
        Log::debug("error logStreamDataNotString");
        return;
    }
    Log::error("logStreamShellOutError", chunk);
}

void LogStream::onTerminated(const std::shared_ptr<platform::SystemLogStream>& process, int status,
                             const std::string& reason) {
    Log::debug([&] { return "process termination notification fired on " + queueLabel(); });
    process->removeReadHandlers();
    Log::debug([&] {
        return "logStreamProcessStopped|" + std::to_string(process->processIdentifier()) + "|" +
               std::to_string(status) + "|" + reason;
    });
    {
        std::lock_guard guard(lock_);
        if (process != logStreamProcess_) return; // an older reader
        if (std::chrono::steady_clock::now() - launchedAt_ >= std::chrono::duration<double>(policy_.stableAfter)) {
            restartAttempt_ = 0;
        }
    }
    scheduleRestart();
}

void LogStream::scheduleRestart() {
    double delay = 0;
    int attempt = 0;
    {
        std::lock_guard guard(lock_);
        if (stopped_) return;
        attempt = ++restartAttempt_;
        delay = std::min(policy_.maxDelay, policy_.initialDelay * std::pow(2.0, attempt - 1));
    }
    Log::warn("logStreamRestart", [&] {
        return "log stream reader ended; restarting it in " + std::to_string(delay) + " s (attempt " +
               std::to_string(attempt) + ")";
    });
    std::weak_ptr<LogStream> weak = shared_from_this();
    logStreamDQ_.asyncAfter(delay, [weak] {
        if (auto monitor = weak.lock()) monitor->monitorMicrophoneActivityWithLogStreamCommand();
    });
}

void LogStream::recordAggregateDevice(const std::string& line) {
    if (!aggregateRegex_.isValid()) return;
    const auto match = aggregateRegex_.match(QString::fromStdString(line));
    if (!match.hasMatch()) return;
    auto name = log_stream::group(match, 1);
    auto aggregate = log_stream::group(match, 2);
    if (!name || !aggregate) {
        Log::debug([&] { return "failedParsingMicrophoneOperation|" + line; });
        return;
    }
    Log::debug([&] { return "device lookup|" + *name + "|" + *aggregate; });
    deviceLookupTable_[*aggregate] = *name;
}

void LogStream::processLine(const std::string& line) {
    Telemetry::bump(Telemetry::Counter::logstream_lines, Telemetry::AggregationMethod::sum, std::nullopt, 1.0);
    const auto match = regex_.match(QString::fromStdString(line));
    if (!match.hasMatch()) return;
    const std::string timePrefix = log_stream::prefixCharacters(line, 31);

    const auto operation = log_stream::group(match, 1);
    if (!operation) {
        Log::debug([&] { return "failedParsingMicrophoneOperation|" + line; });
        return;
    }
    const auto device = log_stream::group(match, 2);
    if (!device) {
        Log::debug([&] { return "failedParsingMicrophoneDevice|" + line; });
        return;
    }
    const auto pidText = log_stream::group(match, 3).value_or("");
    std::int32_t pid = 0;
    auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (ec != std::errc() || end != pidText.data() + pidText.size() || pidText.empty()) {
        Log::debug([&] { return "failedParsingMicrophoneUserProcessId|" + *operation + "|" + line; });
        return;
    }
    const std::string now = log_stream::nowText();
    const std::string pidString = std::to_string(pid);

    if (pid == thisProcessID_) {
        Log::debug([&] { return "velmoraAudioDeviceUsage|" + log_stream::join({*operation, pidString, *device, now, timePrefix}); });
        return;
    }

    const std::int32_t parent = ProcUtils::ppid(pid).value_or(0);
    const auto apps = platform::Workspace::shared()->runningApplications();
    auto findApp = [&](std::int32_t p) -> std::optional<std::string> {
        for (const auto& app : apps) {
            if (app.processIdentifier == p && app.bundleIdentifier) return app.bundleIdentifier;
        }
        return std::nullopt;
    };
    auto bundle = findApp(pid);
    if (!bundle && parent != 0) bundle = findApp(parent);
    if (!bundle) {
        Log::debug([&] {
            return "processUsingAudioDeviceNotFound|" + log_stream::join({*operation, pidString, *device, now, timePrefix});
        });
        return;
    }

    const std::string parentString = std::to_string(parent);
    if (!isInputDevice(*device)) {
        Log::debug([&] {
            return "bundleSpeakerUsage|" + log_stream::join({*operation, pidString, parentString, *bundle, *device, now, timePrefix});
        });
        return;
    }
    Log::debug([&] {
        return "bundleMicrophoneUsage|" + log_stream::join({*operation, pidString, parentString, *bundle, *device, now, timePrefix});
    });

    // Repeats are judged per process and device: a Release only turns the
    // microphone off once nobody else still holds an input device.
    const auto key = std::make_pair(pid, *device);
    auto last = lastOperation_.find(key);
    auto skip = [&] {
        Log::debug([&] { return "skip repeated event: " + log_stream::join({*operation, pidString, now, timePrefix}); });
    };
    if (last != lastOperation_.end() && (last->second == *operation || (*operation != "Take" && *operation != "Release"))) {
        skip();
        return;
    }
    lastOperation_[key] = *operation;

    if (*operation == "Take") {
        Log::debug("posting microphone on take notification");
        VelmoraNotifications::post(VelmoraNotifications::microphoneOn, nullptr,
                                   VelmoraNotifications::UserInfo{
                                       {"metadata", JSON::makeDictionary({{"app", JSON(*bundle)}})}});
    } else if (*operation == "Release") {
        const bool stillHeld = std::any_of(lastOperation_.begin(), lastOperation_.end(),
                                           [](const auto& entry) { return entry.second == "Take"; });
        if (stillHeld) {
            Log::debug([&] {
                return "microphone still in use by another process, not posting off: " +
                       log_stream::join({*operation, pidString, now, timePrefix});
            });
            return;
        }
        Log::debug("posting microphone off release notification");
        VelmoraNotifications::post(VelmoraNotifications::microphoneOff, nullptr,
                                   VelmoraNotifications::UserInfo{
                                       {"metadata", JSON::makeDictionary({{"app", JSON(*bundle)}})}});
    } else {
        Log::debug([&] { return "operation is not expected: " + *operation; });
    }
}

bool LogStream::isInputDevice(const std::string& name) {
    if (!audioDevices_) {
        Log::error("audioDevicesNotInitialized", "audio device wrapper is not initialized");
        return false;
    }
    const auto mapped = deviceLookupTable_.find(name);
    bool input = false;
    for (const auto& device : audioDevices_->allInputDevices()) {
        if (!device.uniqueIdentifier) continue;
        if (*device.uniqueIdentifier == name ||
            (mapped != deviceLookupTable_.end() && *device.uniqueIdentifier == mapped->second)) {
            input = true;
            break;
        }
    }
    Log::debug([&] { return "'" + name + (input ? "' is an input device" : "' is NOT an input device"); });
    return input;
}

void LogStream::logStatus() {
    std::shared_ptr<platform::SystemLogStream> process;
    {
        std::lock_guard guard(lock_);
        process = logStreamProcess_;
    }
    const bool running = process && process->isRunning();
    Log::debug([&] { return std::string("is log stream running: ") + (running ? "true" : "false"); });
    // The child always inherits the application's environment.
    Log::debug("log stream environment: inherited");
    Log::debug([&] {
        std::string arguments;
        if (process) {
            for (const auto& a : process->arguments()) arguments += (arguments.empty() ? "" : ", ") + a;
        }
        return "log stream script properties: {program = " + (process ? process->program() : std::string()) +
               "; arguments = (" + arguments + "); processIdentifier = " +
               std::to_string(process ? process->processIdentifier() : 0) +
               "; running = " + (running ? "true" : "false") + "}";
    });
}

void LogStream::stopListening() {
    // No live-stream facility of the system log on this platform.
    Log::warn("logStreamFallbackOnShellMethod|OSLogEventLiveStream", "");
    std::shared_ptr<platform::SystemLogStream> process;
    {
        std::lock_guard guard(lock_);
        stopped_ = true;
        process = logStreamProcess_;
    }
    Log::debug([&] { return "terminating log stream process on " + queueLabel(); });
    if (process) process->terminate();
    Log::debug([&] {
        return "logStreamMonitorStopped|" + std::to_string(process ? process->processIdentifier() : 0);
    });
}

} // namespace velmora
