#include "Velmora/shell/WidgetModalAlert.h"

#include <QMessageBox>

namespace velmora::app {

namespace {
// Window levels at or above this float over ordinary windows.
constexpr int kFloatingWindowLevel = 3;
} // namespace

void WidgetModalAlert::runModal(const platform::AlertRequest& request) {
    QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(request.messageText), QMessageBox::Ok);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(request.informativeText));
    if (request.windowLevel >= kFloatingWindowLevel) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void WidgetModalAlert::install() { platform::ModalAlert::install(std::make_shared<WidgetModalAlert>()); }

} // namespace velmora::app
