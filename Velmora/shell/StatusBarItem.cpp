#include "Velmora/shell/StatusBarItem.h"

#include "VelmoraKit/accounts/Profile.h"

#include <QAction>
#include <QCursor>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUrl>
#include <algorithm>
#include <mutex>

#include "Platform/CrashReporting.h"
#include "Platform/Workspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/permissions/PermissionsWatchdog.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/AppMenu.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/permissions/LearnVelmoraManager.h"
#include "Velmora/shell/Updater.h"
#include "Velmora/signin/GCalSync.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Config.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/browser/BrowserHistorySync.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/upload/UploadQueue.h"

namespace velmora::app {

namespace status_bar_item {
namespace {

using State = MainViewModel::State;
using HomeState = MainViewModel::HomeState;
using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr double iconSide = 16;
constexpr StatusBarItem::PauseOption pauseOptions[] = {StatusBarItem::PauseOption::for_30_secs, StatusBarItem::PauseOption::for_15_mins,
                                                       StatusBarItem::PauseOption::for_4_hours, StatusBarItem::PauseOption::until_tomorrow};
constexpr StatusBarItem::DeleteOption deleteOptions[] = {StatusBarItem::DeleteOption::last_hour, StatusBarItem::DeleteOption::last_day,
                                                         StatusBarItem::DeleteOption::last_week};

MDValues flag(bool value) { return value ? MDValues::true_ : MDValues::false_; }

QAction* addItem(QMenu* menu, const QString& title, QObject* context, std::function<void()> action) {
    auto* a = menu->addAction(title);
    a->setObjectName(title);
    if (action) QObject::connect(a, &QAction::triggered, context, [action = std::move(action)] { action(); });
    return a;
}

// A submenu reached through an item of the same title.
QMenu* addSubmenu(QMenu* menu, const QString& title) {
    auto* sub = new QMenu(title, menu);
    sub->setObjectName(title);
    auto* item = menu->addMenu(sub);
    item->setObjectName(title);
    return sub;
}

bool signedOut(const AuthState& s) { return !s.isSignedIn(); }

} // namespace
} // namespace status_bar_item

QString StatusBarItem::title(PauseOption option) {
    switch (option) {
    case PauseOption::for_30_secs: return QStringLiteral("For 30 seconds");
    case PauseOption::for_15_mins: return QStringLiteral("For 15 minutes");
    case PauseOption::for_4_hours: return QStringLiteral("For 4 hours");
    case PauseOption::until_tomorrow: return QStringLiteral("Until tomorrow");
    }
    return {};
}

std::string StatusBarItem::duration(PauseOption option) {
    switch (option) {
    case PauseOption::for_30_secs: return "30 seconds";
    case PauseOption::for_15_mins: return "15 minutes";
    case PauseOption::for_4_hours: return "4 hours";
    case PauseOption::until_tomorrow: return "until tomorrow";
    }
    return {};
}

std::optional<StatusBarItem::PauseOption> StatusBarItem::pauseOption(const QString& text) {
    for (auto option : status_bar_item::pauseOptions) {
        if (title(option) == text) return option;
    }
    return std::nullopt;
}

double StatusBarItem::interval(PauseOption option, const QDateTime& now) {
    QDateTime until;
    switch (option) {
    case PauseOption::for_30_secs: until = now.addSecs(30); break;
    case PauseOption::for_15_mins: until = now.addSecs(15 * 60); break;
    case PauseOption::for_4_hours: until = now.addSecs(4 * 3600); break;
    case PauseOption::until_tomorrow: until = now.addDays(1); break;
    }
    return double(QDateTime::currentDateTime().msecsTo(until)) / 1000.0;
}

QString StatusBarItem::title(DeleteOption option) {
    switch (option) {
    case DeleteOption::last_hour: return QStringLiteral("From Last Hour");
    case DeleteOption::last_day: return QStringLiteral("From Last Day");
    case DeleteOption::last_week: return QStringLiteral("From Last Week");
    }
    return {};
}

QDateTime StatusBarItem::start(DeleteOption option, const QDateTime& now) {
    switch (option) {
    case DeleteOption::last_hour: return now.addSecs(-3600);
    case DeleteOption::last_day: return now.addDays(-1);
    case DeleteOption::last_week: return now.addDays(-7);
    }
    return now;
}

StatusBarItem::StatusBarItem(MainMaestro& mainMaestro, MainPresenter& mainPresenter)
    : mainMaestro_(mainMaestro), mainPresenter_(mainPresenter) {
    velmora_ = QIcon(style::icon("velmora", {status_bar_item::iconSide, status_bar_item::iconSide}));
    // A template: the tray draws it in the bar's own colour where it can.
    velmora_.setIsMask(true);
    // Shown with its picture: a tray item shown bare is warned about.
    statusItem_ = std::make_unique<QSystemTrayIcon>(velmora_);
    menu_ = std::make_unique<QMenu>(QStringLiteral("Velmora"));
    menu_->setObjectName("statusMenu");
    statusItem_->setContextMenu(menu_.get());
    statusItem_->setVisible(true);
    // A left click opens the menu too, as the menu bar's item does.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && !menu_->isVisible()) menu_->popup(QCursor::pos());
    });
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] { menuDidClose(); });

    if (status_bar_item::signedOut(AuthRepository::shared().authState.value())) openAuthentication();

    std::weak_ptr<int> alive = alive_;
    publishers_.push_back(AuthRepository::shared().authState.sink(DispatchQueue::main(), [this, alive](const AuthState& s) {
        if (alive.lock()) refresh(s, std::nullopt);
    }));
    // The developer submenu follows the signed-in profile, which may come after the sign-in itself.
    publishers_.push_back(Profile::current().load()->sink(DispatchQueue::main(), [this, alive](const std::shared_ptr<Profile>&) {
        if (alive.lock()) refresh();
    }));
    publishers_.push_back(PermissionsWatchdog::shared().requiredPermissions.sink(DispatchQueue::main(), [this, alive](const PermissionMap& m) {
        if (alive.lock()) refresh(std::nullopt, m);
    }));
    const auto rebuild = [this, alive](const Notification&) {
        DispatchQueue::main().async([this, alive] {
            if (alive.lock()) refresh();
        });
    };
    pausedObserver_ = VelmoraNotifications::observe(VelmoraNotifications::pausedUpdated, nullptr, &DispatchQueue::main(), rebuild);
    recordingObserver_ = VelmoraNotifications::observe(VelmoraNotifications::recordingStateChanged, nullptr, &DispatchQueue::main(), rebuild);
    refresh();
}

