#include "VelmoraKit/ui/ViewHelpers.h"

#include <algorithm>
#include <set>
#include <vector>

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QFocusEvent>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora {
namespace {

QLinearGradient gradient(const std::vector<QColor>& colors, QPointF start, QPointF end) {
    QLinearGradient g(start, end);
    const auto n = colors.size();
    for (std::size_t i = 0; i < n; ++i) g.setColorAt(n == 1 ? 0.0 : double(i) / double(n - 1), colors[i]);
    return g;
}

// Draws the widget, then paints its drawn pixels with a gradient.
class GradientForegroundEffect final : public QGraphicsEffect {
public:
    GradientForegroundEffect(std::vector<QColor> colors, QObject* parent) : QGraphicsEffect(parent), colors_(std::move(colors)) {}

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (source.isNull()) return;
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&image);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            const QRectF r(QPointF(0, 0), QSizeF(image.size()) / image.devicePixelRatio());
            p.fillRect(r, gradient(colors_, r.topLeft(), r.bottomRight()));
        }
        painter->drawImage(offset, image);
    }

private:
    std::vector<QColor> colors_;
};

// Paints a gradient over the widget's rectangle, then the widget.
class GradientBackgroundEffect final : public QGraphicsEffect {
public:
    GradientBackgroundEffect(std::vector<QColor> colors, QPointF start, QPointF end, QObject* parent)
        : QGraphicsEffect(parent), colors_(std::move(colors)), start_(start), end_(end) {}

protected:
    void draw(QPainter* painter) override {
        const QRectF r = sourceBoundingRect(Qt::LogicalCoordinates);
        const QPointF a(r.left() + start_.x() * r.width(), r.top() + start_.y() * r.height());
        const QPointF b(r.left() + end_.x() * r.width(), r.top() + end_.y() * r.height());
        painter->fillRect(r, gradient(colors_, a, b));
        drawSource(painter);
    }

private:
    std::vector<QColor> colors_;
    QPointF start_, end_;
};

// Draws the widget mirrored top to bottom.
class FlipEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (source.isNull()) return;
        painter->drawImage(offset, source.toImage().mirrored(false, true));
    }
};

// Follows the parent's size and paints the edge borders over it.
class BorderOverlay final : public QWidget {
public:
    BorderOverlay(QWidget& parent, EdgeBorder border, QColor color)
        : QWidget(&parent), border_(std::move(border)), color_(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        parent.installEventFilter(this);
        setGeometry(parent.rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillPath(border_.path(rect()), color_);
    }

private:
    EdgeBorder border_;
    QColor color_;
};

class SizeReader final : public QObject {
public:
    SizeReader(QWidget& view, std::function<void(QSizeF)> onChange) : QObject(&view), onChange_(std::move(onChange)) {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize && onChange_) {
            onChange_(QSizeF(static_cast<QResizeEvent*>(event)->size()));
        }
        return false;
    }

private:
    std::function<void(QSizeF)> onChange_;
};

constexpr double kFocusRingWidth = 2;
// The ring lies this far outside the control, clear of its text and edge
// (two points between them, so their soft edges never share a pixel).
constexpr int kFocusRingOutset = 4;

