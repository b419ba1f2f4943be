#include "Platform/sim/SimulatedPermissionStore.h"

#include "Platform/sim/SimulatedAudioDevices.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"

namespace velmora::platform::sim {

namespace {

constexpr std::pair<const char*, PrivacyService> scenarioNames[] = {
    {"accessibility", PrivacyService::accessibility},
    {"screenRecording", PrivacyService::screenCapture},
    {"fullDiskAccess", PrivacyService::fullDiskAccess},
    {"microphone", PrivacyService::microphone},
};

constexpr std::pair<const char*, AuthorizationStatus> statusNames[] = {
    {"notDetermined", AuthorizationStatus::notDetermined},
    {"restricted", AuthorizationStatus::restricted},
    {"denied", AuthorizationStatus::denied},
    {"authorized", AuthorizationStatus::authorized},
};

const char* scenarioName(PrivacyService service) {
    for (const auto& [name, s] : scenarioNames) {
        if (s == service) return name;
    }
    return "";
}

// true and false stand for authorized and denied.
std::optional<AuthorizationStatus> statusOf(const QJsonValue& v) {
    if (v.isBool()) return v.toBool() ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
    for (const auto& [name, s] : statusNames) {
        if (v.toString() == QLatin1String(name)) return s;
    }
    return std::nullopt;
}

} // namespace

SimulatedPermissionStore::SimulatedPermissionStore() {
    if (const char* file = std::getenv(environmentVariable); file && *file) file_ = std::filesystem::path(file);
    static std::once_flag once;
    std::call_once(once, [] {
        SimulatedDesktop::shared().registerFacility("PermissionStore", [] {
            if (auto s = std::dynamic_pointer_cast<SimulatedPermissionStore>(PermissionStore::shared())) s->reset();
        });
        // The state query lists each permission as the scenarios name it.
        SimulatedControlChannel::addStatePart("permissions", []() -> QJsonValue {
            QJsonObject out;
            auto store = std::dynamic_pointer_cast<SimulatedPermissionStore>(PermissionStore::shared());
            for (const auto& [name, service] : scenarioNames) {
                const auto status = store ? store->status(service) : AuthorizationStatus::notDetermined;
                for (const auto& [text, s] : statusNames) {
                    if (s == status) out[QLatin1String(name)] = QLatin1String(text);
                }
            }
            return out;
        });
        auto& scenario = SimulatedScenario::shared();
        scenario.registerSection("permissions", [](const QJsonValue& section) -> SimulatedScenario::Result {
            if (!section.isObject()) return std::unexpected(std::string("expected an object"));
            const auto o = section.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                const auto service = serviceFromScenarioName(it.key().toStdString());
                if (!service) return std::unexpected("unknown permission " + it.key().toStdString());
                const auto status = statusOf(it.value());
                if (!status) return std::unexpected("unknown status for " + it.key().toStdString());
                current()->set(*service, *status);
            }
            return {};
        });
        scenario.registerEvent("setPermission", [](const QJsonObject& event) -> SimulatedScenario::Result {
            const auto service = serviceFromScenarioName(event["permission"].toString().toStdString());
            if (!service) return std::unexpected("unknown permission " + event["permission"].toString().toStdString());
            const auto status = statusOf(event["status"]);
            if (!status) return std::unexpected(std::string("unknown status"));
            current()->set(*service, *status);
            return {};
        });
    });
}

std::shared_ptr<SimulatedPermissionStore> SimulatedPermissionStore::install() {
    auto store = std::make_shared<SimulatedPermissionStore>();
    PermissionStore::install(store);
    return store;
}

std::shared_ptr<SimulatedPermissionStore> SimulatedPermissionStore::current() {
    if (auto s = std::dynamic_pointer_cast<SimulatedPermissionStore>(PermissionStore::shared())) return s;
    return install();
}

std::optional<PrivacyService> SimulatedPermissionStore::serviceFromScenarioName(const std::string& name) {
    for (const auto& [n, s] : scenarioNames) {
        if (name == n) return s;
    }
    return std::nullopt;
}

AuthorizationStatus SimulatedPermissionStore::status(PrivacyService service) const {
    std::lock_guard guard(lock_);
    const auto statuses = readLocked();
    auto it = statuses.find(service);
    return it == statuses.end() ? AuthorizationStatus::notDetermined : it->second;
}

bool SimulatedPermissionStore::reset(PrivacyService service, const std::string& bundleIdentifier) {
    std::lock_guard guard(lock_);
    statuses_ = readLocked();
    statuses_.erase(service);
    resets_.emplace_back(service, bundleIdentifier);
    writeLocked();
    return true;
}