StatusBarItem::~StatusBarItem() {
    VelmoraNotifications::remove(pausedObserver_);
    VelmoraNotifications::remove(recordingObserver_);
    alive_.reset();
}

void StatusBarItem::refresh(std::optional<AuthState> authState, std::optional<PermissionMap> permissions) {
    buildMenu(authState ? *authState : AuthRepository::shared().authState.value(),
              permissions ? *permissions : PermissionsWatchdog::shared().requiredPermissions.value());
}

void StatusBarItem::buildMenu(const AuthState& authState, const PermissionMap& permissions) {
    QMenu* menu = menu_.get();
    menu->clear();
    for (auto* child : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
    if (status_bar_item::signedOut(authState)) {
        status_bar_item::addItem(menu, QStringLiteral("Log In"), this, [this] { openAuthentication(); });
        addApplicationItems(menu);
        status_bar_item::addItem(menu, QStringLiteral("Quit Velmora"), this, [this] { quit(); });
        updateStatusImage();
        return;
    }
    updateStatusImage();
    status_bar_item::addItem(menu, QStringLiteral("Open Velmora"), this, [this] { openMainWindow(); });
    menu->addSeparator();
    if (isComplete(permissions)) {
        addRecordingItem(menu);
        status_bar_item::addItem(menu, QStringLiteral("Upload Audio File"), this, [this] { testAudioTranscription(); });
        menu->addSeparator();
        addPauseItems(menu);
        addDeleteItems(menu);
        menu->addSeparator();
        status_bar_item::addItem(menu, QStringLiteral("Settings"), this, [this] { openSettings(); });
        menu->addSeparator();
    }
    addApplicationItems(menu);
    status_bar_item::addItem(menu, QStringLiteral("Quit Velmora"), this, [this] { quit(); });
    if (Gatekeeper::isEnabled(Gatekeeper::Feature::internal_settings)) {
        menu->addSeparator();
        addInternalSettings(menu);
    }
}

void StatusBarItem::updateStatusImage() {
    const auto session = AudioRecorderManager::shared().recordingSession.value();
    showsRecording_ = session && session->state.value() == RecordingSession::State::started;
    statusItem_->setIcon(showsRecording_ ? QIcon(style::icon("velmora_recording", {status_bar_item::iconSide, status_bar_item::iconSide})) : velmora_);
}

void StatusBarItem::addRecordingItem(QMenu* menu) {
    const auto session = AudioRecorderManager::shared().recordingSession.value();
    if (!session || session->state.value() != RecordingSession::State::started) return;
    const MeetingPlatform platform = session->platform;
    const auto name = platform.fullName();
    auto* item = status_bar_item::addItem(menu, "Transcribing " + QString::fromUtf8(name.data(), qsizetype(name.size())), this, {});
    item->setEnabled(false);
    if (const auto icon = platform.icon()) item->setIcon(QIcon(QIcon(QString::fromStdString(icon->string())).pixmap(int(status_bar_item::iconSide), int(status_bar_item::iconSide))));
    menu->addSeparator();
}

void StatusBarItem::addPauseItems(QMenu* menu) {
    if (zudevoz::Zudevoz::shared().paused()) {
        status_bar_item::addItem(menu, QStringLiteral("Resume Velmora"), this, [this] { resume(); });
        return;
    }
    QMenu* sub = status_bar_item::addSubmenu(menu, QStringLiteral("Pause Velmora"));
    for (auto option : status_bar_item::pauseOptions) {
        if (option == PauseOption::for_15_mins) continue;
        const QString t = title(option);
        status_bar_item::addItem(sub, t, this, [this, t] { pause(t); });
    }
}

void StatusBarItem::addDeleteItems(QMenu* menu) {
    QMenu* sub = status_bar_item::addSubmenu(menu, QStringLiteral("Delete Everything"));
    for (auto option : status_bar_item::deleteOptions) {
        const QString t = title(option);
        status_bar_item::addItem(sub, t, this, [this, t] { deleteItems(t); });
    }
}

// The application menu's About and Reset All Settings, which no menu bar
// shows on this desktop.
void StatusBarItem::addApplicationItems(QMenu* menu) {
    QMenu* sub = status_bar_item::addSubmenu(menu, QStringLiteral("Velmora"));
    sub->addAction(mainPresenter_.appMenu().aboutAction());
    sub->addAction(mainPresenter_.appMenu().resetAction());
}

void StatusBarItem::openMainWindow() {
    if (auto* app = Velmora::shared()) app->applicationShouldHandleReopen(false);
    else mainPresenter_.mainWindow().show(true, telemetry::MDValues::click_on_icon);
}

void StatusBarItem::openAuthentication() {
    DispatchQueue::main().async([this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock()) return;
        Telemetry::recordV2(telemetry::Command::velmora_opened,
                            {{telemetry::MDKeys::modality, telemetry::MDValues::status_bar},
                             {telemetry::MDKeys::onboarding_complete, status_bar_item::flag(SettingsManager::shared().completedOnboarding())},
                             {telemetry::MDKeys::login_status, status_bar_item::flag(!status_bar_item::signedOut(AuthRepository::shared().authState.value()))}});
        mainMaestro_.presenter().show(status_bar_item::State::signedOut());
    });
}

