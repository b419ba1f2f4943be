#pragma once
// Turning the dot off for one application: for an hour, for a day or for
// good. Choices are kept per bundle identifier by the settings store, each as
// the JSON text {"option": "For 1 hour" | "For 1 day" | "Permanently",
// "startingDate": <persisted date>} ("startingDate" only when known).
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QDateTime>

namespace velmora::app {

enum class VETurnOff { for_1_hour, until_tomorrow, turn_off_permanently };

// The title shown to the user, also the stored text: "For 1 hour", "For 1 day", "Permanently".
std::string_view rawValue(VETurnOff option);
// Exactly the three titles.
std::optional<VETurnOff> turnOffFromRaw(std::string_view raw);
std::span<const VETurnOff> allTurnOffOptions();

struct VETurnOffSelected {
    VETurnOff option;
    std::optional<QDateTime> startingDate;

    // When the choice stops counting: an hour or a calendar day (same local
    // time tomorrow) after its start; none for good or without a start.
    std::optional<QDateTime> endDate() const;

    QByteArray encode() const;
    // None for text that is no such record (unknown option, missing "option").
    static std::optional<VETurnOffSelected> decode(const QByteArray& data);
    bool operator==(const VETurnOffSelected&) const = default;
};

namespace turnOff {

// Whether the dot is off for the application now (`now` for tests).
bool isTurnedOff(const std::string& bundleIdentifier);
bool isTurnedOff(const std::string& bundleIdentifier, const QDateTime& now);
// Stores the choice made now for the application, replacing an earlier one.
void turnOff(const std::string& bundleIdentifier, VETurnOff option);
// Forgets the application's choice.
void turnOn(const std::string& bundleIdentifier);

} // namespace turnOff

} // namespace velmora::app
