#include "Zudevoz/capture/Zudevoz.h"

#include <QString>
#include <atomic>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "Platform/ModalAlert.h"
#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/core/AfterFirstContent.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/accessibility/AccessibilityNavigator.h"
#include "Zudevoz/browser/TolvaneServer.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/DORRetry.h"
#include "Zudevoz/capture/FrontmostAppMonitor.h"
#include "Zudevoz/capture/SpacesSystem.h"
#include "Zudevoz/capture/WindowModelExtensions.h"
#include "Zudevoz/capture/WindowSystem.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/sensors/ActivitySources.h"
#include "Zudevoz/sensors/ClipboardSensor.h"

namespace zudevoz {

using velmora::DispatchQueue;
using velmora::JSON;
using velmora::Log;
using velmora::VelmoraNotifications;
using Kind = Event::Name::Kind;

struct Zudevoz::ResumeTimer {
    std::atomic<bool> valid{true};
};

namespace zudevoz_impl {
namespace {

void raise(Kind kind) { Events::create({kind}, Event::Sensor::zudevozSensor, JSON::makeDictionary({})); }

std::atomic<bool> followsSession{true};

// The plain decimal text of a number of seconds: 900 gives "900.0".
std::string secondsText(double seconds) {
    auto text = fmt::format("{}", seconds);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

} // namespace
} // namespace zudevoz_impl

Zudevoz::Zudevoz()
    : zudevozQueue_(".Zudevoz", DispatchQueue::Attributes::concurrent, 8),
      browserDORUpdateOpQ_(".Zudevoz.browserTab") {}

Zudevoz& Zudevoz::shared() {
    static Zudevoz* facade = [] {
        auto* z = new Zudevoz();
        // The current state arrives at once: a signed-in user starts capture here.
        z->subscribeToAuthState();
        return z;
    }();
    return *facade;
}

void Zudevoz::subscribeToAuthState() {
    authStateSubscriber_ = velmora::AuthRepository::shared().authState.sink([this](const velmora::AuthState& state) {
        if (!zudevoz_impl::followsSession) return;
        std::lock_guard session(sessionLock_);
        const auto generation = ++sessionGeneration_;
        if (state.isSignedIn()) {
            if (velmora::AfterFirstContent::isOpen()) {
                start();
                return;
            }
            // At launch the first scan and its pictures wait for the main
            // window's content; a session that ended meanwhile starts nothing.
            // The clipboard is watched when the window model was there at the sign-in, as before.
            bool withClipboard;
            {
                std::lock_guard g(lock_);
                withClipboard = windowModel_ != nullptr;
            }
            velmora::AfterFirstContent::run(zudevozQueue_, [this, generation, withClipboard] {
                std::lock_guard session(sessionLock_);
                if (sessionGeneration_ == generation) start(withClipboard);
            });
            return;
        }
        stopSteps();
        // The pause belonged to the user who left: the next sign-in starts
        // capturing, rather than paused with no timer to end it.
        if (paused_.mutate([](bool& p) { return std::exchange(p, false); })) {
            VelmoraNotifications::post(VelmoraNotifications::pausedUpdated);
        }
    });
}

void Zudevoz::setFollowsSessionForTesting(bool follows) { zudevoz_impl::followsSession = follows; }

void Zudevoz::start(bool withClipboard) {
    Log::debug("starting up");
    TolvaneServer::shared().registerPaths();
    {
        std::lock_guard g(scansLock_);
        ++scansRunning_;
    }
    zudevozQueue_.async([this] { bootstrapScan(); });
    DORManager::startStaleDORMonitor();
    zudevoz_impl::raise(Kind::captureStart);
    std::shared_ptr<ClipboardSensor> sensor;
    {
        std::lock_guard g(lock_);
        if (!windowModel_ || !withClipboard) return;
        sensor = std::make_shared<ClipboardSensor>(windowModel_);
        clipboardSensor_ = sensor;
    }
    sensor->startMonitoring();
}

void Zudevoz::stopSteps() {
    Log::debug("stopping");
    std::shared_ptr<ClipboardSensor> sensor;
    std::shared_ptr<ResumeTimer> timer;
    {
        std::lock_guard g(lock_);
        sensor = clipboardSensor_;
        timer = resumeTimer_;
    }
    if (sensor) sensor->stopMonitoringAsync();
    if (timer) timer->valid = false;
    zudevoz_impl::raise(Kind::captureStop);
}

void Zudevoz::stop() { stopSteps(); }

void Zudevoz::pause(double seconds) {
    paused_.store(true);
    stopSteps();
    auto timer = std::make_shared<ResumeTimer>();
    {
        std::lock_guard g(lock_);
        resumeTimer_ = timer;
    }
    DispatchQueue::main().asyncAfter(seconds, [timer] {
        if (timer->valid) Zudevoz::shared().resumeTimerExecute();
    });
    Log::debug([&] { return "paused until " + zudevoz_impl::secondsText(seconds); });
    VelmoraNotifications::post(VelmoraNotifications::pausedUpdated);
}

void Zudevoz::resume() {
    Log::debug("resuming");
    paused_.store(false);
    {
        std::lock_guard g(lock_);
        if (resumeTimer_) resumeTimer_->valid = false;
        resumeTimer_.reset();
    }
    zudevozQueue_.async([this] {
        std::shared_ptr<ClipboardSensor> sensor;
        {
            std::lock_guard g(lock_);
            sensor = clipboardSensor_;
        }
        if (sensor) sensor->startMonitoring();
        zudevoz_impl::raise(Kind::captureResume);
        VelmoraNotifications::post(VelmoraNotifications::pausedUpdated);
    });
    velmora::Telemetry::record(velmora::Telemetry::Command::resumed);
}

void Zudevoz::resumeTimerExecute() {
    velmora::platform::ModalAlert::shared()->runModal(
        {"Velmora is about to resume!", "To pause Velmora again, click the Velmora icon in the system tray", 3});
    resume();
}

void Zudevoz::windowModelInit(std::shared_ptr<velmora::platform::WindowModel> state) {
    {
        std::lock_guard g(lock_);
        windowModel_ = state;
    }
    // The window system takes its first pictures at once: at launch, after the main window's content.
    velmora::AfterFirstContent::run(zudevozQueue_, [this, state] {
        auto windowSystem = WindowSystem::make(state);
        auto meetings = std::make_shared<MeetingEventSensor>();
        auto invites = std::make_shared<CalendarInviteSensor>();
        auto spaces = std::make_shared<SpacesSystem>();
        auto files = std::make_shared<FileSystem>();
        auto monitor = FrontmostAppMonitor::make();
        std::lock_guard g(lock_);
        windowSystem_ = std::move(windowSystem);
        meetingEventSensor_ = std::move(meetings);
        calendarInviteSensor_ = std::move(invites);
        spacesSystem_ = std::move(spaces);
        fileSystem_ = std::move(files);
        frontmostAppMonitor_ = std::move(monitor);
    });
    Log::debug("window model initialised: starting the window system and the DOR extraction loop");
}

// ---- Developer dumps

namespace zudevoz_impl {
namespace {

// Only characters that cannot change where the file goes, and not too many of them.
std::string fileNamePart(const std::string& text, std::size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= limit) break;
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') out.push_back(static_cast<char>(c));
    }
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    return out;
}

} // namespace
} // namespace zudevoz_impl

