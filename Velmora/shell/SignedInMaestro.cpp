#include "Velmora/shell/SignedInMaestro.h"

#include "Platform/AccessibilityErrorLog.h"
#include "Platform/SharedApplication.h"
#include "Platform/SystemTimeZone.h"
#include "Platform/WindowModel.h"
#include "Velmora/app/KeyboardShortcuts.h"
#include "Velmora/app/SharedValues.h"
#include "Velmora/developer/DORInspectorPanel.h"
#include "Velmora/dot/VEManager.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/accounts/Gatekeeper.h"
#include "VelmoraKit/accounts/Profile.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/events/Blocklist.h"
#include "Zudevoz/upload/UploadQueue.h"

namespace velmora::app {

namespace {

// The steps that block on the network or the disk run here, in order, off the main thread.
DispatchQueue& startQueue() {
    static auto* queue = makeBundleQueue(".SignedInMaestro").release();
    return *queue;
}

} // namespace

SignedInMaestro::SignedInMaestro() {
    audioMaestro_ = std::make_unique<AudioMaestro>();
    Cloud::shared().start();
    observePauseAndTimeZone();
    std::weak_ptr<int> alive = alive_;
    startQueue().async([this, alive] {
        zudevoz::Blocklist::sync();
        zudevoz::UploadQueue::shared().configure();
        DispatchQueue::main().async([this, alive] {
            if (alive.lock()) finishStart();
        });
    });
}

void SignedInMaestro::finishStart() {
    updateTimeZone();
    if (Gatekeeper::isEnabled(Gatekeeper::Feature::dor_inspector)) {
        // Handlers stay for the process: one left by an earlier coordinator finds it gone and does nothing.
        std::weak_ptr<int> alive = alive_;
        KeyboardShortcuts::addKeyDownHandler(KeyboardShortcuts::Name::openDORInspector(), [this, alive] {
            if (alive.lock()) toggleDORInspector();
        });
    }
    accessibilityLogSubscription_ = platform::AccessibilityErrorLog::subscribe([](const platform::AccessibilityLogEntry& entry) {
        Log::error(entry.key, entry.message);
    });
    initWindowModel();
}

SignedInMaestro::~SignedInMaestro() {
    if (pauseStatus_) VelmoraNotifications::remove(pauseStatus_);
    if (AudioRecorderManager::shared().recordingSession.value()) AudioRecorderManager::shared().discard();
    if (timezoneNotification_) platform::SystemTimeZone::shared()->removeObserver(timezoneNotification_);
    if (accessibilityLogSubscription_) platform::AccessibilityErrorLog::unsubscribe(accessibilityLogSubscription_);
    audioMaestro_.reset();
}

void SignedInMaestro::toggleDORInspector() {
    if (!dorInspectorPanel_) {
        dorInspectorPanel_ = std::make_unique<DORInspectorPanel>();
        return;
    }
    dorInspectorPanel_->setIsVisible(!dorInspectorPanel_->isVisible());
}

void SignedInMaestro::observePauseAndTimeZone() {
    pauseStatus_ = VelmoraNotifications::observe(VelmoraNotifications::pausedUpdated, nullptr, &DispatchQueue::main(), [](const Notification&) {
        auto& recorder = AudioRecorderManager::shared();
        if (!zudevoz::Zudevoz::shared().paused() || !recorder.recordingSession.value()) return;
        Log::debug("audio: user paused velmora while recording in progress");
        recorder.discard();
    });
    std::weak_ptr<int> alive = alive_;
    timezoneNotification_ = platform::SystemTimeZone::shared()->observeChanges([this, alive] {
        DispatchQueue::main().async([this, alive] {
            if (!alive.lock()) return;
            Log::debug("timezone change notification fired");
            updateTimeZone();
        });
    });
}

void SignedInMaestro::updateTimeZone() {
    auto profile = Profile::current().load()->value();
    if (!profile) return;
    const std::string current = platform::SystemTimeZone::shared()->identifier();
    const auto stored = profile->timezone();
    if (stored == current) return;
    Log::debug([&] { return "timezone changing from " + stored.value_or("nil") + " -> " + current; });
    std::weak_ptr<Profile> weakProfile = profile;
    timezoneCancellable_ = Cloud::patchUser(profile->id, JSON::makeDictionary({{"timezone", JSON(current)}}))
                               .callAsync([weakProfile, current](const Cloud::Request::Result& r) {
                                   if (!r) {
                                       Log::error("failUpdateTimezone", [&] { return "failed to update user timezone: " + r.error().description(); });
                                       return;
                                   }
                                   Log::debug([&] { return "updated user timezone to " + current; });
                                   if (auto p = weakProfile.lock()) p->updateTimezone(current);
                               });
}

void SignedInMaestro::initWindowModel() {
    if (windowModelStarted_) return;
    windowModelStarted_ = true;
    std::weak_ptr<int> alive = alive_;
    platform::WindowModel::initialize([this, alive](std::shared_ptr<platform::WindowModel> model) {
        DispatchQueue::main().async([this, alive, model] {
            if (!alive.lock()) return;
            VelmoraKit::Util::assertMainThread();
            zudevoz::Zudevoz::shared().windowModelInit(model);
            veManager_ = VEManager::make();
            Log::info("startup done");
        });
    }, [alive](const std::string& reason) {
        DispatchQueue::main().async([alive, reason] {
            // Without window tracking nothing can be captured: the application ends.
            Log::fatal(std::nullopt, [&] { return "window-tracking model failed to initialize: " + reason; });
            if (alive.lock()) platform::SharedApplication::shared()->terminate();
        });
    });
}

} // namespace velmora::app
