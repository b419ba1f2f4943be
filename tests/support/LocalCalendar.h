#pragma once
// What the local stack answers about calendars and people: one connected
// Google account with two calendars (switching one on or off is accepted),
// a few events around any time asked for, and a handful of people to name
// speakers after.
#include "support/FakeBackend.h"

namespace velmora::test {

void serveCalendarAndPeople(FakeBackend& backend);

} // namespace velmora::test
