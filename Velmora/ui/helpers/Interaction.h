#pragma once
// Taps that do not move, transparent tables and lists, fading in on every
// appearance, and dismissal by a click outside a view.
#include <functional>
#include <optional>
#include <vector>

#include <QPointF>
#include <QWidget>

class QApplication;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace velmora::app {

// Runs its action on a click released within 0.1 of where it was pressed on
// the screen (a press that drags its window away is no tap).
class TapHandlerView : public QWidget {
public:
    explicit TapHandlerView(std::function<void()> onTapAction, QWidget* parent = nullptr);
    const std::optional<QPointF>& mouseDownLocation() const { return mouseDownLocation_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTapAction_;
    std::optional<QPointF> mouseDownLocation_;  // on the screen
};

// A press of the left button anywhere on `frame` that no child took (its
// padding, icon, placeholder) runs `focus`, which gives the frame's text field
// the focus: the whole frame of a field acts as the field.
void focusOnFrameClick(QWidget& frame, std::function<void()> focus);

// Puts `controls`, in the order given, in the Tab key's order just before
// the first stop inside `area` (or `area` itself): controls made after what
// lies below them (tabs built last, rows rebuilt) are still reached in the
// order they read. Controls that take no Tab stop are passed over.
void tabBefore(const std::vector<QWidget*>& controls, QWidget& area);

// Moves the focus from `page`'s focused control to its next (or previous)
// stop as the page reads: the controls of `groups` one group after the
// other, each group's in the Tab key's own order. Past the last (or before
// the first) it leaves the page as Tab would. A stop in two groups goes
// with the first; the page itself as the last group takes the rest. False,
// and nothing done, when the focus is in no group. A page calls it from
// focusNextPrevChild.
bool tabThroughGroups(QWidget& page, const std::vector<QWidget*>& groups, bool next);

// Every list and table of the application shows the background of the view
// that holds it. The application calls this once at start-up.
void makeTablesTransparent(QApplication& app);

// Fades the view in over 0.25 s each time it comes on screen. For leaf
// views: it sets the view's graphics effect.
class OpacityAnimationModifier : public QObject {
public:
    explicit OpacityAnimationModifier(QWidget& view);
    double animationOpacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGraphicsOpacityEffect* effect_;
    QVariantAnimation* fade_;
};
OpacityAnimationModifier* opacityAnimation(QWidget& view);

// An invisible catcher behind `content`, covering its parent, that runs
// `onPerform` on every click beside the content; clicks on the content reach it.
class OutsideTapDismissModifier : public QWidget {
public:
    OutsideTapDismissModifier(QWidget& content, std::function<void()> onPerform);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow();
    QWidget* content_;
    std::function<void()> onPerform_;
};
OutsideTapDismissModifier* outsideTapDismiss(QWidget& content, std::function<void()> onPerform);

} // namespace velmora::app
