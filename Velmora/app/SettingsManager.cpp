#include "Velmora/app/SettingsManager.h"

#include "Platform/SharedApplication.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"

namespace velmora::app {

namespace {
using Keys = VelmoraDefaults::Keys;
const VelmoraDefault<bool> visualSearchSetting{Keys::visual_search, true};
const VelmoraDefault<bool> firstInstall{Keys::first_install_completed, false};
const VelmoraDefault<bool> onboarding{Keys::completed_onboarding, false};
const VelmoraDefault<bool> showInDock{Keys::show_velmora_in_dock, true};
const VelmoraDefault<bool> headphonesAudio{Keys::record_headphones_audio, true};
const VelmoraDefault<bool> recordingsLocally{Keys::store_recordings_locally, true};
const VelmoraDefault<bool> autoUpdate{Keys::auto_update_on, true};
const VelmoraDefault<std::map<std::string, bool>> autoTranscribe{Keys::auto_transcribe_applications, {}};
const VelmoraDefault<bool> beforePermissions{Keys::is_first_install_before_permissions, true};
const VelmoraDefault<bool> zidozeriv{Keys::zidozeriv_enabled, true};
const VelmoraDefault<bool> highlighter{Keys::highlighter_enabled, true};

VelmoraDefault<std::filesystem::path> recordingsLocation() {
    return {Keys::recordings_location, System::getDocumentsDirectory() / "Velmora" / ""};
}
} // namespace

SettingsManager::SettingsManager() : defaultTurnedOff_(defaultTurnedOffApplications()) {}

SettingsManager& SettingsManager::shared() {
    static SettingsManager* manager = new SettingsManager(); // views and queues may outlive main's return
    return *manager;
}

template <class T> void SettingsManager::store(const VelmoraDefault<T>& setting, const T& value) {
    sendWillChange();
    setting.setWrappedValue(value);
}

bool SettingsManager::visualSearch() const { return visualSearchSetting.wrappedValue(); }
void SettingsManager::setVisualSearch(bool value) { store(visualSearchSetting, value); }
bool SettingsManager::firstInstallCompleted() const { return firstInstall.wrappedValue(); }
void SettingsManager::setFirstInstallCompleted(bool value) { store(firstInstall, value); }
bool SettingsManager::completedOnboarding() const { return onboarding.wrappedValue(); }
void SettingsManager::setCompletedOnboarding(bool value) { store(onboarding, value); }
bool SettingsManager::showVelmoraInDock() const { return showInDock.wrappedValue(); }
void SettingsManager::setShowVelmoraInDock(bool value) {
    store(showInDock, value);
    updateActivationPolicy();
}
bool SettingsManager::recordHeadphonesAudio() const { return headphonesAudio.wrappedValue(); }
void SettingsManager::setRecordHeadphonesAudio(bool value) { store(headphonesAudio, value); }
bool SettingsManager::storeRecordingsLocally() const { return recordingsLocally.wrappedValue(); }
void SettingsManager::setStoreRecordingsLocally(bool value) { store(recordingsLocally, value); }
bool SettingsManager::autoUpdateOn() const { return autoUpdate.wrappedValue(); }
void SettingsManager::setAutoUpdateOn(bool value) { store(autoUpdate, value); }
std::filesystem::path SettingsManager::recordingsDirectory() const { return recordingsLocation().wrappedValue(); }
std::map<std::string, bool> SettingsManager::autoTranscribeApplications() const { return autoTranscribe.wrappedValue(); }
void SettingsManager::setAutoTranscribeApplications(const std::map<std::string, bool>& value) { store(autoTranscribe, value); }
void SettingsManager::setAutoTranscribe(const std::string& bundleIdentifier, bool value) {
    auto applications = autoTranscribeApplications();
    applications[bundleIdentifier] = value;
    store(autoTranscribe, applications);
}
bool SettingsManager::isFirstInstallBeforePermissions() const { return beforePermissions.wrappedValue(); }
void SettingsManager::setIsFirstInstallBeforePermissions(bool value) { store(beforePermissions, value); }
bool SettingsManager::zidozerivEnabled() const { return zidozeriv.wrappedValue(); }
void SettingsManager::setZidozerivEnabled(bool value) { store(zidozeriv, value); }
bool SettingsManager::highlighterEnabled() const { return highlighter.wrappedValue(); }
void SettingsManager::setHighlighterEnabled(bool value) { store(highlighter, value); }

SettingsManager::TurnedOffApplications SettingsManager::veTurnedOffApplications() const {
    return VelmoraDefault<TurnedOffApplications>{Keys::ve_blocked_applications, defaultTurnedOff_}.wrappedValue();
}

void SettingsManager::setVeTurnedOffApplications(const TurnedOffApplications& value) {
    VelmoraDefault<TurnedOffApplications>{Keys::ve_blocked_applications, defaultTurnedOff_}.setWrappedValue(value);
    VelmoraNotifications::post(VelmoraNotifications::veTurnedOffApplication, veTurnedOffApplications());
}

void SettingsManager::updateActivationPolicy() {
    // The store lives as long as the process: nothing to hold weakly.
    DispatchQueue::main().async([] {
        auto application = platform::SharedApplication::shared();
        if (SettingsManager::shared().showVelmoraInDock()) {
            application->setActivationPolicy(platform::ActivationPolicy::regular);
        } else {
            application->setActivationPolicy(platform::ActivationPolicy::accessory);
            application->activate();
        }
    });
}

const std::vector<std::string>& SettingsManager::defaultTurnedOffBundleIdentifiers() {
    static const std::vector<std::string> identifiers = {
        "com.apple.finder",
        "com.apple.Terminal",
        "com.apple.TV",
        "com.apple.dock",
        "com.apple.PhotoBooth",
        "com.apple.systempreferences",
        "com.1password.1password",
        "com.agilebits.onepassword7",
        "com.lastpass.LastPass",
        "com.dashlane.dashlanephonefinal",
        "com.apple.LocalAuthentication.UIAgent",
        "com.apple.keychainaccess",
        "com.tunnelbear.remembear.RememBearOSX",
        "com.tunnelbear.remembear.RememBearHelper",
        "com.stickypassword.Sticky-Password",
        "com.stickypassword.Sticky-Password-Shell",
        "in.sinew.Enpass-Desktop",
        "com.sibersystems.RoboFormMac",
    };
    return identifiers;
}

SettingsManager::TurnedOffApplications SettingsManager::defaultTurnedOffApplications() {
    const auto now = clockNow();
    auto record = JSON::makeDictionary({{"option", JSON("Permanently")}, {"startingDate", velmora::encode(now)}});
    const auto data = record.rawData();
    TurnedOffApplications applications;
    auto workspace = platform::Workspace::shared();
    for (const auto& identifier : defaultTurnedOffBundleIdentifiers()) {
        if (!workspace->urlForApplication(identifier)) continue;
        if (data) applications[identifier] = *data;
    }
    return applications;
}

} // namespace velmora::app
