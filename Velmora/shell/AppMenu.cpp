#include "Velmora/shell/AppMenu.h"

#include <QAction>
#include <QApplication>
#include <cstdlib>
#include <mutex>

#include "Platform/Bundle.h"
#include "Platform/PermissionStore.h"
#include "Platform/Workspace.h"
#include "Velmora/app/Alerts.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/Velmora.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/VelmoraDefaults.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "Zudevoz/capture/Zudevoz.h"

namespace velmora::app {

namespace {

std::mutex exitLock;
std::function<void(int)> exitHook;

void endProcess(int status) {
    std::function<void(int)> hook;
    {
        std::lock_guard guard(exitLock);
        hook = exitHook;
    }
    if (hook) return hook(status);
    std::exit(status);
}

DispatchQueue& resetQueue() {
    static auto* queue = makeBundleQueue(".FactoryReset").release();
    return *queue;
}

QAction* item(QMenu* menu, QWidget* host, const QString& title, const QKeySequence& key, std::function<void()> action) {
    auto* a = menu->addAction(title);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::ApplicationShortcut);
        if (host) host->addAction(a);
    }
    QObject::connect(a, &QAction::triggered, a, [action = std::move(action)] { action(); });
    return a;
}

// The edit commands go to the widget that has the keyboard focus.
void toFocus(const char* method) {
    if (auto* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, method);
}

} // namespace

const QString& AppMenu::applicationName() {
    static const QString name = QString::fromStdString(platform::Workspace::shared()->currentApplicationLocalizedName().value_or("Velmora"));
    return name;
}

AppMenu::AppMenu(const QString& title, QWidget* shortcutHost) : QMenuBar(nullptr) {
    setObjectName("appMenu");
    setWindowTitle(title);
    auto* main = addMenu(QStringLiteral("MainMenu"));
    main->setObjectName("mainMenu");
    about_ = item(main, nullptr, "About " + applicationName(), {}, [] {
        Alerts::ask({"About " + applicationName(), applicationName() + " " + QString::fromStdString(System::bundleShortVersionString()),
                     {QStringLiteral("OK")}},
                    {});
    });
    main->addSeparator();
    item(main, shortcutHost, "Hide " + applicationName(), QKeySequence(Qt::CTRL | Qt::Key_H), [this] { hideApp(); });
    main->addSeparator();
    item(main, shortcutHost, "Close " + applicationName(), QKeySequence(Qt::CTRL | Qt::Key_W), [this] { dismissAll(); });
    main->addSeparator();
    reset_ = item(main, nullptr, QStringLiteral("Reset All Settings"), {}, [this] { factoryReset(); });
    main->addSeparator();
    item(main, shortcutHost, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::quit(); });

    auto* edit = addMenu(QStringLiteral("Edit"));
    edit->setObjectName("editMenu");
    item(edit, shortcutHost, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { toFocus("copy"); });
    item(edit, shortcutHost, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { toFocus("cut"); });
    item(edit, shortcutHost, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { toFocus("paste"); });
    item(edit, shortcutHost, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { toFocus("selectAll"); });
}

void AppMenu::hideApp() {
    Telemetry::recordV2(telemetry::Command::velmora_closed, {{telemetry::MDKeys::source, telemetry::MDValues::status_bar}});
}

void AppMenu::dismissAll() {
    Telemetry::recordV2(telemetry::Command::velmora_closed, {{telemetry::MDKeys::source, telemetry::MDValues::status_bar}});
    if (auto* app = Velmora::shared()) app->mainMaestro().presenter().mainWindow().close();
}

void AppMenu::factoryReset() {
    Telemetry::recordV2(telemetry::Command::factory_reset_clicked, {});
    // Everything the installation learnt goes: the user says so first.
    Alerts::ask({QStringLiteral("Reset all settings?"),
                  QStringLiteral("Velmora signs you out, forgets your settings and the privacy permissions it holds, and quits."),
                  {QStringLiteral("Reset All Settings"), QStringLiteral("Cancel")}},
                 [](int answer) {
                     if (answer != 0) return;
                     resetQueue().async([] { resetInstallation(); });
                 });
}

void AppMenu::resetInstallation() {
    zudevoz::TolvaneServer::send(zudevoz::TolvaneServer::Message::uninstall, std::nullopt);
    Persister::removeDirectoryContents(System::permissionsDirectory());
    // Capture and a recording stop before the user's data goes, so nothing is captured for nobody.
    zudevoz::Zudevoz::shared().stop();
    AudioRecorderManager::shared().discardAndWait();
    bool reset = true;
    for (auto service : {platform::PrivacyService::microphone, platform::PrivacyService::screenCapture,
                         platform::PrivacyService::fullDiskAccess, platform::PrivacyService::accessibility}) {
        if (!platform::PermissionStore::shared()->reset(service, platform::Bundle::identifier())) {
            reset = false;
            break;
        }
    }
    Log::debug([&] { return std::string("reset permissions result: ") + (reset ? "true" : "false") + " - "; });
    (void)AuthRepository::shared().signOut().wait(std::chrono::seconds(30));
    VelmoraDefaults::resetEverythingWithExceptions();
    // What was recorded and captured until now still leaves before the process ends.
    Telemetry::prepareForShutdown();
    endProcess(0);
}

void AppMenu::setExitForTesting(std::function<void(int)> exit) {
    std::lock_guard guard(exitLock);
    exitHook = std::move(exit);
}

} // namespace velmora::app
