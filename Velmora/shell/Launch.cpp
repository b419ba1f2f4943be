#include "Velmora/shell/Launch.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <sys/socket.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include "Platform/Bundle.h"
#include "Platform/Compositing.h"
#include "Platform/Keychain.h"
#include "Platform/SecretServiceKeychain.h"
#include "Platform/SharedApplication.h"
#include "Platform/ThreadName.h"
#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedKeychain.h"
#include "Platform/UserDefaults.h"
#include "Velmora/shell/MainMaestro.h"
#include "Velmora/shell/MainPresenter.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/SimulatedDesktopSupport.h"
#include "Velmora/shell/Velmora.h"
#include "Velmora/shell/WidgetModalAlert.h"
#include "Velmora/signin/AuthServer.h"
#include "Velmora/ui/helpers/ApplicationStyle.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Interaction.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/accounts/UserSessionDataStore.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/browser/TolvaneServer.h"

namespace velmora::app {

namespace {

// How long the launch waits for the first window's paint before it goes on without it.
constexpr int unexposedWaitMs = 1000;

constexpr int mallocArenas = 2;

// How long background start-up work waits for the first content at most (a
// slow backend holds the landing page back; capture need not wait for it).
constexpr std::chrono::milliseconds contentPatience{3000};

// Ctrl-C and a polite kill end the event loop, so the application ends the
// way it does when the user quits.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte;
        [[maybe_unused]] auto read = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// The desktop's secret store, reached on a thread of its own: loading its
// module and the D-Bus round trips do not hold up the first window. Each call
// waits for the connection; the first ones come from reading the stored
// session, off the main thread, and the connection reads that item on its
// way. Without a store, the in-memory keychain serves.
class ConnectingKeychain : public platform::Keychain {
public:
    explicit ConnectingKeychain(platform::KeychainItemName first)
        : connection_(std::async(std::launch::async, connect, std::move(first)).share()) {}

    std::expected<bool, Error> contains(const std::string& service, const std::string& account) override {
        return store().contains(service, account);
    }
    std::expected<std::optional<std::string>, Error> readString(const std::string& service, const std::string& account) override {
        return store().readString(service, account);
    }
    std::expected<void, Error> addOrReplace(const std::string& service, const std::string& account, const std::string& value,
                                            const ItemAttributes& attributes) override {
        return store().addOrReplace(service, account, value, attributes);
    }
    std::expected<void, Error> remove(const std::string& service, const std::string& account) override {
        return store().remove(service, account);
    }

private:
    struct Connection {
        std::shared_ptr<platform::Keychain> keychain;
        std::optional<std::string> error;
    };

    static Connection connect(const platform::KeychainItemName& first) {
        auto keychain = platform::SecretServiceKeychain::connect(first);
        if (!keychain) return {std::make_shared<platform::sim::SimulatedKeychain>(), keychain.error()};
        if (!*keychain) return {std::make_shared<platform::sim::SimulatedKeychain>(), std::nullopt};
        return {std::move(*keychain), std::nullopt};
    }

    platform::Keychain& store() {
        const Connection& connection = connection_.get();
        // Told once, by the first caller, when the log is set up.
        std::call_once(told_, [&] {
            if (connection.error) Log::error("secretStoreUnavailable", [&] { return *connection.error; });
            if (connection.error || !dynamic_cast<platform::sim::SimulatedKeychain*>(connection.keychain.get())) return;
            Log::warn("keychainUnavailable", "no secret store on this desktop: the session is kept in memory only");
        });
        return *connection.keychain;
    }

    std::shared_future<Connection> connection_;
    std::once_flag told_;
};

// The session lives in the desktop's secret store when there is one; whether
// the desktop has a session bus to reach one on.
bool installDesktopKeychain() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool haveBus = (bus && *bus) || (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus"));
    if (!haveBus) return false;
    platform::Keychain::install(std::make_shared<ConnectingKeychain>(
        platform::KeychainItemName{KeychainUserSessionDataStore::service(), KeychainUserSessionDataStore::account}));
    return true;
}

// What chooseStartUpEnvironment refused, until the log is open.
std::string& startUpRefusal() {
    static std::string refusal;
    return refusal;
}

// Window images and their encodings are megabytes each and short-lived. With
// glibc's sliding threshold, once one is freed the next ones come from the
// capture threads' arenas and stay resident there; mapped, they go back to the
// system when freed. A threshold the user set in the environment stays.
void keepLargeBuffersOutOfTheArenas() {
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

// Capture, upload and the queues' workers come and go on tens of threads, and
// glibc gives threads arenas of their own up to eight per core: each keeps the
// free memory of its busiest moment resident for the rest of the run. The work
// is light enough to share a few. A limit the user set in the environment stays.
void shareFewArenas() {
    if (!std::getenv("MALLOC_ARENA_MAX")) ::mallopt(M_ARENA_MAX, mallocArenas);
}

} // namespace

void afterFirstPaint(QWidget& window, std::function<void()> then) {
    // Runs `then` once, from the event loop, after the window's first paint has
    // been handled; a window that is never exposed (an unmapped or minimised
    // one on some desktops) does not hold it back for long.
    class Watch : public QObject {
    public:
        Watch(QWidget& window, std::function<void()> then) : QObject(&window), then_(std::move(then)) {
            window.installEventFilter(this);
            QTimer::singleShot(unexposedWaitMs, this, [this] { fire(); });
        }

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { fire(); });
            return false;
        }

