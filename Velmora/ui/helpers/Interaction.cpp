#include "Velmora/ui/helpers/Interaction.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QVariantAnimation>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr double tapTolerance = 0.1;
constexpr int fadeMs = 250;
constexpr int catcherSide = 10000;

class TransparentTables : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
            if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
                QPalette palette = view->palette();
                palette.setColor(QPalette::Base, Qt::transparent);
                palette.setColor(QPalette::Window, Qt::transparent);
                view->setPalette(palette);
                view->setFrameShape(QFrame::NoFrame);
                view->viewport()->setAutoFillBackground(false);
                view->setAutoFillBackground(false);
            }
        }
        return false;
    }
};

} // namespace

TapHandlerView::TapHandlerView(std::function<void()> onTapAction, QWidget* parent)
    : QWidget(parent), onTapAction_(std::move(onTapAction)) {}

void TapHandlerView::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    // On the screen, not in the window: a window dragged by the press moves
    // with the pointer, and the drag must still not count as a tap.
    mouseDownLocation_ = event->globalPosition();
}

void TapHandlerView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (!mouseDownLocation_) return;
    const QPointF up = event->globalPosition();
    if (std::abs(up.x() - mouseDownLocation_->x()) <= tapTolerance &&
        std::abs(up.y() - mouseDownLocation_->y()) <= tapTolerance && onTapAction_) {
        onTapAction_();
    }
    mouseDownLocation_.reset();
}

namespace {

class FrameClickFocus final : public QObject {
public:
    FrameClickFocus(QWidget& frame, std::function<void()> focus) : QObject(&frame), focus_(std::move(focus)) {
        frame.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Presses a child took never get here; those it ignored arrive from below.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && focus_) {
            focus_();
        }
        return false;
    }

private:
    std::function<void()> focus_;
};

} // namespace

void focusOnFrameClick(QWidget& frame, std::function<void()> focus) { new FrameClickFocus(frame, std::move(focus)); }

void tabBefore(const std::vector<QWidget*>& controls, QWidget& area) {
    std::vector<QWidget*> moving;
    for (QWidget* c : controls) {
        if (c && (c->focusPolicy() & Qt::TabFocus) && c->window() == area.window()) moving.push_back(c);
    }
    if (moving.empty()) return;
    const auto moved = [&](const QWidget* w) {
        return std::any_of(moving.begin(), moving.end(), [w](QWidget* m) { return m == w || m->isAncestorOf(w); });
    };
    QWidget* next = nullptr;
    QWidget* w = &area;
    do {
        if ((w == &area || area.isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus) && !moved(w)) next = w;
        w = w->nextInFocusChain();
    } while (!next && w != &area);
    if (!next) return;
    // The stop the controls follow: the one before `next`, never a holder of it.
    QWidget* before = nullptr;
    for (QWidget* p = next->previousInFocusChain(); p && p != next; p = p->previousInFocusChain()) {
        if (p->focusPolicy() != Qt::NoFocus && !moved(p) && !p->isAncestorOf(next) && !p->isWindow()) {
            before = p;
            break;
        }
    }
    if (before) QWidget::setTabOrder(before, moving.front());
    for (std::size_t i = 0; i + 1 < moving.size(); ++i) QWidget::setTabOrder(moving[i], moving[i + 1]);
    // `next` was the window's first stop: it follows them instead.
    if (!before) QWidget::setTabOrder(moving.back(), next);
}

namespace {

// A control the Tab key stops at now.
bool isStop(QWidget* w, QWidget* window) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && !w->focusProxy();
}

// The first stop from `from` on along the window's chain (forwards or
// backwards) that lies outside `page`.
QWidget* stopOutside(QWidget& page, QWidget* from, bool next) {
    QWidget* window = page.window();
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (w != &page && !page.isAncestorOf(w) && isStop(w, window)) return w;
    }
    return nullptr;
}

} // namespace

