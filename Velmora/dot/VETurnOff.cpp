#include "Velmora/dot/VETurnOff.h"

#include <array>

#include "Velmora/app/SettingsManager.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Persister.h"

namespace velmora::app {

namespace {

constexpr std::array<VETurnOff, 3> options = {VETurnOff::for_1_hour, VETurnOff::until_tomorrow, VETurnOff::turn_off_permanently};

SettingsManager::TurnedOffApplications choices() { return SettingsManager::shared().veTurnedOffApplications(); }
void setChoices(const SettingsManager::TurnedOffApplications& value) { SettingsManager::shared().setVeTurnedOffApplications(value); }
QDateTime now() { return clockNow(); }

} // namespace

std::string_view rawValue(VETurnOff option) {
    switch (option) {
    case VETurnOff::for_1_hour: return "For 1 hour";
    case VETurnOff::until_tomorrow: return "For 1 day";
    case VETurnOff::turn_off_permanently: return "Permanently";
    }
    return {};
}

std::optional<VETurnOff> turnOffFromRaw(std::string_view raw) {
    for (auto option : options) {
        if (rawValue(option) == raw) return option;
    }
    return std::nullopt;
}

std::span<const VETurnOff> allTurnOffOptions() { return options; }

std::optional<QDateTime> VETurnOffSelected::endDate() const {
    if (!startingDate) return std::nullopt;
    switch (option) {
    case VETurnOff::for_1_hour: return startingDate->addSecs(3600);
    // The same local time on the next calendar day, across a clock change too.
    case VETurnOff::until_tomorrow: return startingDate->toLocalTime().addDays(1);
    case VETurnOff::turn_off_permanently: return std::nullopt;
    }
    return std::nullopt;
}

QByteArray VETurnOffSelected::encode() const {
    const JSON title(std::string(rawValue(option)));
    const auto record = startingDate ? JSON::makeDictionary({{"option", title}, {"startingDate", velmora::encode(*startingDate)}})
                                     : JSON::makeDictionary({{"option", title}});
    return record.rawData().value_or(QByteArray());
}

std::optional<VETurnOffSelected> VETurnOffSelected::decode(const QByteArray& data) {
    const auto json = JSON::fromData(std::string_view(data.constData(), std::size_t(data.size())));
    if (!json) return std::nullopt;
    const auto option = (*json)["option"].string();
    if (!option) return std::nullopt;
    const auto known = turnOffFromRaw(*option);
    if (!known) return std::nullopt;
    VETurnOffSelected selected{*known, std::nullopt};
    if (const auto& start = (*json)["startingDate"]; !start.isNull()) {
        auto date = velmora::decode<QDateTime>(start);
        if (date) selected.startingDate = *date;
    }
    return selected;
}

namespace turnOff {

bool isTurnedOff(const std::string& bundleIdentifier) { return isTurnedOff(bundleIdentifier, now()); }

bool isTurnedOff(const std::string& bundleIdentifier, const QDateTime& now) {
    const auto applications = choices();
    const auto entry = applications.find(bundleIdentifier);
    if (entry == applications.end()) return false;
    const auto selected = VETurnOffSelected::decode(entry->second);
    if (!selected) return false;
    if (selected->option == VETurnOff::turn_off_permanently) return true;
    const auto end = selected->endDate();
    return end && now < *end;
}

void turnOff(const std::string& bundleIdentifier, VETurnOff option) {
    auto applications = choices();
    applications[bundleIdentifier] = VETurnOffSelected{option, now()}.encode();
    setChoices(applications);
}

void turnOn(const std::string& bundleIdentifier) {
    auto applications = choices();
    applications.erase(bundleIdentifier);
    setChoices(applications);
}

} // namespace turnOff

} // namespace velmora::app