void StatusBarItem::quit() { QCoreApplication::quit(); }

void StatusBarItem::testAudioTranscription() { mainPresenter_.displayAudioTranscription(); }

void StatusBarItem::resume() { zudevoz::Zudevoz::shared().resume(); }

void StatusBarItem::pause(const QString& text) {
    const auto option = pauseOption(text);
    if (!option) {
        Log::error(std::nullopt, [&] { return "Unsupported option: " + text.toStdString(); });
        return;
    }
    Telemetry::record(telemetry::Command::paused, {{telemetry::MDKeys::duration, JSON(duration(*option))}});
    zudevoz::Zudevoz::shared().pause(interval(*option));
}

void StatusBarItem::deleteItems(const QString& text) {
    std::optional<DeleteOption> option;
    for (auto o : status_bar_item::deleteOptions) {
        if (title(o) == text) option = o;
    }
    if (!option) {
        Log::error(std::nullopt, [&] { return "Unsupported option: " + text.toStdString(); });
        return;
    }
    AlertQuestion question{"Delete all items Velmora has captured " + text.toLower() + "?",
                           QStringLiteral("This action will take a few minutes and cannot be undone."),
                           {"Yes, Delete All Items " + text, QStringLiteral("Cancel")}};
    Alerts::ask(question, [this, text, option = *option, alive = std::weak_ptr<int>(alive_)](int answer) {
        if (answer != 0 || !alive.lock()) return;
        const telemetry::MDValues value = option == DeleteOption::last_hour ? telemetry::MDValues::last_hour
                               : option == DeleteOption::last_day ? telemetry::MDValues::last_day
                                                                   : telemetry::MDValues::last_week;
        Telemetry::recordV2(telemetry::Command::delete_everything_clicked, {{telemetry::MDKeys::value, value}});
        const std::string since = Persister::dateFormatter().string(start(option).toUTC());
        zudevoz::DORManager::resetCachedIds(std::nullopt);
        struct Results {
            std::mutex lock;
            std::vector<Cloud::Request::Result> list;
        };
        auto results = std::make_shared<Results>();
        const auto finished = [this, text, results, alive](Cloud::Request::Result r) {
            std::lock_guard guard(results->lock);
            results->list.push_back(std::move(r));
            if (results->list.size() < 3) return;
            bool failed = false;
            for (const auto& x : results->list) failed = failed || !x;
            DispatchQueue::main().async([this, text, failed, alive] {
                if (!alive.lock()) return;
                deletions_.clear();
                Alerts::tell(failed ? "Velmora Failed to Delete All Items " + text + ". Please try again." : "Velmora Deleted All Items " + text + "!");
            });
        };
        deletions_.push_back(Cloud::deleteEvents(since).callAsync(finished));
        deletions_.push_back(Cloud::deleteItems(since).callAsync(finished));
        deletions_.push_back(Cloud::deleteMoments(since).callAsync(finished));
    });
}

