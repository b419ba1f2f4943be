#include "Velmora/permissions/PermissionsChecker.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QUrl>

#include "Platform/Bundle.h"
#include "Platform/PermissionStore.h"
#include "Platform/ProtectedFiles.h"
#include "Platform/UserLibrary.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/system/Invocation.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/databases/AppleMessagesDB.h"
#include "Zudevoz/databases/MailDB.h"
#include "Zudevoz/databases/SQLite.h"

namespace velmora::app {

using platform::PermissionStore;
using platform::PrivacyService;

namespace {

std::mutex& executableLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::optional<std::filesystem::path>& executableOverride() {
    static auto* path = new std::optional<std::filesystem::path>;
    return *path;
}
std::atomic<std::chrono::milliseconds::rep>& probeWaitMs() {
    static std::atomic<std::chrono::milliseconds::rep> wait{
        std::chrono::duration_cast<std::chrono::milliseconds>(PermissionsChecker::probeTimeout).count()};
    return wait;
}

// Asks the system for access at most once per run: the prompt is the
// system's, and a second one while the user decides only nags.
void requestAccessOnce(PrivacyService service) {
    static std::atomic<bool> microphoneAsked{false};
    static std::atomic<bool> screenAsked{false};
    auto& asked = service == PrivacyService::microphone ? microphoneAsked : screenAsked;
    if (asked.exchange(true)) return;
    PermissionStore::shared()->requestAccess(service);
}

bool readWhole(const std::filesystem::path& path) { return platform::ProtectedFiles::shared()->read(path).has_value(); }

// What a probe and its late report share: after the wait has ended, the
// report is dropped instead of written into the map the caller copies.
struct ProbeReport {
    std::mutex lock;
    std::condition_variable arrived;
    PermissionMap map;
    bool done = false;
    bool closed = false;
};

} // namespace

const std::map<Permission, std::string>& PermissionsChecker::settingsPaneURLs() {
    static const auto* urls = new std::map<Permission, std::string>{
        {Permission::accessibility, "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
        {Permission::screenRecording, "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
        {Permission::fullDiskAccess, "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"},
        {Permission::microphone, "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"},
        {Permission::plugin, ""},
    };
    return *urls;
}

const std::filesystem::path& PermissionsChecker::cloudTabsDatabase() {
    static const auto* path = new std::filesystem::path(
        std::filesystem::absolute(platform::UserLibrary::shared()->homeDirectory()) / "Library" / "Safari" / "CloudTabs.db");
    return *path;
}

bool PermissionsChecker::isGranted(Permission permission) {
    switch (permission) {
    case Permission::accessibility: return isAccessibilityGranted();
    case Permission::screenRecording: return isScreenRecordingGranted();
    case Permission::fullDiskAccess: return isFullDiskAccessGranted();
    case Permission::microphone: return isMicrophoneGranted();
    case Permission::plugin: return isPluginGranted();
    }
    return false;
}

bool PermissionsChecker::isAccessibilityGranted() { return PermissionStore::shared()->isGranted(PrivacyService::accessibility); }
bool PermissionsChecker::isScreenRecordingGranted() { return PermissionStore::shared()->isGranted(PrivacyService::screenCapture); }
bool PermissionsChecker::isMicrophoneGranted() { return PermissionStore::shared()->isGranted(PrivacyService::microphone); }
bool PermissionsChecker::isPluginGranted() { return zudevoz::BrowserRegister::anyExists(); }

bool PermissionsChecker::isFullDiskAccessGranted() {
    Log::debug("checking if FDA is enabled");
    if (zudevoz::MailDB::shared() && zudevoz::MessagesDB::shared().connection()) {
        Log::debug("mail db/messages db connection works");
        return true;
    }
    const auto& files = *platform::ProtectedFiles::shared();
    if (auto location = files.databaseLocation(cloudTabsDatabase())) {
        if (zudevoz::db::Connection::openReadOnly(*location)) {
            Log::debug("cloud tabs db worked");
            return true;
        }
    }
    for (const char* path : fullDiskAccessProbeFiles) {
        Log::debug([&] { return std::string("checking file: ") + path; });
        if (readWhole(path)) return true;
    }
    const auto home = std::filesystem::absolute(platform::UserLibrary::shared()->homeDirectory());
    for (const char* relative : {"Library/Safari/CloudTabs.db", "Library/Safari/Bookmarks.plist",
                                 "Library/Application Support/com.apple.TCC/TCC.db"}) {
        const auto file = home / relative;
        const auto address = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString().toStdString();
        if (readWhole(file)) {
            Log::debug([&] { return "successfully read content of file " + address; });
            return true;
        }
        Log::debug([&] { return "failed to read content of file " + address; });
    }
    return false;
}

void PermissionsChecker::openSystemSettings(Permission permission) {
    if (permission == Permission::plugin) return;
    const auto& urls = settingsPaneURLs();
    const auto it = urls.find(permission);
    const QUrl url = it == urls.end() ? QUrl() : QUrl(QString::fromStdString(it->second), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) {
        const std::string name(rawValue(permission));
        Log::error("wrongPermissionURLFor" + name, [&] { return "unable to determine permission url to launch for perm " + name; });
        return;
    }
    if (permission == Permission::microphone) requestAccessOnce(PrivacyService::microphone);
    if (permission == Permission::screenRecording) requestAccessOnce(PrivacyService::screenCapture);
    (void)platform::Workspace::shared()->openURLWithDefaultApplication(it->second);
}

void PermissionsChecker::applyProbeReport(const std::string& report, PermissionMap& map) {
    for (const auto& [name, value] : toDictionary(report, "\n", ":")) {
        const auto permission = permissionFromRaw(name);
        if (!permission || *permission == Permission::plugin) continue;
        map[*permission] = value == "YES";
    }
}

void PermissionsChecker::setProbeExecutable(std::optional<std::filesystem::path> executable) {
    std::lock_guard guard(executableLock());
    executableOverride() = std::move(executable);
}

void PermissionsChecker::setProbeWait(std::chrono::milliseconds wait) { probeWaitMs().store(wait.count()); }

std::chrono::milliseconds PermissionsChecker::probeWait() { return std::chrono::milliseconds(probeWaitMs().load()); }

std::filesystem::path PermissionsChecker::probeExecutable() {
    {
        std::lock_guard guard(executableLock());
        if (executableOverride()) return *executableOverride();
    }
    return platform::Bundle::executablePath();
}

PermissionMap PermissionsChecker::probeInChildProcess() {
    auto report = std::make_shared<ProbeReport>();
    report->map[Permission::plugin] = zudevoz::BrowserRegister::anyExists();

    auto invocation = std::make_unique<Invocation>(probeExecutable(), std::vector<std::string>{probeSwitch});
    Invocation* child = invocation.get();
    // The handler runs on the invocation's own thread; the invocation outlives it.
    invocation->run([report, child](const Invocation&) {
        const auto output = child->readOutput();
        std::lock_guard guard(report->lock);
        if (report->closed) {
            Log::debug("permission report came after the wait; dropped");
            return;
        }
        if (!output || output->empty()) {
            Log::debug("no output for permission");
        } else {
            applyProbeReport(*output, report->map);
        }
        report->done = true;
        report->arrived.notify_all();
    });

    PermissionMap result;
    {
        std::unique_lock guard(report->lock);
        if (!report->arrived.wait_for(guard, probeWait(), [&] { return report->done; })) {
            Log::error("wouldBeEnabledCheckTimesOut", "getting permissions from process timed out");
        }
        report->closed = true;
        result = report->map;
    }
    // Ends a child that is still running and waits for its thread.
    invocation.reset();
    return result;
}

} // namespace velmora::app