void Zudevoz::printAccessibilityGraph(const std::string& bid) {
    std::shared_ptr<velmora::platform::WindowModel> model;
    {
        std::lock_guard g(lock_);
        model = windowModel_;
    }
    auto window = model ? getFrontmostWindow(bid) : std::nullopt;
    if (!window) {
        Log::warn(std::nullopt, [&] { return "could not find app " + bid; });
        return;
    }
    const auto title = window->title();
    std::string namePart = title ? QString::fromStdString(*title).remove(' ').toStdString() : std::string("unknown");
    namePart = zudevoz_impl::fileNamePart(namePart, 64);
    if (namePart.empty()) namePart = "unknown";
    auto bundlePart = zudevoz_impl::fileNamePart(bid, 128);
    if (bundlePart.empty()) bundlePart = "unknown";
    auto dir = AccessibilityNavigator::graphsDirectory();
    if (!dir) return;
    const auto path = *dir / (bundlePart + "_accessibility_graph_" + namePart + "_" + velmora::VelmoraKit::Util::generateBase62(4) + ".plist");
    // Made here, exclusively and for the user alone; the dump then replaces it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::close(fd);
    AccessibilityNavigator::printAccessibilityGraph(path, *window);
}

// ---- Test access

std::shared_ptr<velmora::platform::WindowModel> Zudevoz::windowModel() const {
    std::lock_guard g(lock_);
    return windowModel_;
}
std::shared_ptr<WindowSystem> Zudevoz::windowSystem() const {
    std::lock_guard g(lock_);
    return windowSystem_;
}
std::shared_ptr<ClipboardSensor> Zudevoz::clipboardSensor() const {
    std::lock_guard g(lock_);
    return clipboardSensor_;
}
std::shared_ptr<FrontmostAppMonitor> Zudevoz::frontmostAppMonitor() const {
    std::lock_guard g(lock_);
    return frontmostAppMonitor_;
}
std::shared_ptr<DORRetry> Zudevoz::dorRetry() const {
    std::lock_guard g(lock_);
    return dorRetry_;
}
bool Zudevoz::resumePending() const {
    std::lock_guard g(lock_);
    return resumeTimer_ && resumeTimer_->valid;
}

void Zudevoz::waitUntilIdle() {
    zudevozQueue_.syncBarrier([] {});
    std::unique_lock g(scansLock_);
    scansDone_.wait(g, [&] { return scansRunning_ == 0; });
}

} // namespace zudevoz
