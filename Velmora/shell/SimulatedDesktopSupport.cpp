#include "Velmora/shell/SimulatedDesktopSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "Platform/Clock.h"
#include "Platform/sim/SimulatedAppleEventManager.h"
#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedPermissionStore.h"
#include "Platform/sim/SimulatedScenario.h"
#include "Platform/sim/SimulatedSystemTimeZone.h"
#include "Platform/sim/SimulatedUserNotifications.h"
#include "Platform/sim/SimulatedWindowServer.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/dot/DotPanel.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VETurnOff.h"
#include "Velmora/dot/VEWindow.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/signin/AuthServer.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/NoticeWindow.h"
#include "Velmora/shell/SimulatedHands.h"
#include "Velmora/shell/StatusBarItem.h"
#include "Velmora/shell/Velmora.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/Log.h"
#include "Zudevoz/browser/BrowserRegister.h"
#include "Zudevoz/browser/TolvaneServer.h"

namespace velmora::app {

namespace {

using platform::sim::SimulatedScenario;

// "--scenario FILE" (or "--scenario=FILE"), else $VELMORA_SCENARIO.
std::optional<std::string> scenarioArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--scenario" && i + 1 < arguments.size()) return arguments[i + 1].toStdString();
        if (arguments[i].startsWith("--scenario=")) return arguments[i].mid(11).toStdString();
    }
    if (const char* env = std::getenv("VELMORA_SCENARIO"); env && *env) return std::string(env);
    return std::nullopt;
}

SimulatedScenario::Result refuse(std::string why) { return std::unexpected(std::move(why)); }

QJsonObject rectObject(const QRectF& r) { return QJsonObject{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}; }

// The display's screens in desktop coordinates (origin at the bottom-left of
// the primary screen, y up), the primary one first.
std::vector<platform::ScreenInfo> displayScreens() {
    std::vector<platform::ScreenInfo> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return screens;
    const int bottom = primary->geometry().y() + primary->geometry().height();
    const auto flipped = [bottom](const QRect& r) { return QRectF(r.x(), bottom - r.y() - r.height(), r.width(), r.height()); };
    for (const QScreen* screen : QGuiApplication::screens()) {
        platform::ScreenInfo info{flipped(screen->geometry()), flipped(screen->availableGeometry()), screen == primary};
        if (screen == primary) screens.insert(screens.begin(), info);
        else screens.push_back(info);
    }
    return screens;
}

// A scenario that names no screens has the display's: what the program shows
// keeps to the screens it is shown on.
void followDisplayScreens() {
    auto server = std::dynamic_pointer_cast<platform::sim::SimulatedWindowServer>(platform::WindowServer::shared());
    if (!server) return;
    std::weak_ptr<platform::sim::SimulatedWindowServer> weak = server;
    const auto update = [weak] {
        if (auto s = weak.lock()) s->setDisplayScreens(displayScreens());
    };
    const auto watch = [update](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, qApp, update);
        QObject::connect(screen, &QScreen::availableGeometryChanged, qApp, update);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, [update, watch](QScreen* screen) {
        watch(screen);
        update();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, qApp, update);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, qApp, update);
    update();
}

// The dot panels of the process, as a person would see them: where each stands
// beside its window ("frame", desktop coordinates), where the panel and what
// its dot draws are on the display ("shown", "drawn": y down), whether it is
// shown, and what its dot shows.
QJsonValue dotsState() {
    QJsonArray dots;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* panel = dynamic_cast<DotPanel*>(widget);
        auto window = panel ? panel->owner() : nullptr;
        if (!window) continue;
        QJsonObject dot{{"window", qint64(window->windowId)},
                        {"bundleIdentifier", QString::fromStdString(window->bundleIdentifier)},
                        {"visible", window->isVisible()},
                        {"frame", rectObject(window->frame())},
                        {"shown", rectObject(panel->geometry())}};
        if (auto* content = panel->content())
            dot["drawn"] = rectObject(content->inputRegion().boundingRect().translated(content->mapTo(panel, QPoint()) + panel->pos()));
        if (auto model = window->dotsVM()) {
            dot["alignment"] = QString::fromUtf8(rawValue(model->dotsAlignment.value()));
            dot["state"] = QString::fromUtf8(rawValue(model->invokedCardState.value()));
            dot["widget"] = QString::fromUtf8(model->invokedCardWidgetType.value().key());
        }
        dots.append(dot);
    }
    return dots;
}

