#pragma once
// The application's item in the system tray and the owner of its menu: sign
// in, the meeting being transcribed, audio upload, pause and resume of
// capture, deletion of recently captured data, settings and quit, and for
// internal users the developer submenu. The menu is rebuilt from scratch
// whenever what it shows changes.
#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/accounts/AuthState.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/system/Notifications.h"

class QMenu;
class QSystemTrayIcon;

namespace velmora::app {

class MainMaestro;
class MainPresenter;

class StatusBarItem : public QObject {
public:
    enum class PauseOption { for_30_secs, for_15_mins, for_4_hours, until_tomorrow };
    static QString title(PauseOption option);
    static std::string duration(PauseOption option);
    static std::optional<PauseOption> pauseOption(const QString& title);
    // Seconds from `now` to the calendar date one step later ("until tomorrow": the same clock time tomorrow).
    static double interval(PauseOption option, const QDateTime& now = QDateTime::currentDateTime());

    enum class DeleteOption { last_hour, last_day, last_week };
    static QString title(DeleteOption option);
    static QDateTime start(DeleteOption option, const QDateTime& now = QDateTime::currentDateTime());

    StatusBarItem(MainMaestro& mainMaestro, MainPresenter& mainPresenter);
    ~StatusBarItem() override;

    // Absent values stand for the current authentication state and permissions. Main thread.
    void refresh(std::optional<AuthState> authState = std::nullopt, std::optional<PermissionMap> permissions = std::nullopt);

    QMenu& menu() { return *menu_; }
    QSystemTrayIcon& statusItem() { return *statusItem_; }
    // True while the icon shows a recording.
    bool showsRecording() const { return showsRecording_; }

    // The menu's actions.
    void openAuthentication();
    // Brings the main window back, as a click on the application's icon does
    // where the desktop has a dock.
    void openMainWindow();
    void quit();
    void testAudioTranscription();
    void resume();
    void pause(const QString& title);
    void deleteItems(const QString& title);
    void openSettings();
    // The developer submenu's.
    void changeStack(const QString& name);
    void printAccessibilityGraph(const QString& bundleIdentifier);
    void simulatedCrash();
    void triggerBrowserHistoryImport();
    void startCalendarSync();
    void triggerUpdateCheck();
    void resetFirstInstallFlag();
    void resetTutorials();
    void openClientLog();

    // The running applications that have a bundle identifier, in that order.
    static std::vector<std::string> inspectableApplications();

private:
    void buildMenu(const AuthState& authState, const PermissionMap& permissions);
    void updateStatusImage();
    void addRecordingItem(QMenu* menu);
    void addPauseItems(QMenu* menu);
    void addDeleteItems(QMenu* menu);
    void addApplicationItems(QMenu* menu);
    void addInternalSettings(QMenu* menu);
    void menuWillOpen();
    void menuDidClose();

    MainMaestro& mainMaestro_;
    MainPresenter& mainPresenter_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QMenu> menu_;
    QIcon velmora_;
    bool showsRecording_ = false;
    VelmoraNotifications::ObserverToken pausedObserver_;
    VelmoraNotifications::ObserverToken recordingObserver_;
    std::vector<Cancellable> publishers_;
    std::vector<Cancellable> deletions_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace velmora::app
