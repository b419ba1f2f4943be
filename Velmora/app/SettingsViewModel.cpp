#include "Velmora/app/SettingsViewModel.h"

namespace velmora::app {

std::string_view rawValue(SettingsViewModel::Page page) {
    switch (page) {
    case SettingsViewModel::Page::preferences: return "preferences";
    case SettingsViewModel::Page::privacy: return "privacy";
    case SettingsViewModel::Page::calendars: return "calendars";
    case SettingsViewModel::Page::shortcuts: return "shortcuts";
    case SettingsViewModel::Page::account: return "account";
    case SettingsViewModel::Page::help_and_support: return "help_and_support";
    }
    return {};
}

} // namespace velmora::app
