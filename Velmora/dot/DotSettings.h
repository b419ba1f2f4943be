#pragma once
// The two settings the dot's text observers read at every notification.
#include "Velmora/app/SettingsManager.h"

namespace velmora::app::dotSettings {

// "highlighter_enabled", true unless turned off.
inline bool highlighterEnabled() { return SettingsManager::shared().highlighterEnabled(); }
// "zidozeriv_enabled", true unless turned off.
inline bool zidozerivEnabled() { return SettingsManager::shared().zidozerivEnabled(); }

} // namespace velmora::app::dotSettings
