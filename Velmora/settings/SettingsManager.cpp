#include "Velmora/settings/SettingsManager.h"

namespace velmora::app {

namespace {
using Keys = VelmoraDefaults::Keys;
const VelmoraDefault<bool> firstInstall{Keys::first_install_completed, false};
const VelmoraDefault<bool> beforePermissions{Keys::is_first_install_before_permissions, true};
const VelmoraDefault<bool> showInDock{Keys::show_velmora_in_dock, true};
const VelmoraDefault<bool> onboarding{Keys::completed_onboarding, false};
const VelmoraDefault<bool> autoUpdate{Keys::auto_update_on, true};
} // namespace

SettingsManager& SettingsManager::shared() {
    static SettingsManager* manager = new SettingsManager(); // views and queues may outlive main's return
    return *manager;
}

void SettingsManager::store(const VelmoraDefault<bool>& setting, bool value) {
    sendWillChange();
    setting.setWrappedValue(value);
}

bool SettingsManager::firstInstallCompleted() const { return firstInstall.wrappedValue(); }
void SettingsManager::setFirstInstallCompleted(bool value) { store(firstInstall, value); }
bool SettingsManager::isFirstInstallBeforePermissions() const { return beforePermissions.wrappedValue(); }
void SettingsManager::setIsFirstInstallBeforePermissions(bool value) { store(beforePermissions, value); }
bool SettingsManager::showVelmoraInDock() const { return showInDock.wrappedValue(); }
void SettingsManager::setShowVelmoraInDock(bool value) { store(showInDock, value); }
bool SettingsManager::completedOnboarding() const { return onboarding.wrappedValue(); }
void SettingsManager::setCompletedOnboarding(bool value) { store(onboarding, value); }
bool SettingsManager::autoUpdateOn() const { return autoUpdate.wrappedValue(); }
void SettingsManager::setAutoUpdateOn(bool value) { store(autoUpdate, value); }

} // namespace velmora::app
