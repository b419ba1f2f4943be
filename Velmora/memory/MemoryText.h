#pragma once
// The memory pages' fixed texts, looked up in the strings table "Localizable"
// under their English text, which is also the text shown without a
// translation.
//
//   label->setText(memoryText("Filters"));
#include <vector>

#include <QString>

#include "Velmora/ui/controls/LocalizedStrings.h"

namespace velmora::app {

inline QString memoryText(const char* text, const std::vector<QString>& arguments = {}) {
    return LocalizedStrings::lookup("Localizable", text, arguments, text);
}

} // namespace velmora::app
