#pragma once
// The application's stored settings with their defaults, read and written
// through the user defaults: nothing is cached here, so every reader sees the
// value last written by any writer. Every change made here is announced on
// `objectWillChange` before it is stored (the turned-off applications are
// announced by the in-process notice `veTurnedOffApplication` instead).
#include <QByteArray>
#include <filesystem>
#include <map>
#include <string>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app {

class SettingsManager {
public:
    struct Change {};
    // Bundle identifier to one stored turn-off choice: the JSON text
    // {"option": "For 1 hour" | "For 1 day" | "Permanently", "startingDate": <persisted date>}
    // ("startingDate" left out when there is none).
    using TurnedOffApplications = std::map<std::string, QByteArray>;

    static SettingsManager& shared();

    bool visualSearch() const;
    void setVisualSearch(bool value);
    bool firstInstallCompleted() const;
    void setFirstInstallCompleted(bool value);
    bool completedOnboarding() const;
    void setCompletedOnboarding(bool value);
    bool showVelmoraInDock() const;
    // Also applies the choice to the application (updateActivationPolicy).
    void setShowVelmoraInDock(bool value);
    bool recordHeadphonesAudio() const;
    void setRecordHeadphonesAudio(bool value);
    bool storeRecordingsLocally() const;
    void setStoreRecordingsLocally(bool value);
    bool autoUpdateOn() const;
    void setAutoUpdateOn(bool value);
    // Where local copies of recordings go: Documents/Velmora unless the key holds a path.
    std::filesystem::path recordingsDirectory() const;
    // Meeting applications recorded without asking (true) or only offered (false).
    std::map<std::string, bool> autoTranscribeApplications() const;
    void setAutoTranscribeApplications(const std::map<std::string, bool>& value);
    // Changes one entry; the whole map is stored back.
    void setAutoTranscribe(const std::string& bundleIdentifier, bool value);
    bool isFirstInstallBeforePermissions() const;
    void setIsFirstInstallBeforePermissions(bool value);
    // The stored choices, or the default list made when the store was created.
    TurnedOffApplications veTurnedOffApplications() const;
    // Stores, reads back and posts `veTurnedOffApplication` with what was read
    // back, synchronously on this thread; no `objectWillChange`.
    void setVeTurnedOffApplications(const TurnedOffApplications& value);
    bool zidozerivEnabled() const;
    void setZidozerivEnabled(bool value);
    bool highlighterEnabled() const;
    void setHighlighterEnabled(bool value);

    // Where the settings page was last opened from; not stored.
    Atomic<telemetry::MDValues> settingsAppearanceSource{telemetry::MDValues::client};

    // The store's change notice; also sent by writers that store through the defaults themselves.
    PassthroughSubject<Change> objectWillChange;
    void sendWillChange() { objectWillChange.send(Change{}); }

    // On the main queue, later: shows the application in the Dock or not, as
    // `showVelmoraInDock` says when the block runs (hidden: also activates it).
    void updateActivationPolicy();
    // Every listed application that is installed, turned off for good from now.
    static TurnedOffApplications defaultTurnedOffApplications();
    // The applications turned off by default, in order.
    static const std::vector<std::string>& defaultTurnedOffBundleIdentifiers();

    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

private:
    SettingsManager();
    template <class T> void store(const VelmoraDefault<T>& setting, const T& value);

    const TurnedOffApplications defaultTurnedOff_;
};

} // namespace velmora::app
