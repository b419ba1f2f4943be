#include "Velmora/dot/VEManager.h"

#include <algorithm>
#include <map>

#include <QFileInfo>

#include "Platform/Accessibility.h"
#include "Platform/Workspace.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/app/PillNotification.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/VEApplication.h"
#include "Velmora/dot/VETurnOff.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/core/Telemetry.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"

namespace velmora::app {

namespace {

using platform::RunningApplication;
using platform::WorkspaceNotification;
using Kind = InvokedCardWidget::Kind;
using MD = telemetry::MDValues;

constexpr const char* zoomBundleIdentifier = "us.zoom.xos";
// A document longer than this many characters can be summarised.
constexpr std::size_t summaryThreshold = 2500;

bool sameProcess(const RunningApplication& a, const std::shared_ptr<VEApplication>& controller) {
    return controller->processIdentifier == a.processIdentifier && controller->runningApplication.bundleIdentifier == a.bundleIdentifier;
}

bool isFrontmost(const RunningApplication& application) {
    const auto front = platform::Workspace::shared()->frontmostApplication();
    return front && front->processIdentifier == application.processIdentifier;
}

void recordSummarized() {
    Telemetry::record(telemetry::Command::velmora_dot_summarized,
                      {{telemetry::MDKeys::interaction, JSON(std::string(telemetry::rawValue(MD::shortcut)))}});
}

} // namespace

std::shared_ptr<VEManager> VEManager::make() {
    std::shared_ptr<VEManager> manager(new VEManager());
    manager->scanRunningApplications();
    manager->subscribe();
    return manager;
}

VEManager::VEManager()
    : blocklist(dotOverlayBlocklist()), visibilityQ_(".VEManager_Visibility"), dQ_(".VEManager") {}

VEManager::~VEManager() {
    auto workspace = platform::Workspace::shared();
    for (int token : workspaceObservers_) workspace->removeObserver(token);
    if (veBlockedAppObserver_) VelmoraNotifications::remove(veBlockedAppObserver_);
    eventStreamCancellable_.cancel();
    // Controllers let go here tear their panels down; their queued blocks find no manager.
    applications.store({});
    visibleWindows.store({});
}

void VEManager::scanRunningApplications() {
    std::weak_ptr<VEManager> weak = weak_from_this();
    for (const auto& running : platform::Workspace::shared()->runningApplications()) {
        if (running.bundleIdentifier != std::optional<std::string>(zoomBundleIdentifier)) continue;
        Log::debug("zoom detected on startup - creating an VEApplication");
        dQ_.asyncBarrier([weak, running] {
            if (auto self = weak.lock()) self->createApplication(running);
        });
    }
}

void VEManager::createApplication(const RunningApplication& running) {
    const auto& bundle = *running.bundleIdentifier;
    if (turnOff::isTurnedOff(bundle)) {
        Log::debug([&] { return bundle + " is turned off - not creating an application"; });
        return;
    }
    auto controller = VEApplication::make(bundle, running.processIdentifier, running, false, weak_from_this());
    if (!controller) {
        Log::error("failToCreateApplication", [&] { return "failed to create application: " + bundle; });
        return;
    }
    insert(std::move(controller));
}

void VEManager::subscribe() {
    observe(int(WorkspaceNotification::didLaunchApplication), &VEManager::handleLaunch);
    observe(int(WorkspaceNotification::didTerminateApplication), &VEManager::handleTerminate);
    observe(int(WorkspaceNotification::didActivateApplication), &VEManager::handleActivate);
    observe(int(WorkspaceNotification::didDeactivateApplication), &VEManager::handleDeactivate);
    registerHotKeys();
    std::weak_ptr<VEManager> weak = weak_from_this();
    veBlockedAppObserver_ = VelmoraNotifications::observe(
        VelmoraNotifications::veTurnedOffApplication, nullptr, nullptr, [weak](const VelmoraNotifications::Notification& n) {
            const auto* stored = std::any_cast<std::map<std::string, QByteArray>>(&n.object);
            if (!stored) return;
            std::vector<std::string> bundles;
            for (const auto& [bundle, data] : *stored) bundles.push_back(bundle);
            auto self = weak.lock();
            if (!self) return;
            self->dQ_.asyncBarrier([weak, bundles] {
                if (auto self = weak.lock()) self->removeTurnedOffApplications(bundles);
            });
        });
    eventStreamCancellable_ = zudevoz::Events::publisher().sink([weak](const std::shared_ptr<zudevoz::Event>& event) {
        if (auto self = weak.lock(); self && event) self->handleEvent(*event);
    });
}

void VEManager::observe(int notification, void (VEManager::*handler)(const RunningApplication&)) {
    std::weak_ptr<VEManager> weak = weak_from_this();
    workspaceObservers_.push_back(platform::Workspace::shared()->addObserver(
        WorkspaceNotification(notification), [weak, handler](WorkspaceNotification, const RunningApplication& application) {
            if (!application.bundleIdentifier) return;
            auto self = weak.lock();
            if (!self) return;
            self->dQ_.asyncBarrier([weak, handler, application] {
                if (auto self = weak.lock()) ((*self).*handler)(application);
            });
        }));
}

bool VEManager::isBlocked(const std::string& bundleIdentifier) const {
    return std::find(blocklist.begin(), blocklist.end(), bundleIdentifier) != blocklist.end() || turnOff::isTurnedOff(bundleIdentifier);
}

std::shared_ptr<VEApplication> VEManager::application(const RunningApplication& running) const {
    for (const auto& controller : applications.load()) {
        if (sameProcess(running, controller)) return controller;
    }
    return nullptr;
}

std::shared_ptr<VEApplication> VEManager::application(const std::string& bundleIdentifier) const {
    for (const auto& controller : applications.load()) {
        if (controller->bundleIdentifier == bundleIdentifier) return controller;
    }
    return nullptr;
}

void VEManager::insert(std::shared_ptr<VEApplication> controller) {
    applications.mutate([&](auto& list) {
        const bool present = std::any_of(list.begin(), list.end(), [&](const auto& c) {
            return c->bundleIdentifier == controller->bundleIdentifier && c->processIdentifier == controller->processIdentifier;
        });
        if (!present) list.push_back(std::move(controller));
    });
}

void VEManager::remove(const std::shared_ptr<VEApplication>& controller) {
    applications.mutate([&](auto& list) { std::erase(list, controller); });
}

void VEManager::handleLaunch(const RunningApplication& running) {
    if (running.activationPolicy == platform::ActivationPolicy::prohibited) return;
    const auto& bundle = *running.bundleIdentifier;
    if (isBlocked(bundle)) return;
    Log::debug([&] { return "application " + bundle + " was launched"; });
    if (application(running)) {
        Log::debug([&] { return "VEApplication for " + bundle + " already exists, skipping"; });
        return;
    }
    auto controller = VEApplication::make(bundle, running.processIdentifier, running, isFrontmost(running), weak_from_this());
    if (!controller) {
        Log::error("failToCreateApplicationOnLaunch", [&] { return "failed to create application " + bundle + " on launch"; });
        return;
    }
    insert(std::move(controller));
}

void VEManager::handleTerminate(const RunningApplication& running) {
    auto controller = application(running);
    if (!controller) return;
    Log::debug([&] { return "application " + *running.bundleIdentifier + " was terminated"; });
    controller->markTerminated();
    remove(controller);
}

void VEManager::handleActivate(const RunningApplication& running) {
    if (running.activationPolicy == platform::ActivationPolicy::prohibited || !running.finishedLaunching) return;
    const auto& bundle = *running.bundleIdentifier;
    if (isBlocked(bundle)) return;
    // Controllers whose application died without a word: no deactivation will come for them.
    for (const auto& controller : applications.load()) {
        if (controller->processIdentifier == running.processIdentifier || controller->axUIApplication.roleString()) continue;
        Log::debug([&] { return "Invalid axUIApplication: app being activated=" + bundle + ", invalid=" + controller->bundleIdentifier; });
        controller->setIsVisible(false);
        remove(controller);
    }
    Log::debug([&] { return "application " + bundle + " was activated"; });
    const bool frontmost = isFrontmost(running);
    if (auto controller = application(running)) {
        controller->setIsVisible(frontmost);
        return;
    }
    auto controller = VEApplication::make(bundle, running.processIdentifier, running, frontmost, weak_from_this());
    if (!controller) {
        Log::error("failToCreateApplicationOnActivate", [&] { return "failed to create application " + bundle + " on activate"; });
        return;
    }
    insert(std::move(controller));
}

void VEManager::handleDeactivate(const RunningApplication& running) {
    auto controller = application(running);
    if (!controller) return;
    Log::debug([&] { return "application " + controller->bundleIdentifier + " was deactivated"; });
    controller->setIsVisible(false);
    if (!controller->axUIApplication.roleString()) {
        Log::debug([&] { return "removing application " + controller->bundleIdentifier + " because it is invalid"; });
        remove(controller);
    }
}

void VEManager::removeTurnedOffApplications(const std::vector<std::string>& bundleIdentifiers) {
    for (const auto& bundle : bundleIdentifiers) {
        if (!turnOff::isTurnedOff(bundle)) continue;
        auto controller = application(bundle);
        if (!controller) continue;
        controller->setIsVisible(false);
        controller->markTurnedOff();
        remove(controller);
    }
}

void VEManager::handleEvent(const zudevoz::Event& event) {
    if (!event.dorId) return;
    auto dor = zudevoz::DORManager::dorFor(*event.dorId);
    if (!dor) return;
    if (turnOff::isTurnedOff(dor->application) || event.name.kind != zudevoz::Event::Name::Kind::seen) return;
    const auto text = dor->data["extracted"].stringValue();
    const auto length = characterCount(text);
    std::optional<std::string> contentType;
    if (dor->contentType == zudevoz::DOR::ContentType::article && length > summaryThreshold) {
        contentType = "article";
    } else if (dor->type == zudevoz::DOR::DORType::file && QFileInfo(dor->deepLink().path()).suffix() == "pdf" &&
               length > summaryThreshold) {
        contentType = "file";
    }
    if (!contentType) return;
    VelmoraNotifications::post(VelmoraNotifications::pillNotification, PillNotificationType::summarize(dor->application, *contentType));
}

// ---- Shortcuts

void VEManager::registerHotKeys() {
    // A shortcut acts once the switches of the frontmost application handled
    // before it are done: an application brought to the front shows its dot
    // from its own queue while its switch is still listing its controller, and
    // a shortcut pressed at the sight of that dot would not find it.
    const auto afterSwitches = [weak = weak_from_this()](void (VEManager::*action)()) {
        return [weak, action] {
            auto self = weak.lock();
            if (!self) return;
            self->dQ_.asyncBarrier([weak, action] {
                DispatchQueue::main().async([weak, action] {
                    if (auto self = weak.lock()) ((*self).*action)();
                });
            });
        };
    };
    KeyboardShortcuts::addKeyDownHandler(KeyboardShortcuts::Name::openVelmoraAnywhere(), afterSwitches(&VEManager::toggleCardOfVisibleDots));
    KeyboardShortcuts::addKeyDownHandler(KeyboardShortcuts::Name::startTranscription(), afterSwitches(&VEManager::startTranscriptionFromShortcut));
    KeyboardShortcuts::addKeyDownHandler(KeyboardShortcuts::Name::openVelmoraTLDR(), afterSwitches(&VEManager::toggleSummaryOfVisibleDots));
}

std::vector<std::shared_ptr<VEWindow>> VEManager::visibleDots() const {
    std::vector<std::shared_ptr<VEWindow>> dots;
    for (const auto& controller : applications.load()) {
        if (!controller->isVisible.load()) continue;
        for (const auto& window : controller->windows.load()) {
            if (window->isVisible() && window->dotsVM()) dots.push_back(window);
        }
    }
    return dots;
}

void VEManager::toggleCardOfVisibleDots() {
    for (const auto& dot : visibleDots()) {
        auto model = dot->dotsVM();
        const bool open = model->invokedCardState.value() == InvokedCardState::card;
        model->setInvokedCardState(open ? InvokedCardState::dot : InvokedCardState::card, MD::na);
    }
}

void VEManager::startTranscriptionFromShortcut() {
    for (const auto& dot : visibleDots()) {
        auto model = dot->dotsVM();
        model->startManualRecording();
        model->setInvokedCardWidget(Kind::transcribeOnGoing);
        model->setInvokedCardState(InvokedCardState::card, MD::na);
    }
}

void VEManager::toggleSummaryOfVisibleDots() {
    for (const auto& dot : visibleDots()) {
        auto model = dot->dotsVM();
        // Both choices read the widget as it is at the press.
        const bool summary = model->invokedCardWidgetType.value() == Kind::summarizeContent;
        if (model->invokedCardState.value() == InvokedCardState::card) {
            if (summary) {
                model->setInvokedCardState(InvokedCardState::dot, MD::na);
                continue;
            }
            model->setInvokedCardWidget(Kind::summarizeContent);
            recordSummarized();
            continue;
        }
        model->setInvokedCardState(InvokedCardState::card, MD::shortcut);
        model->setInvokedCardWidget(Kind::summarizeContent);
        recordSummarized();
    }
}

// ---- Shown panels

void VEManager::windowVisibilityChanged(VEWindow& window, bool visible) {
    std::weak_ptr<VEManager> weak = weak_from_this();
    auto panel = window.shared_from_this();
    visibilityQ_.asyncBarrier([weak, panel, visible] {
        if (auto self = weak.lock()) self->updateVisibleWindows(panel, visible);
    });
}

void VEManager::updateVisibleWindows(const std::shared_ptr<VEWindow>& window, bool visible) {
    Log::debug([&] {
        return "window " + std::to_string(window->windowId) + ":" + window->bundleIdentifier + " visible set to " +
               (visible ? "true" : "false");
    });
    // Each application shows and hides its dot from its own queue, and these
    // changes arrive here behind the switches that caused them: on quick
    // switches a dot can be listed beside another one for a moment. The dot of
    // the application in front is the one kept; the others are let go. Two dots
    // of the application in front is the fault.
    const auto front = platform::Workspace::shared()->frontmostApplication();
    const auto inFront = [&](const std::shared_ptr<VEWindow>& w) { return front && front->processIdentifier == w->processIdentifier; };
    std::vector<std::shared_ptr<VEWindow>> letGo;
    std::size_t count = 0;
    bool violation = false;
    std::string listed;
    visibleWindows.mutate([&](auto& list) {
        if (!visible) std::erase_if(list, [&](const auto& w) { return w->windowId == window->windowId; });
        else if (std::find(list.begin(), list.end(), window) == list.end()) list.push_back(window);
        count = list.size();
        if (count < 2) return;
        for (const auto& w : list) listed += "(" + w->bundleIdentifier + ", " + std::to_string(w->windowId) + ") ";
        const auto frontCount = std::count_if(list.begin(), list.end(), inFront);
        violation = frontCount > 1;
        // Kept: the newest dot of the application in front, else the newest.
        auto kept = list.end() - 1;
        if (frontCount > 0)
            for (auto it = list.end(); it != list.begin();)
                if (inFront(*--it)) {
                    kept = it;
                    break;
                }
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it != kept) letGo.push_back(*it);
        list = {*kept};
    });
    if (letGo.empty()) return;
    if (violation) {
        Log::error("dotsArrayViolation", [&] { return "dots array has " + std::to_string(count) + " windows"; });
        Log::debug([&] { return "dots array: " + listed; });
    } else {
        Log::debug([&] { return "dots of applications not in front let go: " + listed; });
    }
    DispatchQueue::main().async([letGo] {
        for (const auto& w : letGo) w->orderOut();
    });
}

} // namespace velmora::app
