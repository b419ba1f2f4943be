#pragma once
// How the frontmost simulated application answers the keys posted to it, so
// that tests and velmora-desktop see a copy, a paste or a deletion take
// effect: Command-C copies the focused element's selected text to the
// pasteboard (nothing when nothing is selected, or when the application's
// scenario says "copiesNothing"), Delete removes the selection or the
// character before the cursor, Command-V puts the pasteboard's text at the
// cursor. Other keys change nothing.
#include <string>

#include "Platform/KeyEvents.h"

namespace velmora::platform::sim {

namespace keyResponder {

// The frontmost application's answer to one posted event (key-downs only).
void respond(const KeyEvent& event);
// Whether the application's Command-C copies its selection (true unless told otherwise).
void setCopiesSelection(const std::string& bundleIdentifier, bool copies);
void reset();

} // namespace keyResponder

} // namespace velmora::platform::sim