bool tabThroughGroups(QWidget& page, const std::vector<QWidget*>& groups, bool next) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !page.isAncestorOf(focus)) return false;
    QWidget* window = page.window();
    // The window's chain once round: the page's stops in its order, then by group.
    std::vector<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (page.isAncestorOf(w) && isStop(w, window)) chain.push_back(w);
    }
    std::vector<QWidget*> stops;
    for (QWidget* group : groups) {
        if (!group) continue;
        for (QWidget* w : chain) {
            // A stop in two groups goes with the first.
            if ((w == group || group->isAncestorOf(w)) && std::find(stops.begin(), stops.end(), w) == stops.end()) stops.push_back(w);
        }
    }
    const auto at = std::find(stops.begin(), stops.end(), focus);
    if (at == stops.end() || chain.empty()) return false;
    const auto index = at - stops.begin();
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (next ? index + 1 < std::ssize(stops) : index > 0) {
        stops[index + (next ? 1 : -1)]->setFocus(reason);
        return true;
    }
    // Out of the page, as Tab goes from its last stop in the chain (or back from its first).
    QWidget* out = stopOutside(page, next ? chain.back() : chain.front(), next);
    (out ? out : (next ? stops.front() : stops.back()))->setFocus(reason);
    return true;
}

void makeTablesTransparent(QApplication& app) {
    // Once per application, however often it is asked for.
    static constexpr const char* installed = "velmoraTransparentTables";
    if (app.property(installed).toBool()) return;
    app.setProperty(installed, true);
    app.installEventFilter(new TransparentTables(&app));
}

OpacityAnimationModifier::OpacityAnimationModifier(QWidget& view)
    : QObject(&view), effect_(new QGraphicsOpacityEffect(&view)), fade_(new QVariantAnimation(this)) {
    effect_->setOpacity(0);
    view.setGraphicsEffect(effect_);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    QObject::connect(fade_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& v) { effect_->setOpacity(v.toDouble()); });
    view.installEventFilter(this);
    if (view.isVisible()) effect_->setOpacity(1);
}

double OpacityAnimationModifier::animationOpacity() const { return effect_->opacity(); }

bool OpacityAnimationModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Show) {
        // From 0 at once, then eased to 1.
        fade_->stop();
        effect_->setOpacity(0);
        fade_->setDuration(style::duration(fadeMs));
        if (fade_->duration() == 0) effect_->setOpacity(1);
        else fade_->start();
    }
    return false;
}

OpacityAnimationModifier* opacityAnimation(QWidget& view) { return new OpacityAnimationModifier(view); }

OutsideTapDismissModifier::OutsideTapDismissModifier(QWidget& content, std::function<void()> onPerform)
    : QWidget(content.parentWidget()), content_(&content), onPerform_(std::move(onPerform)) {
    // Nearly invisible yet hit by clicks: it paints nothing and takes them.
    setAttribute(Qt::WA_NoSystemBackground);
    content.installEventFilter(this);
    // The catcher lives in the parent: it must go when its content does.
    connect(&content, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
    show();
}

void OutsideTapDismissModifier::follow() {
    QWidget* host = parentWidget();
    if (!host) return;
    // A large square centred on the content, within the parent's bounds.
    const QPoint centre = content_->geometry().center();
    const QRect square(centre.x() - catcherSide / 2, centre.y() - catcherSide / 2, catcherSide, catcherSide);
    setGeometry(square.intersected(host->rect()));
    stackUnder(content_);
}

bool OutsideTapDismissModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show)) {
        follow();
    }
    return false;
}

void OutsideTapDismissModifier::mousePressEvent(QMouseEvent* event) { event->accept(); }

void OutsideTapDismissModifier::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint()) && onPerform_) onPerform_();
}

OutsideTapDismissModifier* outsideTapDismiss(QWidget& content, std::function<void()> onPerform) {
    return new OutsideTapDismissModifier(content, std::move(onPerform));
}

} // namespace velmora::app