// The keys the user last pressed: a focus move with the Tab reason is not
// always the Tab key's (a focused control that is hidden, by a page switch or
// a shortcut, hands its focus to the next one with that reason).
class LastInput final : public QObject {
public:
    static LastInput& shared() {
        static LastInput* input = [] {
            auto* made = new LastInput;
            if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(made);
            return made;
        }();
        return *input;
    }
    bool keyboard() const { return keyboard_; }
    // Whether the last key pressed moves the focus (Tab, Shift+Tab).
    bool tabbed() const { return keyboard_ && tabbed_; }
    // Rings shown for the keyboard go when the user takes the mouse.
    void add(QWidget* ring) { rings_.insert(ring); }
    void remove(QWidget* ring) { rings_.erase(ring); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            // Modifiers pressed alone (the Shift of Shift+Tab) leave the last key as it was.
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
            if (!modifier) tabbed_ = key == Qt::Key_Tab || key == Qt::Key_Backtab;
            keyboard_ = true;
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            tabbed_ = false;
            if (keyboard_) {
                keyboard_ = false;
                for (QWidget* ring : std::vector<QWidget*>(rings_.begin(), rings_.end())) ring->hide();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Before any press nothing was tabbed: the focus a window gives its first
    // control as it opens comes with the Tab reason, but from no key.
    bool keyboard_ = true;
    bool tabbed_ = false;
    std::set<QWidget*> rings_;
};

// Drawn round the control, outside its edge, over whatever lies beside it;
// takes no clicks. While hidden it is the control's child; while shown, the
// child of the control's window, so that nothing between clips it, and cut
// only where a scrolled view cuts the control itself.
class FocusRing : public QWidget {
public:
    FocusRing(QWidget& control, QColor color, double cornerRadius)
        : QWidget(&control), control_(&control), color_(std::move(color)), radius_(cornerRadius) {
        LastInput::shared().add(this);
        setObjectName("focusMark");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        control.installEventFilter(this);
        // Shown, the ring belongs to the window: it goes with its control all the same.
        connect(&control, &QObject::destroyed, this, [this] {
            control_ = nullptr;
            if (parent() != nullptr) deleteLater();
        });
    }
    ~FocusRing() override { LastInput::shared().remove(this); }

    QWidget* control() const { return control_; }

    void setLook(const QColor& color, double cornerRadius, std::function<QRect()> area) {
        color_ = color;
        radius_ = cornerRadius;
        area_ = std::move(area);
        if (isVisible()) place();
        update();
    }

    void setVisible(bool visible) override {
        if (!visible) {
            QWidget::setVisible(false);
            followAncestors(false);
            // Back with its control, where a later look-up finds it.
            if (control_ && parentWidget() != control_) setParent(control_);
            return;
        }
        QWidget* window = control_ ? control_->window() : nullptr;
        if (!window || window == control_) return;
        if (parentWidget() != window) setParent(window);
        place();
        followAncestors(true);
        QWidget::setVisible(true);
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_) {
            switch (event->type()) {
            case QEvent::FocusIn: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                // Only the Tab key's moves (and a mnemonic's) are the keyboard's.
                const bool fromKeys = ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && LastInput::shared().tabbed()) ||
                                      (reason == Qt::ShortcutFocusReason && LastInput::shared().keyboard());
                // Coming back with its window or after a popup keeps what it showed.
                const bool back = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
                if (fromKeys || (back && keyboard_ && LastInput::shared().keyboard())) {
                    keyboard_ = true;
                    show();
                } else {
                    keyboard_ = false;
                }
                break;
            }
            case QEvent::FocusOut: {
                const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) keyboard_ = false;
                hide();
                break;
            }
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
            }
        }
        // The control or one of its holders moved, grew or scrolled.
        if (isVisible()) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::LayoutRequest:
                place();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!control_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(visibleArea().translated(-pos()));
        p.setPen(QPen(color_, kFocusRingWidth));
        p.setBrush(Qt::NoBrush);
        const double inset = kFocusRingWidth / 2;
        const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        const double radius = std::max(0.0, std::min({radius_ + kFocusRingOutset - inset, ring.width() / 2, ring.height() / 2}));
        p.drawRoundedRect(ring, radius, radius);
    }

