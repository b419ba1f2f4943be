#pragma once
// A developer window: a floating, white, titled window of a fixed first size,
// centred and shown as soon as it is made. Closing only hides it, so whatever
// its content follows keeps running until its owner lets it go.
#include <QSize>
#include <QString>
#include <QWidget>

namespace velmora::app {

class DeveloperWindow : public QWidget {
public:
    // A panel floats without taking the focus from the frontmost application
    // when shown; a plain window activates like any other.
    enum class Kind { panel, window };

    static constexpr QSize wideSize{860, 640};
    static constexpr QSize narrowSize{400, 640};

    DeveloperWindow(const QString& objectName, const QString& title, QSize size, Kind kind);

    // Fills the window; the window owns it.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Visible again and in front of every other window.
    void present();
    // Centred on the screen it is on.
    void centre();

private:
    QWidget* content_ = nullptr;
};

} // namespace velmora::app