    private:
        void fire() {
            if (fired_) return;
            fired_ = true;
            parent()->removeEventFilter(this);
            auto then = std::move(then_);
            deleteLater();
            then();
        }
        std::function<void()> then_;
        bool fired_ = false;
    };
    new Watch(window, std::move(then));
}

void logStartUpEnvironment() {
    if (auto refusal = std::exchange(startUpRefusal(), std::string()); !refusal.empty()) Log::warn("runtimeFolderRefused", refusal);
}

void chooseStartUpEnvironment() {
    const auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // Without a display the windows are drawn offscreen rather than not at all.
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's FFmpeg media backend works everywhere; the GStreamer one hangs where
    // its plugins are missing. Read once, when Qt Multimedia is first used.
    if (!set("QT_MEDIA_BACKEND")) ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 1);
    // A desktop without a runtime folder gets the one Qt would make (the desktop
    // tool finds the control channel there too), without Qt's warning at every
    // start; when another user made that one first, or it is open to others, a
    // private one of the user's own.
    if (!set("XDG_RUNTIME_DIR")) {
        std::string refused;
        const std::string runtime = platform::sim::SimulatedControlChannel::fallbackRuntimeFolder(&refused);
        if (!refused.empty()) {
            // The log is not open yet: said where the program was started, and logged once it is.
            startUpRefusal() = "the runtime folder " + refused + "; using " + (runtime.empty() ? "none" : runtime);
            std::fprintf(stderr, "velmora: %s\n", startUpRefusal().c_str());
            std::fflush(stderr);
        }
        if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // Qt's and its media backend's debugging lines stay out of a normal run; a
    // user's own rules win.
    if (!set("QT_LOGGING_RULES")) ::setenv("QT_LOGGING_RULES", "default.debug=false;qt.multimedia.*.debug=false", 1);
}

namespace {

// Qt ends the process after a fatal message, and after a warning or a
// critical one when QT_FATAL_WARNINGS or QT_FATAL_CRITICALS asks it to.
bool endsTheProcess(QtMsgType type) {
    if (type == QtFatalMsg) return true;
    if (type == QtWarningMsg) return !qEnvironmentVariableIsEmpty("QT_FATAL_WARNINGS");
    if (type == QtCriticalMsg) return !qEnvironmentVariableIsEmpty("QT_FATAL_CRITICALS") || !qEnvironmentVariableIsEmpty("QT_FATAL_WARNINGS");
    return false;
}

void qtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::string category = context.category && *context.category ? context.category : "default";
    // The line names the category where a file's name stands: "qt.qpa.xcb:", "default:".
    const std::string file = "Qt/" + category + ".category";
    const std::string message = text.toStdString();
    switch (type) {
    case QtDebugMsg: Log::logText(Log::Level::DEBUG, message, FileId(file)); break;
    case QtInfoMsg: Log::logText(Log::Level::INFO, message, FileId(file)); break;
    case QtWarningMsg: Log::logText(Log::Level::WARN, message, FileId(file), "qtWarning"); break;
    case QtCriticalMsg: Log::logText(Log::Level::ERROR, message, FileId(file), "qtCritical"); break;
    case QtFatalMsg: Log::logText(Log::Level::FATAL, message, FileId(file), "qtFatal"); break;
    }
    // The last word of a process that ends here is seen where it was started.
    if (endsTheProcess(type)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
    }
}

} // namespace

void routeQtMessagesToLog() { qInstallMessageHandler(qtMessageToLog); }

void nameApplication() {
    QGuiApplication::setApplicationDisplayName(
        QString::fromStdString(platform::Bundle::infoValue("CFBundleName").value_or("Velmora")));
}

void prepareApplication(QApplication& app) {
    nameApplication();
    makeTablesTransparent(app);
    style::installApplicationStyle(app);
}

