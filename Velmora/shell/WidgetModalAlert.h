#pragma once
// The alerts the frameworks raise through the platform layer (the end of a
// capture pause, for one), shown as the application's own alert (Alerts):
// titled with its name, above ordinary windows, answerable by tests.
#include <QString>

#include "Platform/ModalAlert.h"

namespace velmora::app {

class WidgetModalAlert final : public platform::ModalAlert {
public:
    // Shows the alert with one button, "OK", and waits for it to be dismissed.
    void runModal(const platform::AlertRequest& request) override;

    // Makes it the process's alert facility; needs the widget application.
    static void install();
};

} // namespace velmora::app
