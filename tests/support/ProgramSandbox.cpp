#include "support/ProgramSandbox.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLocalSocket>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Platform/Bundle.h"

namespace velmora::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The build's own program, next to the test executables' folder.
fs::path builtProgram() { return fs::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "Velmora" / "velmora"; }

// Points the log at the sandbox, whatever the configuration says.
std::string withLogging(std::string yaml, const fs::path& root, const std::string& level) {
    const std::string logging = "logging:\n  level: " + level + "\n  path: " + root.string() + "\n  name: velmora\n";
    const std::regex section(R"(logging:\n(  .*\n)*)");
    if (std::regex_search(yaml, section)) return std::regex_replace(yaml, section, logging, std::regex_constants::format_first_only);
    return logging + yaml;
}

} // namespace

ProgramSandbox::ProgramSandbox() {
    const auto built = builtProgram();
    fs::create_directories(root() / "bin");
    fs::copy_file(built, program());
    fs::copy(built.parent_path() / "resources", root() / "bin" / "resources", fs::copy_options::recursive);
    setConfig(TempDir::read(root() / "bin" / "resources" / "config.yaml"));

    for (const char* folder : {"config", "data", "cache", "home", "ctl", "runtime"}) {
        fs::create_directories(root() / folder);
        ::chmod((root() / folder).c_str(), 0700);
    }
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    environment_.insert("XDG_CONFIG_HOME", QString::fromStdString((root() / "config").string()));
    environment_.insert("XDG_DATA_HOME", QString::fromStdString((root() / "data").string()));
    environment_.insert("XDG_CACHE_HOME", QString::fromStdString((root() / "cache").string()));
    environment_.insert("XDG_RUNTIME_DIR", QString::fromStdString((root() / "runtime").string()));
    environment_.insert("HOME", QString::fromStdString((root() / "home").string()));
    environment_.insert("VELMORA_CONTROL_SOCKET", QString::fromStdString(socketPath()));
    environment_.insert("VELMORA_EXTENSION_PORT", "0");
    environment_.insert("VELMORA_AUTH_PORT", "0");
    // No desktop session: the program keeps its session in memory.
    environment_.remove("DBUS_SESSION_BUS_ADDRESS");
    environment_.remove("VELMORA_SIM_PERMISSIONS");
    environment_.remove("VELMORA_SCENARIO");
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // Nothing reads the child's diagnostics while a test or benchmark waits
    // without an event loop: a full pipe would stall the program's main thread.
    process_.setStandardErrorFile(QString::fromStdString(standardErrorFile().string()));
}

ProgramSandbox::~ProgramSandbox() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

void ProgramSandbox::setConfig(const std::string& yaml) {
    std::ofstream(root() / "bin" / "resources" / "config.yaml", std::ios::trunc) << withLogging(yaml, root(), logLevel_);
}

fs::path ProgramSandbox::program() const { return root() / "bin" / "velmora"; }
fs::path ProgramSandbox::log() const { return root() / "velmora.log"; }
fs::path ProgramSandbox::standardErrorFile() const { return root() / "stderr.txt"; }
std::string ProgramSandbox::socketPath() const { return (root() / "ctl" / "control").string(); }

fs::path ProgramSandbox::defaultsFile() const {
    return root() / "config" / "Velmora" / (platform::Bundle::identifier() + ".defaults");
}

bool ProgramSandbox::start(const QStringList& arguments, std::chrono::milliseconds untilReachable) {
    process_.setProcessEnvironment(environment_);
    process_.start(QString::fromStdString(program().string()), arguments);
    if (!process_.waitForStarted(10000)) return false;
    const auto deadline = std::chrono::steady_clock::now() + untilReachable;
    while (std::chrono::steady_clock::now() < deadline) {
        if (process_.state() == QProcess::NotRunning) return false;
        QLocalSocket probe;
        probe.connectToServer(QString::fromStdString(socketPath()));
        if (probe.waitForConnected(200)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

ProgramSandbox::Finished ProgramSandbox::run(const QStringList& arguments, std::chrono::milliseconds timeout) {
    QProcess p;
    p.setProcessEnvironment(environment_);
    p.start(QString::fromStdString(program().string()), arguments);
    Finished out;
    if (!p.waitForFinished(int(timeout.count()))) {
        p.kill();
        p.waitForFinished(5000);
        out.crashed = true;
    }
    out.exitCode = p.exitCode();
    out.crashed = out.crashed || p.exitStatus() == QProcess::CrashExit;
    out.standardOutput = p.readAllStandardOutput();
    return out;
}

QJsonObject ProgramSandbox::send(const QByteArray& requestLine) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath()));
    if (!socket.waitForConnected(5000)) return {{"ok", false}, {"error", "cannot reach the program"}};
    socket.write(requestLine.trimmed() + "\n");
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(30000)) return {{"ok", false}, {"error", "no answer"}};
    }
    return QJsonDocument::fromJson(socket.readLine()).object();
}

std::string ProgramSandbox::logText() const { return TempDir::read(log()); }

bool ProgramSandbox::waitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (logText().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::optional<int> ProgramSandbox::interrupt(std::chrono::milliseconds timeout) {
    if (process_.state() == QProcess::NotRunning) return std::nullopt;
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    if (!process_.waitForFinished(int(timeout.count()))) return std::nullopt;
    if (process_.exitStatus() == QProcess::CrashExit) return std::nullopt;
    return process_.exitCode();
}

bool ProgramSandbox::kill(std::chrono::milliseconds timeout) {
    if (process_.state() == QProcess::NotRunning) return false;
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    if (!process_.waitForFinished(int(timeout.count()))) return false;
    // A crashed child's exit code is the signal that ended it.
    return process_.exitStatus() == QProcess::CrashExit && process_.exitCode() == SIGKILL;
}

std::optional<ProgramSandbox::Usage> ProgramSandbox::usage() const {
    if (process_.state() == QProcess::NotRunning) return std::nullopt;
    const auto proc = fs::path("/proc") / std::to_string(process_.processId());
    std::ifstream status(proc / "status");
    if (!status) return std::nullopt;
    Usage out;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string name;
        std::uint64_t kib = 0;
        fields >> name >> kib;
        if (name == "VmRSS:") out.residentBytes = kib * 1024;
        if (name == "VmHWM:") out.peakResidentBytes = kib * 1024;
    }
    // utime and stime, the 14th and 15th fields, after the parenthesised name.
    const std::string stat = TempDir::read(proc / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::uint64_t ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stoull(field);
    out.cpuSeconds = double(ticks) / double(::sysconf(_SC_CLK_TCK));
    return out;
}

std::uint64_t ProgramSandbox::folderSize(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
    }
    return total;
}

} // namespace velmora::test
