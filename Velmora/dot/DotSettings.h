#pragma once
// The two settings the dot's text observers read at every notification.
#include "VelmoraKit/system/VelmoraDefaults.h"

namespace velmora::app::dotSettings {

// "highlighter_enabled", true unless turned off.
inline bool highlighterEnabled() {
    return VelmoraDefault<bool>(VelmoraDefaults::Keys::highlighter_enabled, true).wrappedValue();
}
// "zidozeriv_enabled", true unless turned off.
inline bool zidozerivEnabled() {
    return VelmoraDefault<bool>(VelmoraDefaults::Keys::zidozeriv_enabled, true).wrappedValue();
}

} // namespace velmora::app::dotSettings
