#pragma once
// The view of one settings page, made new each time the container builds it.
#include <QWidget>

#include "Velmora/app/SettingsViewModel.h"

namespace velmora::app {

QWidget* makeSettingsPage(SettingsViewModel::Page page, QWidget* parent);

} // namespace velmora::app
