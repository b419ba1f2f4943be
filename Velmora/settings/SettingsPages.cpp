#include "Velmora/settings/SettingsPages.h"

#include "Velmora/settings/SettingsAccountView.h"
#include "Velmora/settings/SettingsCalendarView.h"
#include "Velmora/settings/SettingsHelpAndSupportView.h"
#include "Velmora/settings/SettingsPreferencesView.h"
#include "Velmora/settings/SettingsPrivacyView.h"
#include "Velmora/settings/SettingsShortcutsView.h"

namespace velmora::app {

QWidget* makeSettingsPage(SettingsViewModel::Page page, QWidget* parent) {
    using Page = SettingsViewModel::Page;
    switch (page) {
    case Page::preferences: return new SettingsPreferencesView(PreferencesViewModel::make(), PreferencesViewModel::Section::general, parent);
    case Page::privacy: return new SettingsPrivacyView(std::make_shared<SettingsPrivacyNavigationViewModel>(), parent);
    case Page::calendars: return new SettingsCalendarView(CredentialsViewModel::shared(), parent);
    case Page::shortcuts: return new SettingsShortcutsView(parent);
    case Page::account: return new SettingsAccountView(parent);
    case Page::help_and_support: return new SettingsHelpAndSupportView(parent);
    }
    return new QWidget(parent);
}

} // namespace velmora::app
