#include "day/DayProgram.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTimeZone>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "support/TempDir.h"

namespace velmora::test::day {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> LogFollower::read() {
    std::vector<std::string> lines;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return lines;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size < offset_) offset_ = 0; // the file was started again
    if (size == offset_) return lines;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string chunk(size - offset_, '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<std::size_t>(in.gcount()));
    offset_ += chunk.size();
    partial_ += chunk;
    std::size_t from = 0;
    for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1)
        lines.emplace_back(partial_, from, end - from);
    partial_.erase(0, from);
    return lines;
}

namespace {

QByteArray line(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

const std::regex eventLine(R"(: Event \((\d+)\) ([a-z-]+)\()");
const std::regex keptLine(R"(: captured event (\d+) kept in )");

} // namespace

DayProgram::DayProgram(LocalStack& stack, const std::function<QJsonObject(const std::filesystem::path& home)>& scenario)
    : stack_(stack), scenario_(scenario(sandbox_.root() / "home")), log_(sandbox_.log()) {
    sandbox_.setConfig(stack_.configYaml(sandbox_.root()));
    sandbox_.environment().insert("LANG", "en_US.UTF-8");
    sandbox_.environment().insert("LC_ALL", "en_US.UTF-8");
    // The day starts on a Tuesday morning; the clock stands still but for the day's moves.
    clock_ = QDateTime::fromString("2024-03-05T08:30:00Z", Qt::ISODate);
    for (const char* text : {"startup done", "signed in from the control channel", "user feature access: [", "bootstrap: scan complete",
                             "window model initialised"})
        watch(text);
}

DayProgram::~DayProgram() {
    if (sandbox_.process().state() != QProcess::NotRunning) sandbox_.kill();
    // VELMORA_DAY_LOG=<file> keeps the day's log for a look after the run.
    if (const char* keep = std::getenv("VELMORA_DAY_LOG"); keep && *keep) {
        std::error_code ec;
        fs::copy_file(sandbox_.log(), keep, fs::copy_options::overwrite_existing, ec);
    }
}

void DayProgram::writeScenario() {
    QJsonObject scenario = scenario_;
    // Each start carries on the day's clock from where the last run left it.
    scenario["clock"] = QJsonObject{{"frozen", true}, {"set", clock_.toString(Qt::ISODateWithMs)}};
    std::ofstream(sandbox_.root() / "day.json", std::ios::trunc) << QJsonDocument(scenario).toJson().toStdString();
}

bool DayProgram::start(bool fresh) {
    if (fresh) {
        if (auto why = PrivateSecretStore::unavailable()) {
            why_ = *why;
            return false;
        }
        if (auto failed = store_.start()) {
            why_ = "no secret store: " + *failed;
            return false;
        }
        sandbox_.environment().insert("DBUS_SESSION_BUS_ADDRESS", store_.busAddress());
    }
    writeScenario();
    follow();
    Run run;
    run.clockAtStart = clock_;
    runs_.push_back(run);
    if (!sandbox_.start({"--scenario", QString::fromStdString((sandbox_.root() / "day.json").string())}, 60s)) {
        why_ = "the program did not start";
        return false;
    }
    return true;
}

// Capture follows the front application once the window model is there and
// the first scan is done, in whichever order they come.
bool DayProgram::captureStarted(std::size_t scans, std::size_t models) {
    return until([&] { return seen("bootstrap: scan complete") > scans && seen("window model initialised") > models; }, 120s);
}

bool DayProgram::startFresh() {
    follow();
    const auto scans = seen("bootstrap: scan complete");
    const auto models = seen("window model initialised");
    if (!start(true)) return false;
    if (!send(QJsonObject{{"event", "completeFirstInstall"}})) return false;
    if (!send(QJsonObject{{"event", "signIn"}, {"email", LocalStack::testEmail}, {"password", LocalStack::testPassword}})) return false;
    if (!send(QJsonObject{{"event", "extensionReport"}, {"bundleIdentifier", "com.google.Chrome"}})) return false;
    if (!captureStarted(scans, models)) {
        why_ = "no first capture scan after the first sign-in";
        return false;
    }
    return true;
}

bool DayProgram::restart() {
    follow();
    const auto scans = seen("bootstrap: scan complete");
    const auto models = seen("window model initialised");
    if (!start(false)) return false;
    // Restored from the secret store: no sign-in asked for.
    if (!captureStarted(scans, models)) {
        why_ = "no capture scan after a restart on the same profile";
        return false;
    }
    return true;
}

bool DayProgram::restartAndKillDuringSignInRestore() {
    follow();
    const auto profiles = seen("user feature access: [");
    const auto startups = seen("startup done");
    if (!start(false)) return false;
    // The session is read back and the profile fetched: killed in between
    // the profile and the end of the start-up.
    if (!until([&] { return seen("user feature access: [") > profiles || seen("startup done") > startups; }, 120s)) {
        why_ = "the session was not restored";
        return false;
    }
    return kill();
}

bool DayProgram::kill() {
    follow();
    auto& run = runs_.back();
    if (auto usage = sandbox_.usage()) {
        run.cpuSeconds = usage->cpuSeconds;
        run.peakResidentBytes = usage->peakResidentBytes;
        run.residentBytesAtEnd = usage->residentBytes;
    }
    const bool killed = sandbox_.kill();
    run.killed = true;
    run.crashed = sandbox_.process().exitStatus() == QProcess::CrashExit;
    run.exitCode = sandbox_.process().exitCode();
    // The next run begins after every moment of this one, on a whole second:
    // events carry whole seconds, and one of the next run must never read as
    // earlier than its start.
    clock_ = QDateTime::fromSecsSinceEpoch(clock_.toSecsSinceEpoch() + 2, Qt::UTC);
    follow();
    return killed;
}

std::optional<int> DayProgram::quit() {
    follow();
    auto& run = runs_.back();
    if (auto usage = sandbox_.usage()) {
        run.cpuSeconds = usage->cpuSeconds;
        run.peakResidentBytes = usage->peakResidentBytes;
        run.residentBytesAtEnd = usage->residentBytes;
    }
    const auto code = sandbox_.interrupt(120s);
    run.crashed = sandbox_.process().exitStatus() == QProcess::CrashExit;
    run.exitCode = sandbox_.process().exitCode();
    follow();
    return code;
}

bool DayProgram::running() { return sandbox_.process().state() == QProcess::Running; }

bool DayProgram::send(const QJsonObject& event) {
    const auto answer = sandbox_.send(line(event));
    if (answer["ok"].toBool()) return true;
    why_ = line(event).toStdString() + ": " + answer["error"].toString().toStdString();
    return false;
}

QJsonObject DayProgram::state() { return sandbox_.send(R"({"query": "state"})"); }

bool DayProgram::advance(double seconds) {
    if (!send(QJsonObject{{"event", "clock"}, {"advance", seconds}})) return false;
    clock_ = clock_.addMSecs(qint64(seconds * 1000));
    return true;
}

void DayProgram::watch(const std::string& text) { watched_.try_emplace(text, 0); }

std::size_t DayProgram::seen(const std::string& text) const {
    const auto it = watched_.find(text);
    return it == watched_.end() ? 0 : it->second;
}

void DayProgram::follow() {
    for (const auto& l : log_.read()) {
        for (auto& [text, count] : watched_)
            if (l.find(text) != std::string::npos) ++count;
        if (l.find(" ERROR ") != std::string::npos || l.find(" FATAL ") != std::string::npos) errors_.push_back(l);
        if (runs_.empty()) continue;
        std::smatch m;
        if (l.find(": Event (") != std::string::npos && std::regex_search(l, m, eventLine)) {
            runs_.back().logged[std::stoll(m[1].str())] = m[2].str();
            ++eventsLogged_;
        }
        if (l.find(": captured event ") != std::string::npos && std::regex_search(l, m, keptLine)) {
            const auto id = std::stoll(m[1].str());
            auto& run = runs_.back();
            run.events[id] = run.logged.contains(id) ? run.logged[id] : std::string("?");
            ++eventsKept_;
        }
        if (l.find("Enqueuing moment with") != std::string::npos) ++runs_.back().momentsEnqueued;
    }
}

namespace {

// The last `lines` lines of `text`.
std::string lastLines(const std::string& text, std::size_t lines) {
    std::size_t at = text.size();
    for (std::size_t n = 0; n <= lines && at > 0 && at != std::string::npos; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

} // namespace

std::string DayProgram::tail(std::size_t lines) const {
    // Standard error repeats Qt's notes (a raise the offscreen platform cannot
    // do) line after line: its last few lines only, after the log's.
    return lastLines(TempDir::read(sandbox_.log()), lines) + "\n-- standard error:\n" +
           lastLines(TempDir::read(sandbox_.standardErrorFile()), 5);
}

bool DayProgram::until(const std::function<bool()>& done, std::chrono::seconds timeout, const std::function<void()>& nudge) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (nudge) nudge();
        follow();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

} // namespace velmora::test::day
