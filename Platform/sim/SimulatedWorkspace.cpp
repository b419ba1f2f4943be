#include "Platform/sim/SimulatedWorkspace.h"

#include <QCoreApplication>

#include "Platform/sim/SimulatedAppleEventManager.h"

#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Platform/sim/SimulatedDesktop.h"

namespace velmora::platform::sim {

std::shared_ptr<SimulatedWorkspace> SimulatedWorkspace::install() {
    auto workspace = std::make_shared<SimulatedWorkspace>();
    Workspace::install(workspace);
    std::weak_ptr<SimulatedWorkspace> weak = workspace;
    SimulatedDesktop::shared().registerFacility("Workspace", [weak] {
        if (auto w = weak.lock()) w->reset();
    });
    return workspace;
}

std::shared_ptr<SimulatedWorkspace> SimulatedWorkspace::current() {
    if (auto s = std::dynamic_pointer_cast<SimulatedWorkspace>(Workspace::shared())) return s;
    return install();
}

std::vector<RunningApplication> SimulatedWorkspace::runningApplications() const {
    std::lock_guard guard(lock_);
    return running_;
}

void SimulatedWorkspace::setRunningApplications(std::vector<RunningApplication> apps) {
    std::lock_guard guard(lock_);
    running_ = std::move(apps);
}

void SimulatedWorkspace::launch(RunningApplication app, bool notify) {
    {
        std::lock_guard guard(lock_);
        std::erase_if(running_, [&](const auto& a) { return a.processIdentifier == app.processIdentifier; });
        if (app.active) {
            for (auto& a : running_) a.active = false;
        }
        running_.push_back(app);
    }
    if (notify) post(WorkspaceNotification::didLaunchApplication, app);
}

bool SimulatedWorkspace::activate(std::int32_t processIdentifier) {
    std::optional<RunningApplication> activated;
    std::optional<RunningApplication> deactivated;
    {
        std::lock_guard guard(lock_);
        if (std::none_of(running_.begin(), running_.end(), [&](const auto& a) { return a.processIdentifier == processIdentifier; })) {
            return false;
        }
        for (auto& a : running_) {
            if (a.active && a.processIdentifier != processIdentifier) {
                a.active = false;
                deactivated = a;
            }
            a.active = a.processIdentifier == processIdentifier;
            if (a.active) activated = a;
        }
    }
    // The one that was active hears first, as on the desktop.
    if (deactivated) post(WorkspaceNotification::didDeactivateApplication, *deactivated);
    post(WorkspaceNotification::didActivateApplication, *activated);
    return true;
}

void SimulatedWorkspace::setFinishedLaunching(std::int32_t processIdentifier, bool finished) {
    std::lock_guard guard(lock_);
    for (auto& a : running_) {
        if (a.processIdentifier == processIdentifier) a.finishedLaunching = finished;
    }
}

bool SimulatedWorkspace::terminate(std::int32_t processIdentifier) {
    std::optional<RunningApplication> gone;
    {
        std::lock_guard guard(lock_);
        for (auto it = running_.begin(); it != running_.end(); ++it) {
            if (it->processIdentifier == processIdentifier) {
                gone = *it;
                running_.erase(it);
                break;
            }
        }
    }
    if (!gone) return false;
    post(WorkspaceNotification::didTerminateApplication, *gone);
    return true;
}

std::optional<RunningApplication> SimulatedWorkspace::frontmostApplication() const {
    std::lock_guard guard(lock_);
    for (const auto& app : running_) {
        if (app.active) return app;
    }
    return std::nullopt;
}

int SimulatedWorkspace::addObserver(WorkspaceNotification notification, Handler handler) {
    std::lock_guard guard(lock_);
    const int token = nextToken_++;
    observers_.emplace(token, Registration{notification, std::move(handler)});
    return token;
}

void SimulatedWorkspace::removeObserver(int token) {
    std::lock_guard guard(lock_);
    observers_.erase(token);
}

void SimulatedWorkspace::post(WorkspaceNotification notification, const RunningApplication& application) {
    std::vector<Handler> handlers;
    {
        std::lock_guard guard(lock_);
        for (const auto& [token, r] : observers_) {
            if (r.notification == notification) handlers.push_back(r.handler);
        }
    }
    for (const auto& h : handlers) h(notification, application);
}

std::optional<std::filesystem::path> SimulatedWorkspace::urlForApplicationToOpen(const std::string& url) const {
    const auto scheme = QUrl(QString::fromStdString(url)).scheme().toLower().toStdString();
    std::lock_guard guard(lock_);
    auto it = defaults_.find(scheme);
    if (it == defaults_.end()) return std::nullopt;
    return it->second;
}

void SimulatedWorkspace::setDefaultApplication(const std::string& scheme, std::optional<std::filesystem::path> application) {
    std::lock_guard guard(lock_);
    if (application) {
        defaults_[scheme] = *application;
    } else {
        defaults_.erase(scheme);
    }
}

std::optional<std::string> SimulatedWorkspace::currentApplicationLocalizedName() const {
    std::lock_guard guard(lock_);
    return currentName_;
}

std::optional<std::filesystem::path> SimulatedWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    std::lock_guard guard(lock_);
    for (const auto& app : installed_) {
        if (app.bundleIdentifier == bundleIdentifier) return app.path;
    }
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> SimulatedWorkspace::bundleInfo(const std::filesystem::path& path) const {
    std::lock_guard guard(lock_);
    for (const auto& app : installed_) {
        if (app.path == path) return app.info;
    }
    return std::nullopt;
}

std::optional<QByteArray> SimulatedWorkspace::iconForFile(const std::filesystem::path& path) const {
    std::lock_guard guard(lock_);
    ++iconRequests_;
    for (auto& app : installed_) {
        if (app.path != path) continue;
        if (!app.icon && app.drawIcon) app.icon = std::exchange(app.drawIcon, nullptr)();
        return app.icon;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> SimulatedWorkspace::applicationDirectories() const {
    std::lock_guard guard(lock_);
    if (!appDirs_.empty()) return appDirs_;
    std::vector<std::filesystem::path> dirs;
    if (const char* home = std::getenv("HOME")) dirs.push_back(std::filesystem::path(home) / "Applications");
    dirs.push_back("/Applications");
    dirs.push_back("/Network/Applications");
    return dirs;
}

namespace {
// A link in the program's own scheme is handed back to the program, as the
// desktop hands it to the application that registered the scheme: a URL-open
// event on the main thread.
void deliverOwnLink(const std::string& url) {
    if (!QString::fromStdString(url).startsWith(QLatin1String("velmora:"), Qt::CaseInsensitive)) return;
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [url] {
        AppleEvent e{kInternetEventClass, kAEGetURL, AppleEvent::Descriptor{}};
        e.directObject->stringValue = url;
        SimulatedAppleEventManager::current()->deliver(e);
    }, Qt::QueuedConnection);
}
} // namespace

void SimulatedWorkspace::openURL(const std::string& url, const std::filesystem::path& application) {
    {
        std::lock_guard guard(lock_);
        opened_.push_back({url, application});
    }
    deliverOwnLink(url);
}

bool SimulatedWorkspace::openURLWithDefaultApplication(const std::string& url) {
    {
        std::lock_guard guard(lock_);
        opened_.push_back({url, std::nullopt});
    }
    deliverOwnLink(url);
    return true;
}

void SimulatedWorkspace::installApplication(InstalledApplication app) {
    std::lock_guard guard(lock_);
    std::erase_if(installed_, [&](const auto& a) { return a.bundleIdentifier == app.bundleIdentifier; });
    installed_.push_back(std::move(app));
}

void SimulatedWorkspace::uninstallApplication(const std::string& bundleIdentifier) {
    std::lock_guard guard(lock_);
    std::erase_if(installed_, [&](const auto& a) { return a.bundleIdentifier == bundleIdentifier; });
}

void SimulatedWorkspace::setCurrentApplicationLocalizedName(std::optional<std::string> name) {
    std::lock_guard guard(lock_);
    currentName_ = std::move(name);
}

void SimulatedWorkspace::setApplicationDirectories(std::vector<std::filesystem::path> dirs) {
    std::lock_guard guard(lock_);
    appDirs_ = std::move(dirs);
}

int SimulatedWorkspace::iconRequests() const {
    std::lock_guard guard(lock_);
    return iconRequests_;
}

std::vector<SimulatedWorkspace::Opened> SimulatedWorkspace::opened() const {
    std::lock_guard guard(lock_);
    return opened_;
}

void SimulatedWorkspace::reset() {
    std::lock_guard guard(lock_);
    running_.clear();
    defaults_.clear();
    installed_.clear();
    currentName_ = "Velmora";
    appDirs_.clear();
    iconRequests_ = 0;
    opened_.clear();
}

} // namespace velmora::platform::sim
