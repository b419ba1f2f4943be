#include "Velmora/dot/DotPanel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include "Velmora/dot/DotTypes.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"

namespace velmora::app {

namespace {

bool isTextInput(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)) {
            return true;
        }
        if (w->isWindow()) break;
    }
    return false;
}

} // namespace

DotPanel::DotPanel(std::weak_ptr<VEWindow> owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      owner_(std::move(owner)) {
    setObjectName("dotPanel");
    setProperty(windowRoleProperty, "dotPanel");
    setAttribute(Qt::WA_ShowWithoutActivating);
    style::seeThroughWhereBlending(*this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(int(DOTS_WINDOW_WIDTH), int(DOTS_WINDOW_HEIGHT));
    // Until the content says where it draws, the panel takes no clicks.
    setMask(QRegion(0, 0, 1, 1));
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool ours = now && now->window() == this;
        if (acceptsKeyboard_ && !(ours && isTextInput(now))) setAcceptsKeyboard(false);
    });
}

// Focus moves while the children are deleted: the half-destroyed panel must not hear it.
DotPanel::~DotPanel() { disconnect(focusWatch_); }

void DotPanel::setContent(DotPanelContent* content) {
    if (content_) delete content_.data();
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(rect());
    content->setPlacement(offset_, visibleArea_.isValid() ? visibleArea_ : rect());
    content->show();
    contentInputRegionChanged();
}

void DotPanel::place(QPoint shownTopLeft, QPoint offset, QRect visibleArea) {
    move(shownTopLeft);
    if (offset == offset_ && visibleArea == visibleArea_) return;
    offset_ = offset;
    visibleArea_ = visibleArea;
    if (!content_) return;
    // Placed by a release: the release still goes to what was pressed, where it was.
    if (releasing_) {
        QMetaObject::invokeMethod(this, [this] { if (content_) content_->setPlacement(offset_, visibleArea_.isValid() ? visibleArea_ : rect()); },
                                  Qt::QueuedConnection);
        return;
    }
    content_->setPlacement(offset_, visibleArea_.isValid() ? visibleArea_ : rect());
}

void DotPanel::removeContent() {
    if (content_) delete content_.data();
    content_.clear();
    setMask(QRegion(0, 0, 1, 1));
}

void DotPanel::contentInputRegionChanged() {
    if (!content_) return;
    QRegion region = content_->inputRegion().translated(content_->pos()) & rect();
    // An empty mask would be no mask at all: the whole panel would take clicks.
    if (region.isEmpty()) region = QRegion(0, 0, 1, 1);
    if (region != mask()) setMask(region);
}

void DotPanel::setContentWantsKeyboard(bool wants) { setAcceptsKeyboard(wants); }

bool DotPanel::acceptsKeyboard() const { return acceptsKeyboard_; }

void DotPanel::setAcceptsKeyboard(bool accepts) {
    if (accepts == acceptsKeyboard_) return;
    acceptsKeyboard_ = accepts;
    if (auto* handle = windowHandle()) handle->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    if (accepts && isVisible()) activateWindow();
}

void DotPanel::watchWindow() {
    // Its native window may have been made again (see-through or not): the new one is watched.
    auto* handle = windowHandle();
    if (!handle || handle == watched_) return;
    handle->installEventFilter(this);
    handle->setFlag(Qt::WindowDoesNotAcceptFocus, !acceptsKeyboard_);
    watched_ = handle;
}

void DotPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
}

void DotPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setAcceptsKeyboard(false);
}

void DotPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

bool DotPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != windowHandle()) return QWidget::eventFilter(watched, event);
    auto owner = owner_.lock();
    if (!owner) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint at = mouse->position().toPoint();
        if (isTextInput(childAt(at))) setAcceptsKeyboard(true);
        dragging_ = true;
        owner->mouseDown(mouse->position());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!dragging_ || !(mouse->buttons() & Qt::LeftButton)) return false;
        owner->mouseDragged(mouse->position());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !dragging_) return false;
        dragging_ = false;
        releasing_ = true;
        owner->mouseUp();
        releasing_ = false;
        return false;
    }
    default:
        return false;
    }
}

} // namespace velmora::app