// The recording in progress as the dot shows it, or null.
QJsonValue recordingState() {
    const auto session = AudioRecorderManager::shared().recordingSession.value();
    if (!session) return QJsonValue::Null;
    return QJsonObject{{"id", QString::fromStdString(session->id)},
                       {"platform", QString::fromUtf8(session->platform.rawValue())},
                       {"startType", QString::fromUtf8(RecordingSession::caseName(session->startType))},
                       {"state", QString::fromUtf8(RecordingSession::rawValue(session->state.value()))},
                       {"duration", session->recordingDuration.value()},
                       {"timeLeft", QString::fromStdString(session->recordingTimeLeftDescription.value())}};
}

} // namespace

void SimulatedDesktopSupport::registerCommands(Velmora& delegate) {
    static std::once_flag once;
    std::call_once(once, [&delegate] {
        // The clock takes its control-channel event once it exists.
        (void)platform::Clock::shared();
        auto& scenario = SimulatedScenario::shared();
        scenario.registerEvent("signIn", [](const QJsonObject& event) -> SimulatedScenario::Result {
            const auto email = event["email"].toString().toStdString();
            const auto password = event["password"].toString().toStdString();
            if (email.empty() || password.empty()) return refuse("signIn needs \"email\" and \"password\"");
            // A second sign-in would take the signed-in window down to sign in afresh.
            if (AuthRepository::shared().authState.value().isSignedIn()) {
                Log::warn("controlChannelSignIn", "refused a sign-in from the control channel: already signed in");
                return refuse("already signed in");
            }
            AuthRepository::shared().signin(email, password).onComplete([](const auto& r) {
                if (r) {
                    Log::info("signed in from the control channel");
                } else {
                    Log::error("controlChannelSignIn", [&] { return "sign-in from the control channel failed: " + r.error().description(); });
                }
            });
            return {};
        });
        scenario.registerEvent("signOut", [](const QJsonObject&) -> SimulatedScenario::Result {
            (void)AuthRepository::shared().signOut();
            return {};
        });
        scenario.registerEvent("extensionReport", [](const QJsonObject& event) -> SimulatedScenario::Result {
            std::optional<std::string> browser;
            if (event["bundleIdentifier"].isString()) browser = event["bundleIdentifier"].toString().toStdString();
            zudevoz::BrowserRegister::add(browser);
            return {};
        });
        // The browsers whose extension is installed and has reported, as each
        // would by an "extensionReport": "browserExtensions": ["com.google.Chrome"].
        scenario.registerSection("browserExtensions", [](const QJsonValue& section) -> SimulatedScenario::Result {
            if (!section.isArray()) return refuse("browserExtensions is a list of browser bundle identifiers");
            for (const auto& browser : section.toArray()) {
                if (!browser.isString()) return refuse("browserExtensions is a list of browser bundle identifiers");
                zudevoz::BrowserRegister::add(browser.toString().toStdString());
            }
            return {};
        });
        scenario.registerEvent("completeFirstInstall", [](const QJsonObject&) -> SimulatedScenario::Result {
            // As the introduction's last page does: the change is announced before and after it is stored.
            auto& settings = SettingsManager::shared();
            settings.setFirstInstallCompleted(true);
            settings.sendWillChange();
            return {};
        });
        scenario.registerEvent("reopen", [&delegate](const QJsonObject&) -> SimulatedScenario::Result {
            delegate.applicationShouldHandleReopen(delegate.mainMaestro().presenter().mainWindow().isVisible());
            return {};
        });
        // What the dot's turn-off choice does: {"event": "turnOffDot", "bundleIdentifier": "...", "option": "For 1 hour"}.
        scenario.registerEvent("turnOffDot", [](const QJsonObject& event) -> SimulatedScenario::Result {
            const auto bundle = event["bundleIdentifier"].toString().toStdString();
            const auto option = turnOffFromRaw(event["option"].toString("Permanently").toStdString());
            if (bundle.empty() || !option) return refuse("turnOffDot needs a \"bundleIdentifier\" and an \"option\" of the three");
            turnOff::turnOff(bundle, *option);
            return {};
        });
        // The status item's menu on screen, as a click on the item in the
        // menu bar opens it (this desktop shows no tray to click).
        scenario.registerEvent("statusMenu", [&delegate](const QJsonObject&) -> SimulatedScenario::Result {
            auto* item = delegate.mainMaestro().presenter().statusBarMenu();
            if (!item) return refuse("the status item is not made yet");
            const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
            item->menu().popup(QPoint(screen.right() - item->menu().sizeHint().width() - 16, screen.top() + 8));
            return {};
        });
        platform::sim::SimulatedControlChannel::addStatePart("dots", dotsState);
        platform::sim::SimulatedControlChannel::addStatePart("recording", recordingState);
        SimulatedHands::registerCommands();
    });
}