private:
    void place() {
        if (!control_ || !parentWidget()) return;
        const QRect part = area_ ? area_() : control_->rect();
        const QRect shown(control_->mapTo(parentWidget(), part.topLeft()), part.size());
        setGeometry(shown.adjusted(-kFocusRingOutset, -kFocusRingOutset, kFocusRingOutset, kFocusRingOutset));
        update();
    }
    // The part of the window in which the control can be seen: scrolled views
    // cut it. Along an edge of a view that does not cut the control (a card
    // at the top of its list) the ring still shows whole, past that edge.
    QRect visibleArea() const {
        QRect area = parentWidget() ? parentWidget()->rect() : QRect();
        if (!control_) return area;
        const QRect part = area_ ? area_() : control_->rect();
        const QRect ringed(control_->mapTo(parentWidget(), part.topLeft()), part.size());
        for (QWidget* w = control_->parentWidget(); w && w != parentWidget(); w = w->parentWidget()) {
            auto* scroller = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
            if (!scroller || scroller->viewport() != w) continue;
            const QRect view(w->mapTo(parentWidget(), QPoint(0, 0)), w->size());
            QRect allowed = view;
            if (ringed.left() >= view.left()) allowed.setLeft(view.left() - kFocusRingOutset);
            if (ringed.top() >= view.top()) allowed.setTop(view.top() - kFocusRingOutset);
            if (ringed.right() <= view.right()) allowed.setRight(view.right() + kFocusRingOutset);
            if (ringed.bottom() <= view.bottom()) allowed.setBottom(view.bottom() + kFocusRingOutset);
            area &= allowed;
        }
        return area;
    }
    void followAncestors(bool follow) {
        for (auto& a : ancestors_) {
            if (a) a->removeEventFilter(this);
        }
        ancestors_.clear();
        if (!follow || !control_) return;
        for (QWidget* w = control_->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            w->installEventFilter(this);
            ancestors_.emplace_back(w);
        }
    }

    QPointer<QWidget> control_;
    QColor color_;
    double radius_;
    std::function<QRect()> area_;
    bool keyboard_ = false;
    std::vector<QPointer<QWidget>> ancestors_;
};

} // namespace

QPainterPath EdgeBorder::path(const QRectF& r) const {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    for (auto edge : edges) {
        switch (edge) {
        case Edge::top: p.addRect(QRectF(r.left(), r.top(), r.width(), width)); break;
        case Edge::bottom: p.addRect(QRectF(r.left(), r.top() + r.height() - width, r.width(), width)); break;
        case Edge::leading: p.addRect(QRectF(r.left(), r.top(), width, r.height())); break;
        case Edge::trailing: p.addRect(QRectF(r.left() + r.width() - width, r.top(), width, r.height())); break;
        }
    }
    return p;
}

MouseInsideModifier::MouseInsideModifier(QWidget& view, std::function<void(bool)> callback)
    : QObject(&view), mouseIsInside(std::move(callback)) {
    view.setAttribute(Qt::WA_Hover);
    view.installEventFilter(this);
}

bool MouseInsideModifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched != parent()) return false;
    // The toolkit may repeat an enter or a leave; only changes are reported.
    const bool entered = event->type() == QEvent::Enter;
    if ((entered || event->type() == QEvent::Leave) && entered != inside_) {
        inside_ = entered;
        if (mouseIsInside) mouseIsInside(entered);
    }
    return false;
}

Placeholder::Placeholder(QWidget* view, QWidget* placeholder, Qt::Alignment alignment, bool shown)
    : view_(view), placeholder_(placeholder) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Placeholder first, so the view stacks in front of it.
    layout->addWidget(placeholder, 0, 0, alignment);
    layout->addWidget(view, 0, 0, alignment);
    view->raise();
    placeholder->setGraphicsEffect(new QGraphicsOpacityEffect(placeholder));
    setShown(shown);
}

void Placeholder::setShown(bool shown) {
    shown_ = shown;
    static_cast<QGraphicsOpacityEffect*>(placeholder_->graphicsEffect())->setOpacity(shown ? 1.0 : 0.0);
}

void ViewHelpers::gradientForeground(QWidget& view, const std::vector<QColor>& colors) {
    view.setGraphicsEffect(new GradientForegroundEffect(colors, &view));
}

void ViewHelpers::gradientBackground(QWidget& view, const std::vector<QColor>& colors, QPointF startPoint,
                                     QPointF endPoint) {
    view.setGraphicsEffect(new GradientBackgroundEffect(colors, startPoint, endPoint, &view));
}

