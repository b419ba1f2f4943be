#include "Velmora/developer/DeveloperWindows.h"

#include "Velmora/shell/StandIn.h"

namespace velmora::app {

StandInDeveloperWindow::StandInDeveloperWindow(const QString& objectName, const QString& title, QSize size)
    : DeveloperWindow(objectName, title, size, Kind::panel) {
    setContent(new StandInPage("content", title, {}, {}));
}

} // namespace velmora::app