void StatusBarItem::openSettings() {
    const auto text = [](bool v) { return JSON(v ? "true" : "false"); };
    Telemetry::record(telemetry::Command::velmora_opened, {{telemetry::MDKeys::onStart, JSON("false")},
                                                {telemetry::MDKeys::modality, JSON("status_bar")},
                                                {telemetry::MDKeys::source, JSON("settings_page_opened")},
                                                {telemetry::MDKeys::onboarding_complete, text(SettingsManager::shared().completedOnboarding())},
                                                {telemetry::MDKeys::login_status, text(!status_bar_item::signedOut(AuthRepository::shared().authState.value()))}});
    // Stored first: the page reads its source as it appears, which may be at once.
    SettingsManager::shared().settingsAppearanceSource.store(telemetry::MDValues::status_bar);
    mainMaestro_.presenter().show(status_bar_item::State::landing(status_bar_item::HomeState::settings(SettingsViewModel::Page::preferences)));
}

void StatusBarItem::menuWillOpen() { Telemetry::record(telemetry::Command::velmora_status_bar_icon_clicked, {}); }

void StatusBarItem::menuDidClose() {
    // Rebuilt once the menu has gone, not while its actions still run.
    DispatchQueue::main().async([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) refresh();
    });
}

// ---- Internal settings ----------------------------------------------------------

std::vector<std::string> StatusBarItem::inspectableApplications() {
    std::vector<std::string> ids;
    for (const auto& app : platform::Workspace::shared()->runningApplications()) {
        if (app.bundleIdentifier) ids.push_back(*app.bundleIdentifier);
    }
    std::stable_sort(ids.begin(), ids.end());
    return ids;
}

