#include "VelmoraKit/system/Notifications.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "VelmoraKit/core/Log.h"

namespace velmora {

class VelmoraNotifications::Observer {
public:
    Case name;
    const void* object;
    Deliver deliver;
    Callback callback;
    std::atomic<bool> active{true};
};

namespace {

constexpr std::array<std::string_view, VelmoraNotifications::caseCount> kNames = {
    "eventUpdated",       "pausedUpdated",    "authChanged",         "syncConfigs",       "openTag",
    "blockItem",          "unBlockItem",      "startTranscribe",     "leaveMeeting",      "enterMeeting",
    "discardRecording",   "recordingStateChanged", "addAttendees",   "newSpaceVisited",   "windowRemoved",
    "openCalendarInvite", "closeCalendarInvite",   "browserTabReceived", "veTurnedOffApplication", "microphoneOn",
    "microphoneOff",      "pillNotification", "markdownSourceClicked",
};

struct Center {
    std::mutex lock;
    std::vector<VelmoraNotifications::ObserverToken> observers;
};

Center& center() {
    static Center* c = new Center(); // outlives observers removed during exit
    return *c;
}

} // namespace

std::string_view VelmoraNotifications::rawValue(Case c) { return kNames[static_cast<std::size_t>(c)]; }

std::optional<VelmoraNotifications::Case> VelmoraNotifications::fromRaw(std::string_view text) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == text) return static_cast<Case>(i);
    }
    return std::nullopt;
}

VelmoraNotifications::ObserverToken VelmoraNotifications::observeWith(Case name, const void* object, Deliver deliver,
                                                                      Callback callback) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->deliver = std::move(deliver);
    observer->callback = std::move(callback);
    auto& c = center();
    std::lock_guard guard(c.lock);
    c.observers.push_back(observer);
    return observer;
}

void VelmoraNotifications::remove(const ObserverToken& token) {
    if (!token) return;
    token->active = false;
    auto& c = center();
    std::lock_guard guard(c.lock);
    std::erase(c.observers, token);
}

bool VelmoraNotifications::isObserved(Case name) {
    auto& c = center();
    std::lock_guard guard(c.lock);
    return std::any_of(c.observers.begin(), c.observers.end(), [name](const auto& o) { return o->name == name && o->active; });
}

void VelmoraNotifications::postNotification(const Notification& n) {
    Log::debug([&] { return "posting " + std::string(rawValue(n.name)); });
    std::vector<ObserverToken> targets;
    {
        auto& c = center();
        std::lock_guard guard(c.lock);
        for (const auto& o : c.observers) {
            if (o->name == n.name && (!o->object || o->object == n.sender)) targets.push_back(o);
        }
    }
    // Observers run outside the lock: they may post, observe or remove.
    for (const auto& o : targets) {
        if (!o->active) continue;
        if (!o->deliver) {
            o->callback(n);
            continue;
        }
        o->deliver([o, copy = n] {
            if (o->active) o->callback(copy);
        });
    }
}

} // namespace velmora