Placeholder* ViewHelpers::placeholder(QWidget* view, bool when, Qt::Alignment alignment, QWidget* placeholder) {
    return new Placeholder(view, placeholder, alignment, when);
}

void ViewHelpers::flip(QWidget& view) { view.setGraphicsEffect(new FlipEffect(&view)); }

QWidget* ViewHelpers::border(QWidget& view, double width, const std::vector<EdgeBorder::Edge>& edges,
                             const QColor& color) {
    return new BorderOverlay(view, EdgeBorder{width, edges}, color);
}

ViewHelpers::SimpleAlert* ViewHelpers::simpleAlert(QWidget& view, std::function<void(bool)> setIsPresented,
                                                   const QString& title, const QString& message) {
    return new SimpleAlert(view, std::move(setIsPresented), title, message);
}

ViewHelpers::SimpleAlert::SimpleAlert(QWidget& view, std::function<void(bool)> setIsPresented, QString title,
                                      QString message)
    : QObject(&view), view_(&view), setIsPresented_(std::move(setIsPresented)), title_(std::move(title)),
      message_(std::move(message)) {}

void ViewHelpers::SimpleAlert::setPresented(bool presented) {
    if (presented == (box_ != nullptr)) return;
    if (!presented) {
        auto* box = std::exchange(box_, nullptr);
        box->close();
        box->deleteLater();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, title_, message_, QMessageBox::NoButton, view_);
    box->setTextFormat(Qt::PlainText);
    box->addButton(tr("OK"), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box_ = box;
    QObject::connect(box, &QMessageBox::finished, this, [this, box] {
        if (box_ != box) return;
        box_ = nullptr;
        box->deleteLater();
        if (setIsPresented_) setIsPresented_(false);
    });
    box->open();
}

QWidget* ViewHelpers::SimpleAlert::alert() const { return box_; }

void ViewHelpers::readSize(QWidget& view, std::function<void(QSizeF)> onChange) {
    new SizeReader(view, std::move(onChange));
}

QWidget* ViewHelpers::focusMark(QWidget& control, const QColor& color, double cornerRadius) {
    return focusMark(control, color, cornerRadius, {});
}

QWidget* ViewHelpers::focusMark(QWidget& control, const QColor& color, double cornerRadius, std::function<QRect()> area) {
    // By name: the ring has no meta-object of its own to be found by type. A
    // control asking again (after the application's default ring, or to have
    // its ring placed again round a part that moved) sets its look; a shown
    // ring is found with the window that holds it.
    if (auto* existing = control.findChild<QWidget*>("focusMark", Qt::FindDirectChildrenOnly)) {
        if (auto* ring = dynamic_cast<FocusRing*>(existing)) ring->setLook(color, cornerRadius, std::move(area));
        return existing;
    }
    if (QWidget* window = control.window(); window != &control) {
        for (QWidget* shown : window->findChildren<QWidget*>("focusMark", Qt::FindDirectChildrenOnly)) {
            auto* ring = dynamic_cast<FocusRing*>(shown);
            if (!ring || ring->control() != &control) continue;
            ring->setLook(color, cornerRadius, std::move(area));
            return ring;
        }
    }
    auto* ring = new FocusRing(control, color, cornerRadius);
    ring->setLook(color, cornerRadius, std::move(area));
    return ring;
}

MouseInsideModifier* ViewHelpers::whenHovered(QWidget& view, std::function<void(bool)> callback) {
    return new MouseInsideModifier(view, std::move(callback));
}

void ViewHelpers::setCursorPointingHandOnHover(QWidget& view) {
    whenHovered(view, [](bool inside) {
        // Every change waits the same 0.01 s on the main queue, so pushes and
        // pops keep the order of the hover changes.
        DispatchQueue::main().asyncAfter(0.01, [inside] {
            if (inside) {
                QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
            } else {
                QGuiApplication::restoreOverrideCursor();
            }
        });
    });
}

} // namespace velmora
