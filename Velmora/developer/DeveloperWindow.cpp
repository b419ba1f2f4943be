#include "Velmora/developer/DeveloperWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

DeveloperWindow::DeveloperWindow(const QString& objectName, const QString& title, QSize size, Kind kind)
    : QWidget(nullptr, (kind == Kind::panel ? Qt::Tool : Qt::Window) | Qt::WindowStaysOnTopHint) {
    setObjectName(objectName);
    setWindowTitle(title);
    // Kept when closed: the owner shows the same window again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (kind == Kind::panel) setAttribute(Qt::WA_ShowWithoutActivating);
    style::setBackgroundColor(*this, Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(size);
    centre();
    present();
}

void DeveloperWindow::setContent(QWidget* content) {
    if (content_) {
        layout()->removeWidget(content_);
        delete content_;
    }
    content_ = content;
    content_->setParent(this);
    layout()->addWidget(content_);
    content_->show();
}

void DeveloperWindow::present() {
    show();
    raise();
}

void DeveloperWindow::centre() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

} // namespace velmora::app
