#pragma once
// The meeting page's fixed texts: each is its own key in the "Localizable"
// table, the English text its default; "%@" takes an argument.
#include <vector>

#include <QString>

#include "Velmora/ui/controls/LocalizedStrings.h"

namespace velmora::app {

inline QString localized(const char* key, const std::vector<QString>& arguments = {}) {
    return LocalizedStrings::lookup("Localizable", key, arguments, key);
}

} // namespace velmora::app
