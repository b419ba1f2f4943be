#include "Velmora/shell/UpdaterDelegate.h"

#include "Platform/Workspace.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/controls/Activity.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"

namespace velmora::app {

namespace {

using telemetry::Counter;

void count(Counter counter, std::optional<std::string_view> tag = std::nullopt) {
    Telemetry::bump(counter, Telemetry::AggregationMethod::sum, tag, 1);
}

std::string fileOf(const AppcastItem& item) {
    return item.fileURL ? item.fileURL->toString(QUrl::FullyEncoded).toStdString() : std::string();
}

// The idle timer's ticks run here, off the main thread.
DispatchQueue& timerQueue() {
    static auto* queue = makeBundleQueue(".UpdaterIdleTimer").release();
    return *queue;
}

} // namespace

UpdaterDelegate::UpdaterDelegate()
    : system_{[] { return AudioRecorderManager::shared().recordingSession.value() != nullptr; },
              [](double seconds) { return Activity::isActive(seconds); }, [] { return std::chrono::system_clock::now(); }} {}

UpdaterDelegate::~UpdaterDelegate() {
    timerGeneration_.mutate([](int& g) { ++g; });
    for (int token : wakeObservers_) platform::Workspace::shared()->removeObserver(token);
}

void UpdaterDelegate::setSystemForTesting(System system) { system_ = std::move(system); }

std::string UpdaterDelegate::feedURLString() {
    // The distribution host is a deployment setting.
    const auto host = Config::lookup("updates")["host"].text().value_or("https://updates.velmora.app");
    return host + feedPath;
}

std::set<std::string> UpdaterDelegate::allowedChannels() {
    auto profile = Profile::current().load()->value();
    if (!profile) return {};
    if (!Gatekeeper::Condition::of(Gatekeeper::Condition::Kind::employee).allow(*profile)) return {};
    return {"internal"};
}

void UpdaterDelegate::didFinishLoadingAppcast(const Appcast& appcast, const QUrl& feed) {
    if (appcast.items.empty()) {
        count(Counter::updater_appcast_downloaded);
    } else {
        count(Counter::updater_appcast_downloaded, appcast.items.front().version);
    }
    Log::debug([&] { return "appcast url: " + feed.toString().toStdString(); });
    Log::debug([&] { return "appcast has " + std::to_string(appcast.items.size()) + " items."; });
    Log::debug([&] {
        if (appcast.items.empty()) return std::string("Most recent version is N/A [N/A]");
        const auto& first = appcast.items.front();
        return "Most recent version is " + first.displayVersion + " [" + first.version + "]";
    });
}

void UpdaterDelegate::didNotFindUpdate() {
    count(Counter::updater_update_checked_and_none_found);
    Log::debug("update check found no update");
}

void UpdaterDelegate::didFindValidUpdate(const AppcastItem& item) {
    count(Counter::updater_update_checked_and_valid_update_found);
    Log::debugFormat("found valid update %@ at %@", item.version, fileOf(item));
}

void UpdaterDelegate::failedToDownloadUpdate(const AppcastItem&, const UpdaterError& error) {
    count(Counter::updater_update_download_failed);
    Log::error("failedDownload:" + error.localizedDescription, [&] { return "failed to download the update: " + error.description(); });
}

void UpdaterDelegate::didDownloadUpdate(const AppcastItem& item) {
    count(Counter::updater_update_downloaded);
    Log::debug([&] { return "downloaded update \"" + item.version + "\" from " + (item.fileURL ? fileOf(item) : std::string("nil")); });
}

void UpdaterDelegate::didAbortWithError(const UpdaterError& error) {
    if (error.code == UpdaterError::noUpdate) {
        Log::debug("aborting update since user is on latest update");
    } else {
        Log::error("aborted:" + error.localizedDescription, [&] { return "the update was aborted: " + error.description(); });
    }
    // Counted last, so whoever sees the count sees the line.
    count(Counter::updater_update_aborted_with_error);
}

void UpdaterDelegate::userDidSkipThisVersion(const AppcastItem& item) {
    count(Counter::updater_update_was_skipped);
    Log::debug([&] { return "user skipped version \"" + item.version + "\""; });
}

void UpdaterDelegate::willInstallUpdate(const AppcastItem& item) {
    count(Counter::updater_will_install_update);
    Log::debugFormat("will install update %@ from %@", item.version, fileOf(item));
}

std::optional<VelmoraError> UpdaterDelegate::shouldProceedWithUpdate(const AppcastItem&, bool) {
    if (SettingsManager::shared().autoUpdateOn()) {
        Log::debug("auto update is on: the update proceeds");
        return std::nullopt;
    }
    Log::warn(std::nullopt, "auto update is off: the update is ignored");
    return VelmoraError::wrappedError("autoUpdateOff");
}

bool UpdaterDelegate::willInstallUpdateOnQuit(const AppcastItem& item, std::function<void()> installNow) {
    Log::debugFormat("update %@ from %@ scheduled on inactivity or system/screen wake", item.version, fileOf(item));
    installRequestedAt.store(system_.now());
    installCompletionHandler.store(std::move(installNow));
    // A new scheduling replaces the timer of an earlier one.
    const int generation = timerGeneration_.mutate([](int& g) { return ++g; });
    startIdleTimer(generation);
    auto workspace = platform::Workspace::shared();
    for (auto notice : {platform::WorkspaceNotification::didWake, platform::WorkspaceNotification::screensDidWake}) {
        wakeObservers_.push_back(workspace->addObserver(notice, [this](auto, const auto&) {
            DispatchQueue::main().async([this] { immediatelyInstallUpdate(); });
        }));
    }
    // Counted once the install waits, so whoever sees the count sees the schedule.
    count(Counter::updater_update_scheduled);
    return true;
}

void UpdaterDelegate::startIdleTimer(int generation) {
    timerQueue().asyncAfter(INACTIVE_INTERVAL, [this, generation] {
        if (timerGeneration_.load() != generation) return;
        if (tick()) startIdleTimer(generation);
    });
}

bool UpdaterDelegate::tick() {
    if (!installCompletionHandler.load()) return false;
    if (system_.isRecording()) return true;
    if (system_.wasActive(INACTIVE_INTERVAL)) {
        const auto waited = std::chrono::duration<double>(system_.now() - installRequestedAt.load()).count();
        if (waited <= MAX_INSTALL_WAIT_TIME) return true;
        Log::debug("the update has been pending for too long: installing it");
    } else {
        Log::debug("inactivity detected: installing the update");
    }
    DispatchQueue::main().async([this] { immediatelyInstallUpdate(); });
    return false;
}

void UpdaterDelegate::immediatelyInstallUpdate() {
    // A wake during a recording does not end it: the idle timer tries again.
    if (system_.isRecording()) {
        if (installCompletionHandler.load()) Log::debug("a recording runs: the update waits");
        return;
    }
    auto action = installCompletionHandler.mutate([](std::optional<std::function<void()>>& h) { return std::exchange(h, std::nullopt); });
    if (!action) return;
    Log::debug("installing the update now");
    count(Counter::updater_update_installed);
    (*action)();
}

} // namespace velmora::app