int launch(int argc, char** argv) {
    keepLargeBuffersOutOfTheArenas();
    shareFewArenas();
    // Lets the application set the cursor while another application is in front.
    platform::SharedApplication::shared()->setConnectionProperty("SetsCursorInBackground", true);
    chooseStartUpEnvironment();
    // Reading the font configuration (its files and the system's font caches)
    // is the largest part of Qt's font database, which the first text waits
    // for: it is read beside the window's set-up, with the bundled faces added
    // to it. Once the environment is chosen, and joined before anything else
    // changes it.
    std::jthread fontConfiguration([] {
        platform::nameThisThread("FontConfiguration");
        FcInit();
        style::addBundledFacesAhead();
    });
    // Before the QApplication, whose platform plugin speaks first.
    routeQtMessagesToLog();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own pool, a thread per core: Qt cuts the conversion and scaling of
    // a large image (the window's) into parts for it, and the audio players
    // count a file's frames on it. Two threads do, and like our queues'
    // workers they end once idle.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setExpiryTimeout(static_cast<int>(DispatchQueue::idleExpiry().count()));
    // Whether the screen blends see-through windows, followed as compositing managers come and go.
    platform::Compositing::install(platform::makeDisplayCompositing());
    prepareApplication(app);
    // The frameworks' modal alerts (the end of a capture pause) are shown by the application.
    WidgetModalAlert::install();
    quitOnSignals(app);
    // A quiet start makes the local servers beside the rest of the launch: setting
    // up an HTTP server loads Qt's network and TLS backends. They listen later, at
    // start-up. Joined before the application ends, so that loading never races
    // the backends' teardown when the application quits early.
    SimulatedDesktopSupport::useServerPortsFromEnvironment();
    std::jthread serverMaker;
    const bool secretStore = installDesktopKeychain();

    // The loading screen draws no text: the bundled faces, and with them Qt's
    // font database, wait for its first paint.
    style::deferFontRegistration();
    // Lives as long as the process: background work may reach it until the end.
    auto* delegate = new Velmora();
    logStartUpEnvironment();
    if (!secretStore) {
        Log::warn("keychainUnavailable", "no secret store on this desktop: the session is kept in memory only");
    }

    const auto willTerminate =
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [delegate] { delegate->applicationWillTerminate(); });
    // The window comes up at once, in the look it has before the first routing;
    // the simulated desktop and the start sequence follow its first paint, in
    // the order they always ran. A quiet start shows no window: they follow at once.
    std::unique_ptr<SimulatedDesktopSupport> desktop;
    const auto finishLaunching = [&app, &desktop, &serverMaker, &fontConfiguration, delegate, willTerminate] {
        if (fontConfiguration.joinable()) fontConfiguration.join();
        // Its analytics client and the first launch's device identifier (a write to
        // the defaults store) are not part of the first picture either.
        (void)Telemetry::shared();
        // With a window, they are made when start-up starts them, after its content.
        if (AfterFirstContent::isOpen()) {
            serverMaker = std::jthread([] {
                platform::nameThisThread("ServerMaker");
                (void)zudevoz::TolvaneServer::shared();
                (void)AuthServer::shared();
            });
        }
        auto started = SimulatedDesktopSupport::start(*delegate, app.arguments());
        if (!started) {
            // A desktop that cannot start ends the process before the application has run.
            QObject::disconnect(willTerminate);
            QCoreApplication::exit(1);
            return;
        }
        desktop = std::move(*started);
        delegate->applicationDidFinishLaunching();
        // While the start sequence reads the stored session off this thread: the
        // first views with text wait for it. Any made before (the desktop's
        // notices) are measured again with the bundled faces.
        style::registerFonts();
        // The stored session is read meanwhile, off this thread, so this one
        // would wait: it loads the faces the landing page draws with.
        DispatchQueue::main().async([] { prepareCommonFaces(); });
        // The menu bar and its shortcuts are part of neither the first picture nor
        // the landing page's: made once that is on screen.
        AfterFirstContent::run(DispatchQueue::main(), [delegate] { (void)delegate->mainMaestro().presenter().appMenu(); });
    };
    auto& window = delegate->mainMaestro().presenter().mainWindow();
    if (VelmoraKit::startAppQuietly()) {
        QTimer::singleShot(0, &app, finishLaunching);
    } else {
        // Capture's first pictures and the local servers' set-up would share the
        // processor with the landing page's content: they wait for its first paint.
        AfterFirstContent::close(contentPatience);
        afterFirstPaint(window, finishLaunching);
        window.show(false, telemetry::MDValues::click_on_icon);
    }
    const int status = app.exec();
    desktop.reset();
    // Background work still under way must not meet the statics' destruction:
    // when some is still running after the wait, the process ends without it.
    if (!DispatchQueue::closeForExit()) {
        platform::UserDefaults::flushAll();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace velmora::app
