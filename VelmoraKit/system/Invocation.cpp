#include "VelmoraKit/system/Invocation.h"

#include <future>
#include <limits>

#include <QProcess>
#include <QStringDecoder>
#include <sys/resource.h>

#include "VelmoraKit/core/Log.h"
#include "Platform/ThreadName.h"

namespace velmora {
namespace invocation {
namespace {

bool isValidUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

// How long the worker waits between looks at the stop request.
constexpr int kPollMilliseconds = 50;

} // namespace
} // namespace invocation

Invocation::Invocation(std::filesystem::path executable, std::vector<std::string> command)
    : executable_(std::move(executable)), command_(std::move(command)) {}

Invocation::~Invocation() {
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id()) {
        worker_.detach();
    } else {
        worker_.join();
    }
}

void Invocation::run(TerminationHandler terminationHandler) {
    if (worker_.joinable()) return; // one run per Invocation
    handler_ = std::move(terminationHandler);
    std::promise<std::pair<bool, std::string>> launch;
    auto launched = launch.get_future();
    worker_ = std::thread([this, &launch] {
        platform::nameThisThread("Invocation");
        work([&launch](bool ok, std::string error) { launch.set_value({ok, std::move(error)}); });
    });
    auto [ok, error] = launched.get();
    if (!ok) {
        Log::debug([&] { return "Error reopening the app - " + error; });
        Log::debug([&] {
            return "tried to run file://" + std::filesystem::absolute(executable_).string() +
                   " but it raised an exception; could the process not be forked?";
        });
    }
}

void Invocation::work(std::function<void(bool, std::string)> launched) {
    QProcess process;
    process.setProgram(QString::fromStdString(executable_.string()));
    QStringList arguments;
    for (const auto& a : command_) arguments << QString::fromStdString(a);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Background work: below the application's own priority.
    process.setChildProcessModifier([] { ::setpriority(PRIO_PROCESS, 0, 10); });
    process.start();
    if (!process.waitForStarted(-1)) {
        {
            std::lock_guard guard(lock_);
            out_.ended = err_.ended = true;
        }
        changed_.notify_all();
        launched(false, process.errorString().toStdString());
        return;
    }
    {
        std::lock_guard guard(lock_);
        launched_ = true;
        pid_ = process.processId();
    }
    launched(true, {});

    auto drain = [&] {
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        if (out.isEmpty() && err.isEmpty()) return;
        {
            std::lock_guard guard(lock_);
            out_.data.append(out.constData(), static_cast<std::size_t>(out.size()));
            err_.data.append(err.constData(), static_cast<std::size_t>(err.size()));
        }
        changed_.notify_all();
    };
    // Waiting reads both pipes into the process's buffers, which are moved
    // into ours on every turn, so the child never blocks on a full pipe.
    while (!process.waitForFinished(invocation::kPollMilliseconds)) {
        drain();
        if (process.state() == QProcess::NotRunning) break;
        bool stop = false;
        {
            std::lock_guard guard(lock_);
            stop = stopRequested_;
        }
        if (stop) process.kill();
    }
    drain();
    {
        std::lock_guard guard(lock_);
        status_ = process.exitCode();
        reason_ = process.exitStatus() == QProcess::CrashExit ? TerminationReason::uncaughtSignal : TerminationReason::exit;
        out_.ended = err_.ended = true;
    }
    changed_.notify_all();
    if (handler_) handler_(*this);
}

std::string Invocation::take(Stream Invocation::* member, std::size_t want) {
    std::unique_lock guard(lock_);
    Stream& s = this->*member;
    changed_.wait(guard, [&] { return s.ended || s.data.size() >= want; });
    const auto n = std::min(want, s.data.size());
    std::string result = s.data.substr(0, n);
    s.data.erase(0, n);
    return result;
}

std::optional<std::string> Invocation::readOutput() {
    if (!worker_.joinable()) return std::nullopt; // never run
    auto bytes = take(&Invocation::out_, std::numeric_limits<std::size_t>::max());
    if (!invocation::isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> Invocation::readBytes() {
    if (!worker_.joinable()) return std::nullopt;
    auto bytes = take(&Invocation::out_, readLimit);
    if (!invocation::isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

std::string Invocation::getError() {
    if (!worker_.joinable()) return {};
    const auto bytes = take(&Invocation::err_, readLimit);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

int Invocation::terminationStatus() const {
    std::lock_guard guard(lock_);
    return status_;
}

Invocation::TerminationReason Invocation::terminationReason() const {
    std::lock_guard guard(lock_);
    return reason_;
}

std::int64_t Invocation::processIdentifier() const {
    std::lock_guard guard(lock_);
    return pid_;
}

} // namespace velmora