void SimulatedPermissionStore::requestAccess(PrivacyService service, std::function<void(bool granted)> answer) {
    bool granted = false;
    {
        std::lock_guard guard(lock_);
        ++requests_[service];
        statuses_ = readLocked();
        auto& status = statuses_[service];
        if (status == AuthorizationStatus::notDetermined) {
            if (auto it = requestAnswers_.find(service); it != requestAnswers_.end()) {
                status = it->second;
                writeLocked();
            }
        }
        granted = status == AuthorizationStatus::authorized;
    }
    if (service == PrivacyService::microphone) {
        SimulatedAudioSystem::shared().adoptMicrophoneAuthorization(MicrophoneAuthorizationStatus(static_cast<int>(this->status(service))));
    }
    if (answer) std::thread([answer = std::move(answer), granted] { answer(granted); }).detach();
}

void SimulatedPermissionStore::setRequestAnswer(PrivacyService service, std::optional<AuthorizationStatus> answer) {
    std::lock_guard guard(lock_);
    if (answer) {
        requestAnswers_[service] = *answer;
    } else {
        requestAnswers_.erase(service);
    }
}

int SimulatedPermissionStore::requests(PrivacyService service) const {
    std::lock_guard guard(lock_);
    auto it = requests_.find(service);
    return it == requests_.end() ? 0 : it->second;
}

void SimulatedPermissionStore::set(PrivacyService service, AuthorizationStatus status) {
    adopt(service, status);
    // The audio system answers for the same microphone permission.
    if (service == PrivacyService::microphone) {
        SimulatedAudioSystem::shared().adoptMicrophoneAuthorization(MicrophoneAuthorizationStatus(static_cast<int>(status)));
    }
}

void SimulatedPermissionStore::adopt(PrivacyService service, AuthorizationStatus status) {
    std::lock_guard guard(lock_);
    statuses_ = readLocked();
    statuses_[service] = status;
    writeLocked();
}

std::vector<std::pair<PrivacyService, std::string>> SimulatedPermissionStore::resets() const {
    std::lock_guard guard(lock_);
    return resets_;
}

bool SimulatedPermissionStore::shareWithChildProcesses(const std::filesystem::path& file) {
    std::lock_guard guard(lock_);
    file_ = file;
    writeLocked();
    if (!QFile::exists(QString::fromStdString(file.string()))) return false;
    ::setenv(environmentVariable, file.c_str(), 1);
    return true;
}

std::optional<std::filesystem::path> SimulatedPermissionStore::sharedFile() const {
    std::lock_guard guard(lock_);
    return file_;
}

void SimulatedPermissionStore::reset() {
    std::lock_guard guard(lock_);
    statuses_.clear();
    resets_.clear();
    requestAnswers_.clear();
    requests_.clear();
    writeLocked();
}

// With a shared file the file holds the truth (another process may have written it).
std::map<PrivacyService, AuthorizationStatus> SimulatedPermissionStore::readLocked() const {
    if (!file_) return statuses_;
    QFile f(QString::fromStdString(file_->string()));
    if (!f.open(QIODevice::ReadOnly)) return statuses_;
    std::map<PrivacyService, AuthorizationStatus> out;
    const auto o = QJsonDocument::fromJson(f.readAll()).object();
    for (const auto& [name, service] : scenarioNames) {
        if (auto s = statusOf(o[QLatin1String(name)])) out[service] = *s;
    }
    return out;
}

void SimulatedPermissionStore::writeLocked() {
    if (!file_) return;
    QJsonObject o;
    for (const auto& [service, status] : statuses_) {
        for (const auto& [name, s] : statusNames) {
            if (s == status) o[QLatin1String(scenarioName(service))] = QLatin1String(name);
        }
    }
    // Written beside itself and renamed over, so a reader finds the old or the
    // new whole. Not synced to the disk: the file lives for this run only
    // (rewritten at the next start), and a sync on a busy disk held up the
    // start by tens, at times hundreds, of milliseconds.
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
    const std::filesystem::path staged = file_->string() + ".writing";
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return;
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, text.constData(), std::size_t(text.size())) == ssize_t(text.size());
    ::close(fd);
    std::error_code error;
    if (written) std::filesystem::rename(staged, *file_, error);
    if (!written || error) std::filesystem::remove(staged, error);
}

} // namespace velmora::platform::sim