void StatusBarItem::addInternalSettings(QMenu* menu) {
    for (auto* a : menu->actions()) {
        if (a->text() == QStringLiteral("Internal Settings")) return;
    }
    QMenu* internal = status_bar_item::addSubmenu(menu, QStringLiteral("Internal Settings"));
    QMenu* stacks = status_bar_item::addSubmenu(internal, QStringLiteral("Choose Stack"));
    QMenu* graphs = status_bar_item::addSubmenu(internal, QStringLiteral("Print Accessibility Graph"));
    std::vector<std::string> names;
    for (const auto& [name, config] : Cloud::shared().apis()) names.push_back(name);
    std::sort(names.begin(), names.end());
    const auto active = Cloud::shared().activeStack();
    for (const auto& name : names) {
        const QString n = QString::fromStdString(name);
        auto* item = status_bar_item::addItem(stacks, n, this, [this, n] { changeStack(n); });
        item->setCheckable(true);
        item->setChecked(active == name);
    }
    internal->addSeparator();
    status_bar_item::addItem(internal, QStringLiteral("Simulate a crash"), this, [this] { simulatedCrash(); });
    status_bar_item::addItem(internal, QStringLiteral("Import browser history"), this, [this] { triggerBrowserHistoryImport(); });
    status_bar_item::addItem(internal, QStringLiteral("Sync Google Calendar"), this, [this] { startCalendarSync(); });
    status_bar_item::addItem(internal, QStringLiteral("Trigger an update check"), this, [this] { triggerUpdateCheck(); });
    status_bar_item::addItem(internal, QStringLiteral("Reset First Install Flag"), this, [this] { resetFirstInstallFlag(); });
    status_bar_item::addItem(internal, QStringLiteral("Reset tutorials"), this, [this] { resetTutorials(); });
    status_bar_item::addItem(internal, QStringLiteral("Find client log"), this, [this] { openClientLog(); });
    status_bar_item::addItem(internal, QStringLiteral("Display Event Stream"), this, [this] { mainPresenter_.displayEventStream(); });
    status_bar_item::addItem(internal, QStringLiteral("Display DOR list"), this, [this] { mainPresenter_.displayDORList(); });
    status_bar_item::addItem(internal, QStringLiteral("Display Telemetry list"), this, [this] { mainPresenter_.displayTelemetryList(); });
    status_bar_item::addItem(internal, QStringLiteral("Display Extension Debug Panel"), this, [this] { mainPresenter_.displayExtensionDebugWindow(); });
    status_bar_item::addItem(internal, QStringLiteral("Display Upload Queue"), this, [this] { mainPresenter_.displayUploadQueue(); });
    for (const auto& id : inspectableApplications()) {
        const QString bid = QString::fromStdString(id);
        status_bar_item::addItem(graphs, bid, this, [this, bid] { printAccessibilityGraph(bid); });
    }
}

void StatusBarItem::changeStack(const QString& name) {
    Log::debugFormat("changing stack to %@", name.toStdString());
    // A session belongs to the stack that issued it: the user signs out before the backend changes.
    auto switchStack = [this, name, alive = std::weak_ptr<int>(alive_)] {
        DispatchQueue::main().async([this, name, alive] {
            if (!alive.lock()) return;
            zudevoz::UploadQueue::shared().reset();
            Cloud::shared().configure(name.toStdString());
            refresh();
        });
    };
    if (AuthRepository::shared().authState.value().isSignedIn()) {
        AuthRepository::shared().signOut().onComplete([switchStack](const auto&) { switchStack(); });
    } else {
        switchStack();
    }
}

void StatusBarItem::printAccessibilityGraph(const QString& bundleIdentifier) {
    zudevoz::Zudevoz::shared().printAccessibilityGraph(bundleIdentifier.toStdString());
}

void StatusBarItem::simulatedCrash() {
    Log::warn(std::nullopt, "About to simulate a crash");
    platform::CrashReporting::shared()->notify("Simulated Crash");
}

void StatusBarItem::triggerBrowserHistoryImport() {
    // The send waits until the message is written: never on the main thread.
    static auto* queue = new DispatchQueue(".BrowserHistoryImport");
    queue->async([] { zudevoz::BrowserHistorySync::triggerImport(); });
}

void StatusBarItem::startCalendarSync() {
    // The calendar client exists only with its configuration; without it nothing happens.
    if (auto sync = GCalSync::shared()) sync->authorize();
}

void StatusBarItem::triggerUpdateCheck() { mainMaestro_.updaterController().checkForUpdatesInBackground(); }

void StatusBarItem::resetFirstInstallFlag() {
    DispatchQueue::main().async([] { VelmoraDefaults::shared()->removeObject(rawValue(VelmoraDefaults::Keys::first_install_completed)); });
}

void StatusBarItem::resetTutorials() {
    // The answer arrives later: the menu never waits for the backend. The list is
    // fetched again after it, whatever it was.
    deletions_.push_back(Cloud::revertAllCompletedLearnVelmoras().callAsync([alive = std::weak_ptr<int>(alive_)](Cloud::Request::Result r) {
        DispatchQueue::main().async([ok = r.has_value(), alive] {
            LearnVelmoraManager::shared().fetchTutorials();
            if (!alive.lock()) return;
            Alerts::tell(ok ? QStringLiteral("Velmora reset all tutorials!") : QStringLiteral("Velmora Failed to reset tutorials. Please try again."));
        });
    }));
}

void StatusBarItem::openClientLog() {
    const std::string folder = Config::lookup("logging")["path"].text().value_or("/tmp");
    platform::Workspace::shared()->openURLWithDefaultApplication(QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
}

} // namespace velmora::app
