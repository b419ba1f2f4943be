#include "Velmora/shell/WidgetModalAlert.h"

#include <QEventLoop>
#include <QPointer>
#include <memory>

#include "Velmora/app/Alerts.h"

namespace velmora::app {

void WidgetModalAlert::runModal(const platform::AlertRequest& request) {
    // The application's own alert; the caller waits for it while the main thread's events go on.
    QEventLoop loop;
    auto answered = std::make_shared<bool>(false);
    QPointer<QEventLoop> waiting(&loop);
    Alerts::ask({QString::fromStdString(request.messageText), QString::fromStdString(request.informativeText), {QStringLiteral("OK")}},
                [answered, waiting](int) {
                    *answered = true;
                    if (waiting) waiting->quit();
                });
    if (!*answered) loop.exec();
}

void WidgetModalAlert::install() { platform::ModalAlert::install(std::make_shared<WidgetModalAlert>()); }

} // namespace velmora::app
