#pragma once
// The state behind the preferences page: its sections, the applications in
// which the dot is turned off (turned back on when their time is up) and the
// per-application choice of automatic transcription.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "Velmora/dot/VETurnOff.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

class SettingsManager;

class PreferencesViewModel : public std::enable_shared_from_this<PreferencesViewModel> {
public:
    enum class Section { general, vmEverywhere, autoTranscription };
    static QString title(Section section);

    struct TurnedOffApp {
        NSImage icon;
        std::string name;
        VETurnOffSelected turnedOffType;
        std::string bundleIdentifier;
    };

    // Loads the list, takes the auto-transcription snapshot and follows every
    // change of the turned-off applications while it lives.
    static std::shared_ptr<PreferencesViewModel> make();
    ~PreferencesViewModel();

    SettingsManager& settings;
    // Sorted by name (case-sensitive, stable); published on the main queue.
    CurrentValueSubject<std::vector<TurnedOffApp>> turnedOffApps{std::vector<TurnedOffApp>{}};
    // The store's choices when the view model was made.
    CurrentValueSubject<std::map<std::string, bool>> autoTranscribeApps{std::map<std::string, bool>{}};

    void loadTurnedOffApps();
    // Replaces every timer: each fires a second before its application's end.
    void scheduleTurnOnTimers(const std::vector<TurnedOffApp>& apps);
    void turnOn(const TurnedOffApp& app);
    void setAutoTranscribe(const std::string& bundleIdentifier, bool enabled);
    std::size_t pendingTimers() const;

private:
    PreferencesViewModel();

    VelmoraNotifications::ObserverToken veTurnedOffObserver_;
    std::vector<ClockTimer> timers_;
};

// "Unnamed app" when the application is not installed or has no name.
std::string applicationName(const std::string& bundleIdentifier);

} // namespace velmora::app
