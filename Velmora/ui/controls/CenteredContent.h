#pragma once
// A container that keeps its content in the middle of whatever space it gets,
// and the round close control of the main window's bar.
#include <functional>

#include <QAbstractButton>
#include <QWidget>

namespace velmora::app {

class CenteredContentView : public QWidget {
public:
    explicit CenteredContentView(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

// A circle in the colour "close", half transparent until the pointer is over
// it, when it turns opaque and shows the cross. A click closes the main
// window; during onboarding it also records that.
class CloseBarButton : public QAbstractButton {
public:
    explicit CloseBarButton(bool isOnboarding, QWidget* parent = nullptr);

    // How a click finds the application's main window, set by the shell at
    // start-up; while it finds none (a view shown on its own), a click
    // closes the window the button sits in. Main thread.
    static void setMainWindowFinder(std::function<QWidget*()> finder);

    bool isHovered() const { return isHovered_; }
    bool isOnboarding() const { return isOnboarding_; }
    // The circle's opacity now.
    double circleOpacity() const { return isHovered_ ? 1.0 : 0.5; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tapped();
    bool isHovered_ = false;
    bool isOnboarding_;
};

} // namespace velmora::app
