#pragma once
// Which settings page is shown.
#include <optional>
#include <string_view>

#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class SettingsViewModel {
public:
    enum class Page { preferences, privacy, calendars, shortcuts, account, help_and_support };

    explicit SettingsViewModel(Page page = Page::preferences) : currentPage(page) {}

    // Every assignment is published, also of the page already shown.
    CurrentValueSubject<Page> currentPage;
};

std::string_view rawValue(SettingsViewModel::Page page);

} // namespace velmora::app