void SimulatedDesktopSupport::useServerPortsFromEnvironment() {
    if (const char* port = std::getenv("VELMORA_EXTENSION_PORT"); port && *port) {
        zudevoz::TolvaneServer::setSharedPort(static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10)));
    }
    if (const char* port = std::getenv("VELMORA_AUTH_PORT"); port && *port) {
        AuthServer::setSharedPort(static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10)));
    }
}

std::optional<std::unique_ptr<SimulatedDesktopSupport>> SimulatedDesktopSupport::start(Velmora& delegate, const QStringList& arguments) {
    std::unique_ptr<SimulatedDesktopSupport> support(new SimulatedDesktopSupport);
    useServerPortsFromEnvironment();
    // The facilities with scenario sections or events of their own.
    (void)platform::sim::SimulatedPermissionStore::current();
    (void)platform::sim::SimulatedAppleEventManager::current();
    (void)platform::sim::SimulatedSystemTimeZone::current();
    registerCommands(delegate);

    const auto scenario = scenarioArgument(arguments);
    if (!scenario) return support;
    if (auto loaded = SimulatedScenario::shared().loadFile(*scenario); !loaded) {
        Log::error("scenarioLoad", [&] { return "could not load scenario " + *scenario + ": " + loaded.error(); });
        return std::nullopt;
    }
    followDisplayScreens();
    // A channel folder in the way (another user's, one open to others, a
    // link) is passed by for a private one, where the desktop tool looks too.
    std::string refused;
    auto channel = platform::sim::SimulatedControlChannel::start(platform::sim::SimulatedControlChannel::listeningSocketPath(&refused));
    if (!refused.empty()) Log::warn("controlFolderRefused", [&] { return "the control channel's folder " + refused + "; using another"; });
    if (!channel) {
        Log::error("controlChannel", [&] { return "could not open the control channel: " + channel.error(); });
        return std::nullopt;
    }
    support->channel_ = std::move(*channel);
    support->channel_->setProblemHandler([](const std::string& key, const std::string& message) { Log::warn(key, message); });
    // The permission probe runs as a child process: it reads the permissions from a file beside the channel.
    const auto file = std::filesystem::path(support->channel_->socketPath()).parent_path() /
                      ("permissions-" + std::to_string(::getpid()) + ".json");
    if (platform::sim::SimulatedPermissionStore::current()->shareWithChildProcesses(file)) support->permissionsFile_ = file.string();
    support->showNotices();
    Log::info([&] { return "simulated desktop from " + *scenario + ", control channel at " + support->channel_->socketPath(); });
    return support;
}

void SimulatedDesktopSupport::showNotices() {
    auto center = std::dynamic_pointer_cast<platform::sim::SimulatedUserNotifications>(platform::UserNotifications::shared());
    if (!center) return;
    std::weak_ptr<platform::sim::SimulatedUserNotifications> weak = center;
    notices_ = std::make_unique<NoticeWindow>(
        [weak] {
            auto c = weak.lock();
            return c ? c->categories() : std::vector<platform::NotificationCategory>{};
        },
        [weak](const std::string& action, const platform::NotificationRequest& request) {
            if (auto c = weak.lock()) c->respond(action, request);
        });
    center->setDeliveryObserver([window = QPointer<NoticeWindow>(notices_.get())](const platform::NotificationRequest& request) {
        QMetaObject::invokeMethod(
            window, [window, request] {
                if (window) window->post(request);
            },
            Qt::QueuedConnection);
    });
    // In the facility's order: a notice posted before the withdrawal goes with it.
    center->setWithdrawalObserver([window = QPointer<NoticeWindow>(notices_.get())](const std::optional<std::vector<std::string>>& identifiers) {
        QMetaObject::invokeMethod(
            window, [window, identifiers] {
                if (!window) return;
                if (identifiers) window->withdraw(*identifiers);
                else window->clear();
            },
            Qt::QueuedConnection);
    });
}

SimulatedDesktopSupport::~SimulatedDesktopSupport() {
    if (notices_) {
        if (auto center = std::dynamic_pointer_cast<platform::sim::SimulatedUserNotifications>(platform::UserNotifications::shared())) {
            center->setDeliveryObserver(nullptr);
            center->setWithdrawalObserver(nullptr);
        }
    }
    if (permissionsFile_) {
        std::error_code ec;
        std::filesystem::remove(*permissionsFile_, ec);
    }
}

} // namespace velmora::app
