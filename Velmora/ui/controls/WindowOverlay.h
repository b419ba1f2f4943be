#pragma once
// Keeps a widget laid over its anchor's window, above everything else there,
// placed by the anchor whenever the anchor or the window moves or resizes;
// hidden while the anchor is hidden. Lists that open below a control use it
// so they are not clipped by the control's own bounds.
#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velmora::app {

class WindowOverlay : public QObject {
public:
    // `place` gets the overlay and returns its top-left in the window.
    WindowOverlay(QWidget& anchor, std::function<QPoint(QWidget& overlay)> place);
    ~WindowOverlay() override;

    // Shows `overlay` (taking it) over the window, replacing any shown before.
    void show(QWidget* overlay);
    // Removes the overlay (deleted later).
    void clear();
    QWidget* overlay() const { return overlay_; }
    void reposition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> anchor_;
    QPointer<QWidget> window_;
    QPointer<QWidget> overlay_;
    std::function<QPoint(QWidget&)> place_;
};

} // namespace velmora::app
