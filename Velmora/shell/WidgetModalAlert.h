#pragma once
// The application's modal alerts: a message box above ordinary windows, for
// the alerts the frameworks raise through the platform layer (the end of a
// capture pause, for one).
#include <QString>

#include "Platform/ModalAlert.h"

namespace velmora::app {

class WidgetModalAlert final : public platform::ModalAlert {
public:
    // Object name of the alert's window, for tests.
    static constexpr const char* objectName = "modalAlert";

    // Shows a message box with one default button and waits for it to be dismissed.
    void runModal(const platform::AlertRequest& request) override;

    // Makes it the process's alert facility; needs the widget application.
    static void install();
};

} // namespace velmora::app
