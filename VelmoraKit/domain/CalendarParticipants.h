#pragma once
// Names and e-mail addresses of the participants of the user's calendar events.
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/CalendarParticipant.h"

namespace velmora {

// "unknown", "person", "room", "resource" or "group"; any other value is
// "unknown" and logs a warning.
std::string participantTypeDescription(std::int64_t participantType);

// From a "mailto:" URL, else the "email = ...;" part of the description, else
// the participant's "emailAddress" value when it is text.
std::optional<std::string> participantEmail(const platform::CalendarParticipant& participant);

} // namespace velmora
