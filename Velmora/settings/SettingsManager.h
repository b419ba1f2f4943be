#pragma once
// The application's stored settings with their defaults, read and written
// through the user defaults. Every change made here is announced on
// `objectWillChange` before it is stored.
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

class SettingsManager {
public:
    struct Change {};

    static SettingsManager& shared();

    bool firstInstallCompleted() const;
    void setFirstInstallCompleted(bool value);
    bool isFirstInstallBeforePermissions() const;
    void setIsFirstInstallBeforePermissions(bool value);
    bool showVelmoraInDock() const;
    void setShowVelmoraInDock(bool value);
    bool completedOnboarding() const;
    void setCompletedOnboarding(bool value);
    bool autoUpdateOn() const;
    void setAutoUpdateOn(bool value);

    // Where the settings page was last opened from.
    Atomic<telemetry::MDValues> settingsAppearanceSource{telemetry::MDValues::settings};

    // The store's change notice; also sent by writers that store through the defaults themselves.
    PassthroughSubject<Change> objectWillChange;
    void sendWillChange() { objectWillChange.send(Change{}); }

    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

private:
    SettingsManager() = default;
    void store(const VelmoraDefault<bool>& setting, bool value);
};

} // namespace velmora::app
