#pragma once
// The application's main menu: About, Hide (which only records that the user
// asked), Close of the main window, "Reset All Settings", Quit, and the edit
// commands. Its shortcuts work in any of the application's windows.
#include <QAction>
#include <QMenuBar>
#include <QString>
#include <functional>

namespace velmora::app {

class AppMenu : public QMenuBar {
public:
    // Main thread. The actions' shortcuts are added to `shortcutHost` too, so
    // that they work where no menu bar is shown.
    AppMenu(const QString& title, QWidget* shortcutHost);

    // The running process's name as the desktop reports it, read once.
    static const QString& applicationName();

    // The commands the status menu offers too: on this desktop no menu bar
    // shows this menu.
    QAction* aboutAction() const { return about_; }
    QAction* resetAction() const { return reset_; }

    void hideApp();
    void dismissAll();
    // Asks first; then forgets everything the installation learnt and ends the process.
    void factoryReset();

    // The steps after the user agreed, off the main thread; ends with `exit(0)`.
    static void resetInstallation();
    // Tests end the reset without ending their process.
    static void setExitForTesting(std::function<void(int)> exit);

private:
    QAction* about_ = nullptr;
    QAction* reset_ = nullptr;
};

} // namespace velmora::app
