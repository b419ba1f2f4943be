#include "Zudevoz/browser/BrowserRegister.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <list>
#include <mutex>
#include <set>

#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/capture/DORCaptureBlocklist.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/WindowModelExtensions.h"

namespace zudevoz {

using velmora::Log;
using velmora::VelmoraNotifications;
using velmora::platform::WindowServer;
using velmora::platform::Workspace;

namespace {

// A window belongs to a browser when its owner's name holds one of these.
constexpr std::array<std::string_view, 7> browserNameFragments{"chrome", "brave", "firefox", "safari", "wavebox", "edge", "mighty"};
constexpr std::string_view safariSandboxBroker = "com.apple.Safari.SandboxBroker";

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool namesABrowser(std::string_view name) {
    const std::string lower = lowercased(std::string(name));
    return std::any_of(browserNameFragments.begin(), browserNameFragments.end(),
                       [&](std::string_view f) { return lower.find(f) != std::string::npos; });
}

// A map that forgets its oldest entry once it holds `capacity`.
template <class V> class BoundedMap {
public:
    explicit BoundedMap(std::size_t capacity) : capacity_(capacity) {}
    const V* find(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second.first;
    }
    void set(const std::string& key, V value) {
        if (auto it = values_.find(key); it != values_.end()) {
            it->second.first = std::move(value);
            return;
        }
        while (values_.size() >= capacity_ && !order_.empty()) {
            values_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        values_.emplace(key, std::pair{std::move(value), std::prev(order_.end())});
    }
    std::vector<std::string> keysFor(const V& value) const {
        std::vector<std::string> keys;
        for (const auto& key : order_) {
            if (values_.at(key).first == value) keys.push_back(key);
        }
        return keys;
    }
    void erase(const std::string& key) {
        auto it = values_.find(key);
        if (it == values_.end()) return;
        order_.erase(it->second.second);
        values_.erase(it);
    }
    std::size_t size() const { return values_.size(); }

private:
    std::size_t capacity_;
    std::list<std::string> order_; // oldest first
    std::map<std::string, std::pair<V, std::list<std::string>::iterator>> values_;
};

struct TitleMatch {
    std::optional<std::uint32_t> windowNumber;
    std::optional<std::int32_t> pid;
};

class Register {
public:
    static Register& shared() {
        // Never released: its queue may be in use while statics are torn down.
        static auto* instance = new Register;
        return *instance;
    }

    velmora::DispatchQueue queue{".BrowserRegister"};
    std::mutex recorderLock;
    BrowserRegister::UsageRecorder recorder;

    // The fields below belong to the queue.
    BoundedMap<std::string> knownBIDs{BrowserRegister::maxKnownExtensions};
    BoundedMap<std::uint32_t> knownWIDs{BrowserRegister::maxKnownWindows};
    std::map<std::string, QDateTime> registeredBrowsers;

    bool anyExists() const { return anyExists_; }
    void setAnyExists(bool value) {
        const bool previous = anyExists_;
        anyExists_ = value;
        if (!previous && value) firstSighting();
    }

    void registerBrowser(const std::string& bundleId) {
        if (!registeredBrowsers.contains(bundleId)) {
            Log::debugFormat("remove all dors captured by native browser sensor for browser %@", bundleId);
            DORCaptureBlocklist::blocklist(bundleId);
            DORManager::removeForBundle(bundleId);
        }
        registeredBrowsers[bundleId] = QDateTime::currentDateTime();
    }

    void removeWIDIfExists(std::uint32_t windowId) {
        const auto keys = knownWIDs.keysFor(windowId);
        if (keys.size() >= 2) {
            Log::error("removeWIDIfExists_multipleMatches", [&] {
                return "unexpectedly found multiple browser window ids mapping to the same system WID " + std::to_string(windowId) +
                       " (removing all)";
            });
        }
        for (const auto& key : keys) knownWIDs.erase(key);
    }

    // The browser window whose name begins with `title`, and its owner.
    TitleMatch matchTitle(const std::string& title) const {
        auto list = WindowServer::shared()->windowList(WindowServer::ListOption::all);
        if (!list) {
            Log::error("noWindowInfo", [&] { return "unable to get list of windows to determine bid for window " + title; });
            return {};
        }
        std::vector<velmora::platform::WindowInfo> kept;
        // An empty title begins every window's name: it matches every browser window.
        for (const auto& w : *list) {
            if (!w.hasTitle || !w.ownerName || *w.ownerName == safariSandboxBroker) continue;
            if (namesABrowser(*w.ownerName) && w.title.starts_with(title)) kept.push_back(w);
        }
        if (kept.empty()) {
            Log::error("noWindowsMatchedTitle", [&] { return "could not determine bid - no windows matched with title " + title; });
            return {};
        }
        std::set<std::int32_t> pids;
        for (const auto& w : kept) {
            if (w.ownerPID > 0) pids.insert(w.ownerPID);
        }
        // A window without its owner's process matches nothing.
        if (pids.empty()) {
            Log::error("noWindowsMatchedTitle", [&] { return "could not determine bid - no windows matched with title " + title; });
            return {};
        }
        if (pids.size() >= 2) {
            Log::error("tooManyAppsMatchedTitle", [&] {
                std::set<std::string> owners;
                for (const auto& w : kept) owners.insert(*w.ownerName);
                std::string names = "[";
                for (const auto& o : owners) names += (names.size() > 1 ? ", \"" : "\"") + o + "\"";
                names += "]";
                return "could not determine bid - multiple browser applications " + names + " contain the window title " + title;
            });
            return {};
        }
        const std::int32_t pid = *pids.begin();
        if (kept.size() >= 2) {
            if (auto front = modelWindow::frontmostWindowId()) {
                std::erase_if(kept, [&](const auto& w) { return w.number != *front; });
            }
        }
        if (kept.size() != 1) {
            Log::error("tooManyWindowsMatchedTitle", [&] {
                return "could not determine wid - multiple browser windows for " + std::to_string(pid) + " contains window title " + title;
            });
            return {std::nullopt, pid};
        }
        if (kept.front().number == 0) {
            Log::error("noWindowNumber", [&] {
                return "could not get wid for correct window match for " + title + " (" + std::to_string(pid) + ")";
            });
            return {std::nullopt, pid};
        }
        return {kept.front().number, pid};
    }

    std::optional<std::string> bid(const std::string& extensionId, const std::string& title) {
        if (auto known = knownBIDs.find(extensionId)) return *known;
        const auto match = matchTitle(title);
        if (!match.pid) {
            Log::error("noPID", [&] { return "could not get pid for browser window " + title; });
            return std::nullopt;
        }
        auto app = Workspace::shared()->application(*match.pid);
        if (!app) {
            Log::error("noApp", [&] { return "could not get app for browser window " + title + " and pid " + std::to_string(*match.pid); });
            return std::nullopt;
        }
        if (!app->bundleIdentifier) {
            Log::error("noBID", [&] {
                return "could not get bid for browser window " + title + " and app " +
                       (app->localizedName.empty() ? std::string("(n/a)") : app->localizedName);
            });
            return std::nullopt;
        }
        const std::string bundleId = *app->bundleIdentifier;
        if (!BrowserRegister::isKnownBrowser(bundleId)) {
            Log::error("notABrowser", [&] { return "window " + title + " belongs to " + bundleId + ", which is not a known browser"; });
            return std::nullopt;
        }
        knownBIDs.set(extensionId, bundleId);
        Log::debugFormat("plugin %@ belongs to app with bid %@", extensionId, bundleId);
        return bundleId;
    }

    std::optional<std::uint32_t> wid(const std::string& extensionId, const std::string& title,
                                     const std::optional<std::string>& browserWindowId) {
        if (!browserWindowId) return std::nullopt;
        const std::string key = extensionId + "-" + *browserWindowId;
        if (auto known = knownWIDs.find(key)) return *known;
        const auto match = matchTitle(title);
        if (!match.windowNumber) {
            Log::error("noWID", [&] { return "could not get window id for browser with title " + title; });
            return std::nullopt;
        }
        // A name that merely holds a browser's does not make a browser window.
        const auto owner = Workspace::shared()->application(*match.pid);
        if (!owner || !owner->bundleIdentifier || !BrowserRegister::isKnownBrowser(*owner->bundleIdentifier)) {
            Log::error("notABrowser", [&] { return "window " + title + " does not belong to a known browser"; });
            return std::nullopt;
        }
        knownWIDs.set(key, *match.windowNumber);
        Log::debugFormat("window %@ for plugin %@ has window id %@", *browserWindowId, extensionId, std::to_string(*match.windowNumber));
        return match.windowNumber;
    }

private:
    Register() {
        removeWindowObserver_ = VelmoraNotifications::observe(VelmoraNotifications::windowRemoved, [](const velmora::Notification& n) {
            if (const auto* windowId = n.value<std::uint32_t>("windowId")) BrowserRegister::removeWIDIfExists(*windowId);
        });
    }

    // The first report ever on this machine is remembered once, with a usage event.
    void firstSighting() {
        auto store = velmora::VelmoraDefaults::shared();
        const auto key = std::string(velmora::rawValue(velmora::VelmoraDefaults::Keys::extension_installed));
        const auto stored = store->object(key);
        if (stored && stored->typeId() == QMetaType::Bool) return;
        store->set(key, QVariant(true));
        BrowserRegister::UsageRecorder record;
        {
            std::lock_guard guard(recorderLock);
            record = recorder;
        }
        if (record) {
            record(velmora::telemetry::Command::permission_extension_installed, {});
        } else {
            velmora::Telemetry::recordV2(velmora::telemetry::Command::permission_extension_installed, {});
        }
    }

    VelmoraNotifications::ObserverToken removeWindowObserver_;
    bool anyExists_ = false;
};

} // namespace

void BrowserRegister::add(const std::optional<std::string>& bundleIdentifier) {
    auto& r = Register::shared();
    r.queue.sync([&] { r.setAnyExists(true); });
    if (!bundleIdentifier) return;
    if (!isKnownBrowser(*bundleIdentifier)) {
        Log::warn("notABrowser", [&] { return "not registering " + *bundleIdentifier + ": not a known browser"; });
        return;
    }
    r.queue.sync([&] { r.registerBrowser(*bundleIdentifier); });
}

void BrowserRegister::setAnyExists(bool value) {
    auto& r = Register::shared();
    r.queue.sync([&] { r.setAnyExists(value); });
}

bool BrowserRegister::anyExists() {
    auto& r = Register::shared();
    return r.queue.sync([&] { return r.anyExists(); });
}

bool BrowserRegister::contains(const std::string& bundleIdentifier) {
    auto& r = Register::shared();
    return r.queue.sync([&] { return r.registeredBrowsers.contains(bundleIdentifier); });
}

void BrowserRegister::remove(const std::string& bundleIdentifier) {
    auto& r = Register::shared();
    r.queue.sync([&] { r.registeredBrowsers.erase(bundleIdentifier); });
}

bool BrowserRegister::anyFocused() {
    auto& r = Register::shared();
    return r.queue.sync([&] {
        auto front = Workspace::shared()->frontmostApplication();
        return front && front->bundleIdentifier && r.registeredBrowsers.contains(*front->bundleIdentifier);
    });
}

std::optional<std::string> BrowserRegister::bid(const std::string& extensionId, const std::string& windowTitle) {
    auto& r = Register::shared();
    return r.queue.sync([&] { return r.bid(extensionId, windowTitle); });
}

std::optional<std::uint32_t> BrowserRegister::wid(const std::string& extensionId, const std::string& windowTitle,
                                                  const std::optional<std::string>& browserWindowId) {
    auto& r = Register::shared();
    return r.queue.sync([&] { return r.wid(extensionId, windowTitle, browserWindowId); });
}

void BrowserRegister::setKnownBundleId(const std::string& extensionId, const std::string& bundleId) {
    if (!isKnownBrowser(bundleId)) {
        Log::warn("notABrowser", [&] { return "not remembering " + bundleId + " for plugin " + extensionId + ": not a known browser"; });
        return;
    }
    auto& r = Register::shared();
    r.queue.sync([&] { r.knownBIDs.set(extensionId, bundleId); });
}

void BrowserRegister::setKnownWindowId(const std::string& extensionId, const std::string& browserWindowId, std::uint32_t nativeWindowId) {
    auto& r = Register::shared();
    r.queue.sync([&] { r.knownWIDs.set(extensionId + "-" + browserWindowId, nativeWindowId); });
}

void BrowserRegister::removeWIDIfExists(std::uint32_t windowId) {
    auto& r = Register::shared();
    r.queue.sync([&] { r.removeWIDIfExists(windowId); });
}

std::optional<std::string> BrowserRegister::getDefaultBrowser() {
    auto workspace = Workspace::shared();
    const auto application = workspace->urlForApplicationToOpen("http://");
    if (!application) return std::nullopt;
    const auto info = workspace->bundleInfo(*application);
    if (!info) return std::nullopt;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        if (auto it = info->find(key); it != info->end()) return it->second;
    }
    return std::nullopt;
}

bool BrowserRegister::isKnownBrowser(std::string_view bundleIdentifier) {
    if (bundleIdentifier.empty() || bundleIdentifier == safariSandboxBroker) return false;
    // A part of the identifier that begins with a browser's name ("com.microsoft.edgemac"),
    // not any text that holds one ("com.example.knowledge").
    const std::string lower = lowercased(std::string(bundleIdentifier));
    for (std::size_t start = 0; start <= lower.size();) {
        const std::size_t dot = std::min(lower.find('.', start), lower.size());
        const std::string_view part = std::string_view(lower).substr(start, dot - start);
        for (std::string_view f : browserNameFragments) {
            if (part.starts_with(f)) return true;
        }
        start = dot + 1;
    }
    // Known by the name its windows' owner carries, as windows are matched.
    for (const auto& app : Workspace::shared()->runningApplications()) {
        if (app.bundleIdentifier && *app.bundleIdentifier == bundleIdentifier && namesABrowser(app.localizedName)) return true;
    }
    return false;
}

void BrowserRegister::setUsageRecorder(UsageRecorder recorder) {
    auto& r = Register::shared();
    std::lock_guard guard(r.recorderLock);
    r.recorder = std::move(recorder);
}

std::pair<std::size_t, std::size_t> BrowserRegister::cacheSizesForTesting() {
    auto& r = Register::shared();
    return r.queue.sync([&] { return std::pair{r.knownBIDs.size(), r.knownWIDs.size()}; });
}

} // namespace zudevoz
