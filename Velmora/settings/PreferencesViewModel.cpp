#include "Velmora/settings/PreferencesViewModel.h"

#include <algorithm>

#include "Velmora/app/SettingsManager.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppKitHelpers.h"

namespace velmora::app {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

QString PreferencesViewModel::title(Section section) {
    switch (section) {
    case Section::general: return "General";
    case Section::vmEverywhere: return "Hide Dot";
    case Section::autoTranscription: return "Auto Transcribe";
    }
    return {};
}

std::string applicationName(const std::string& bundleIdentifier) {
    auto bundle = Bundle::init(bundleIdentifier);
    auto name = bundle ? bundle->name() : std::nullopt;
    return name.value_or("Unnamed app");
}

PreferencesViewModel::PreferencesViewModel() : settings(SettingsManager::shared()) {}

std::shared_ptr<PreferencesViewModel> PreferencesViewModel::make() {
    std::shared_ptr<PreferencesViewModel> model(new PreferencesViewModel());
    model->loadTurnedOffApps();
    model->autoTranscribeApps.send(model->settings.autoTranscribeApplications());
    std::weak_ptr<PreferencesViewModel> weak = model;
    model->veTurnedOffObserver_ =
        VelmoraNotifications::observe(VelmoraNotifications::veTurnedOffApplication, [weak](const VelmoraNotifications::Notification&) {
            if (auto self = weak.lock()) self->loadTurnedOffApps();
        });
    return model;
}

PreferencesViewModel::~PreferencesViewModel() {
    for (auto& t : timers_) t.invalidate();
    timers_.clear();
    if (veTurnedOffObserver_) VelmoraNotifications::remove(veTurnedOffObserver_);
}

void PreferencesViewModel::loadTurnedOffApps() {
    std::vector<TurnedOffApp> apps;
    for (const auto& [bundleIdentifier, data] : settings.veTurnedOffApplications()) {
        if (!turnOff::isTurnedOff(bundleIdentifier)) continue;
        auto selected = VETurnOffSelected::decode(data);
        if (!selected) continue;
        auto icon = NSImage::getIconFor(bundleIdentifier);
        apps.push_back({icon ? *icon : NSImage::defaultAppIcon(), applicationName(bundleIdentifier), *selected, bundleIdentifier});
    }
    scheduleTurnOnTimers(apps);
    std::weak_ptr<PreferencesViewModel> weak = weak_from_this();
    DispatchQueue::main().async([weak, apps = std::move(apps)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        std::stable_sort(apps.begin(), apps.end(), [](const TurnedOffApp& a, const TurnedOffApp& b) { return a.name < b.name; });
        self->turnedOffApps.send(apps);
    });
}

void PreferencesViewModel::scheduleTurnOnTimers(const std::vector<TurnedOffApp>& apps) {
    for (auto& t : timers_) t.invalidate();
    timers_.clear();
    const QDateTime now = clockNow();
    std::weak_ptr<PreferencesViewModel> weak = weak_from_this();
    for (const auto& app : apps) {
        const auto end = app.turnedOffType.endDate();
        if (!end) continue;
        // A second early, so the dot is back when the time is up.
        const double interval = std::max(0.0, double(now.msecsTo(*end)) / 1000.0 - 1.0);
        timers_.push_back(ClockTimer::scheduled(interval, false, DispatchQueue::main(), [weak, app] {
            if (auto self = weak.lock()) self->turnOn(app);
        }));
    }
}

void PreferencesViewModel::turnOn(const TurnedOffApp& app) {
    auto all = settings.veTurnedOffApplications();
    all.erase(app.bundleIdentifier);
    settings.setVeTurnedOffApplications(all);
    loadTurnedOffApps();
}

void PreferencesViewModel::setAutoTranscribe(const std::string& bundleIdentifier, bool enabled) {
    Telemetry::record(Command::settings_preference_changed,
                      {{MDKeys::source, JSON(rawValue(MDValues::auto_transcribe))},
                       {MDKeys::value, JSON(rawValue(enabled ? MDValues::on : MDValues::off))},
                       {MDKeys::app, JSON(bundleIdentifier)}});
    settings.setAutoTranscribe(bundleIdentifier, enabled);
}

std::size_t PreferencesViewModel::pendingTimers() const {
    return std::count_if(timers_.begin(), timers_.end(), [](const ClockTimer& t) { return t.isValid(); });
}

} // namespace velmora::app
