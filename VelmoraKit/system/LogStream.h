#pragma once
// Tells the rest of the system when another application starts or stops
// using the microphone, from the audio daemon's entries in the system log:
// a `log stream` child is read line by line and power-assertion lines for
// input devices become microphoneOn / microphoneOff notices.
//
// The monitor keeps its reader alive: a child that ends (or cannot be
// launched) is started again after a growing delay, until stopMonitoring().
// Repeats are recognised per (process, device), so one application letting
// go of the microphone does not end another's use of it.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QRegularExpression>

#include "Platform/AudioDevices.h"
#include "Platform/SystemLogStream.h"
#include "VelmoraKit/core/DispatchQueue.h"

class QTimer;

namespace velmora {

// Splits the child's output into lines; keeps an incomplete last line.
class LineOutputter {
public:
    std::string data;
    std::vector<std::string> feed(std::string_view chunk);
};

class LogStream : public std::enable_shared_from_this<LogStream> {
public:
    static constexpr std::string_view predicate =
        "process == 'coreaudiod' AND (eventMessage CONTAINS 'com.apple.audio' OR eventMessage CONTAINS "
        "'::IOWorkLoopInit:')";
    static constexpr std::string_view powerAssertionPattern =
        R"(HALB_PowerAssertion::(Take|Release):.* with name: 'com.apple.audio.(.*).context.preventuseridlesleep' on behalf of (\d+))";
    static constexpr std::string_view aggregateDevicePattern =
        R"(::IOWorkLoopInit: \d+ (.*) \((.*AggregateAudioDevice.*)\): starting)";
    static constexpr double POLL_INTERVAL = 3600.0;

    // How restarts of the reader are spaced: the first after `initialDelay`
    // seconds, each next one twice as late up to `maxDelay`; a child that ran
    // for `stableAfter` seconds starts the spacing over.
    struct RestartPolicy {
        double initialDelay = 1.0;
        double maxDelay = 300.0;
        double stableAfter = 60.0;
    };

    static void startMonitoring();
    static void stopMonitoring();
    // The monitor, created on first use.
    static std::shared_ptr<LogStream> shared();

    void start();
    void listen();
    void monitorMicrophoneActivityWithLogStreamCommand();
    void processLine(const std::string& line);
    void recordAggregateDevice(const std::string& line);
    bool isInputDevice(const std::string& name);
    void stopListening();

    void setRestartPolicy(RestartPolicy policy);
    // The child's command: /bin/sh, "-c" and this text.
    static std::string command();
    DispatchQueue& queue() { return logStreamDQ_; }

    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;
    ~LogStream();

private:
    LogStream();
    void onOutput(std::string_view chunk);
    void onError(std::string_view chunk);
    void onTerminated(const std::shared_ptr<platform::SystemLogStream>& process, int status, const std::string& reason);
    void scheduleRestart();
    void logStatus();
    std::string queueLabel() const;

    const std::int32_t thisProcessID_;
    std::shared_ptr<platform::AudioDevices> audioDevices_;
    LineOutputter lineOutputter_;
    std::map<std::string, std::string> deviceLookupTable_;
    const QRegularExpression regex_;
    const QRegularExpression aggregateRegex_;
    DispatchQueue logStreamDQ_;
    QTimer* timer_ = nullptr;
    // The last operation that passed, per (pid, device).
    std::map<std::pair<std::int32_t, std::string>, std::string> lastOperation_;

    // The reader and its restarts; guarded by lock_.
    mutable std::mutex lock_;
    std::shared_ptr<platform::SystemLogStream> logStreamProcess_;
    std::chrono::steady_clock::time_point launchedAt_;
    RestartPolicy policy_;
    int restartAttempt_ = 0;
    bool processUsed_ = false; // the current reader was already launched (or tried)
    bool stopped_ = false;
};

} // namespace velmora
