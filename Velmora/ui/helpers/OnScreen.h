#pragma once
// Whether a view can be seen: shown along with its parents, in a window that
// is neither minimised nor reported unexposed by the window system (as a
// fully covered window is). Looping animations run only while it holds.
#include <functional>

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace velmora::app {

class OnScreenWatch : public QObject {
public:
    // `changed` runs with the new answer each time it changes.
    OnScreenWatch(QWidget* view, std::function<void(bool)> changed);
    bool onScreen() const { return onScreen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recheck();
    QWidget* view_;
    QPointer<QWindow> window_;
    bool exposed_ = false; // as the window's last expose report said
    std::function<void(bool)> changed_;
    bool onScreen_ = false;
};

} // namespace velmora::app
