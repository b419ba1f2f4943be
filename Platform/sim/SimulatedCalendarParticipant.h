#pragma once
// A calendar participant whose every answer is set by the test.
#include "Platform/CalendarParticipant.h"

namespace velmora::platform::sim {

struct SimulatedCalendarParticipant final : CalendarParticipant {
    std::int64_t type = 1;
    std::optional<std::string> urlText;
    std::string descriptionText;
    std::optional<QVariant> emailAddress; // absent: does not answer the key

    std::int64_t participantType() const override { return type; }
    std::optional<std::string> url() const override { return urlText; }
    std::string description() const override { return descriptionText; }
    std::optional<QVariant> emailAddressValue() const override { return emailAddress; }
};

} // namespace velmora::platform::sim
