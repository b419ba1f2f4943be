#include "Velmora/ui/helpers/LayoutHelpers.h"

#include <cmath>
#include <memory>

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>

#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {
namespace {

int points(double value) { return static_cast<int>(value); }

class CursorModifier : public QObject {
public:
    CursorModifier(QWidget& view, QCursor cursor) : QObject(&view), cursor_(std::move(cursor)) {
        view.setAttribute(Qt::WA_Hover);
        view.installEventFilter(this);
    }
    ~CursorModifier() override {
        if (pushed_) QGuiApplication::restoreOverrideCursor();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) return false;
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverMove:
        case QEvent::HoverEnter:
            // The equality test keeps the stack from growing with every move.
            if (!pushed_) {
                const QCursor* current = QGuiApplication::overrideCursor();
                if (!current || current->shape() != cursor_.shape() || cursor_.shape() == Qt::BitmapCursor) {
                    QGuiApplication::setOverrideCursor(cursor_);
                    pushed_ = true;
                }
            }
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::Hide:
            if (pushed_) {
                QGuiApplication::restoreOverrideCursor();
                pushed_ = false;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QCursor cursor_;
    bool pushed_ = false;
};

// Registered while the view is shown; events reach the action through the
// main queue, in the order they were yielded.
class ShortcutEventModifier : public QObject {
public:
    ShortcutEventModifier(QWidget& view, ShortcutEventStream stream, std::function<void(ShortcutEventType)> perform)
        : QObject(&view), stream_(std::move(stream)), perform_(std::move(perform)) {
        view.installEventFilter(this);
        if (view.isVisible()) start();
    }
    ~ShortcutEventModifier() override { stop(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            if (event->type() == QEvent::Show) start();
            else if (event->type() == QEvent::Hide) stop();
        }
        return false;
    }

private:
    void start() {
        if (cancel_ || !stream_) return;
        auto alive = std::make_shared<bool>(true);
        alive_ = alive;
        QPointer<ShortcutEventModifier> self(this);
        cancel_ = stream_([alive, self](ShortcutEventType type) {
            DispatchQueue::main().async([alive, self, type] {
                if (*alive && self && self->perform_) self->perform_(type);
            });
        });
        if (!cancel_) cancel_ = [] {};
    }
    void stop() {
        if (alive_) *alive_ = false;  // events still queued are dropped with the task
        alive_.reset();
        if (cancel_) {
            auto cancel = std::move(cancel_);
            cancel_ = nullptr;
            cancel();
        }
    }

    ShortcutEventStream stream_;
    std::function<void(ShortcutEventType)> perform_;
    std::function<void()> cancel_;
    std::shared_ptr<bool> alive_;
};

// Where a widget's first line of text sits: a label from its alignment,
// anything else (a field, a button) with its text centred in its height.
int firstBaseline(const QWidget& widget, int height) {
    const QFontMetrics metrics(widget.font());
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QRect inside = label->contentsRect().isEmpty() ? QRect(0, 0, 0, height) : label->contentsRect();
        const int margin = label->margin();
        if (label->alignment() & Qt::AlignTop) return inside.top() + margin + metrics.ascent();
        if (label->alignment() & Qt::AlignBottom) return inside.top() + height - margin - metrics.descent();
    }
    return (height - metrics.height()) / 2 + metrics.ascent();
}

// Lays its label and its view side by side, their baselines level.
class FormLabeledRow : public QWidget {
public:
    FormLabeledRow(QWidget* view, QWidget* label, QWidget* parent) : QWidget(parent), view_(view), label_(label) {
        setObjectName(QStringLiteral("formLabeled"));
        label_->setParent(this);
        view_->setParent(this);
        if (auto* text = qobject_cast<QLabel*>(label_)) text->setBuddy(view_);
        if (view_->accessibleName().isEmpty()) {
            if (auto* text = qobject_cast<QLabel*>(label_)) view_->setAccessibleName(text->text());
        }
        setSizePolicy(view_->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const Offsets o = offsets();
        return {label_->sizeHint().width() + spacing() + view_->sizeHint().width(),
                std::max(o.label + label_->sizeHint().height(), o.view + view_->sizeHint().height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const Offsets o = offsets();
        const QSize label = label_->sizeHint();
        label_->setGeometry(0, o.label, label.width(), label.height());
        const int left = label.width() + spacing();
        view_->setGeometry(left, o.view, std::max(0, width() - left), view_->sizeHint().height());
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QResizeEvent resize(size(), size());
            resizeEvent(&resize);
        }
        return QWidget::event(event);
    }

private:
    struct Offsets {
        int label = 0;
        int view = 0;
    };
    static int spacing() { return style::defaultSpacing; }
    Offsets offsets() const {
        const int label = firstBaseline(*label_, label_->sizeHint().height());
        const int view = firstBaseline(*view_, view_->sizeHint().height());
        const int line = std::max(label, view);
        return {line - label, line - view};
    }

    QWidget* view_;
    QWidget* label_;
};

} // namespace

QWidget* formLabeled(QWidget* view, QWidget* label, QWidget* parent) { return new FormLabeledRow(view, label, parent); }

void frame(QWidget& view, std::optional<double> side) {
    if (side) view.setFixedSize(points(*side), points(*side));
}

void frameMaxWidth(QWidget& view, double maxWidth, std::optional<double> height) {
    view.setMinimumWidth(0);
    view.setMaximumWidth(std::isinf(maxWidth) ? QWIDGETSIZE_MAX : points(maxWidth));
    if (height) view.setFixedHeight(points(*height));
}

void frameMaxHeight(QWidget& view, std::optional<double> width, double maxHeight) {
    view.setMinimumHeight(0);
    view.setMaximumHeight(std::isinf(maxHeight) ? QWIDGETSIZE_MAX : points(maxHeight));
    if (width) view.setFixedWidth(points(*width));
}

void enabled(QWidget& view, bool isEnabled) { view.setEnabled(isEnabled); }

void cursor(QWidget& view, const QCursor& cursor) { new CursorModifier(view, cursor); }

QWidget* applyIf(bool condition, QWidget* view, const std::function<QWidget*(QWidget*)>& transform) {
    return condition && transform ? transform(view) : view;
}

void onShortcutEvent(QWidget& view, ShortcutEventStream stream, std::function<void(ShortcutEventType)> perform) {
    new ShortcutEventModifier(view, std::move(stream), std::move(perform));
}

void onShortcutEvent(QWidget& view, ShortcutEventStream stream, ShortcutEventType type, std::function<void()> perform) {
    onShortcutEvent(view, std::move(stream), [type, perform = std::move(perform)](ShortcutEventType event) {
        if (event == type && perform) perform();
    });
}

} // namespace velmora::app
