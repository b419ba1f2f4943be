#include "Velmora/developer/DeveloperWindows.h"

#include <QVBoxLayout>

#include "Velmora/shell/StandIn.h"

namespace velmora::app {

namespace {
constexpr int windowWidth = 480;
constexpr int windowHeight = 360;
}

DeveloperWindow::DeveloperWindow(const QString& objectName, const QString& title) : QWidget(nullptr) {
    setObjectName(objectName);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new StandInPage("content", title, {}, {}, this));
    resize(windowWidth, windowHeight);
    show();
}

} // namespace velmora::app
