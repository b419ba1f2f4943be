#pragma once
// The names of the notices that components post to each other within the
// process, and the bus that carries them.
//
//   auto token = VelmoraNotifications::observe(VelmoraNotifications::microphoneOn, nullptr, &queue,
//                                              [](const Notification& n) { ... });
//   VelmoraNotifications::post(VelmoraNotifications::microphoneOn, nullptr, userInfo);
//   VelmoraNotifications::remove(token);
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmora {

class VelmoraNotifications {
public:
    enum class Case {
        eventUpdated,
        pausedUpdated,
        authChanged,
        syncConfigs,
        openTag,
        blockItem,
        unBlockItem,
        startTranscribe,
        leaveMeeting,
        enterMeeting,
        discardRecording,
        recordingStateChanged,
        addAttendees,
        newSpaceVisited,
        windowRemoved,
        openCalendarInvite,
        closeCalendarInvite,
        browserTabReceived,
        veTurnedOffApplication,
        microphoneOn,
        microphoneOff,
        pillNotification,
        markdownSourceClicked,
    };
    using enum Case;
    static constexpr int caseCount = 23;

    // The case's own name, which is also the notification's name.
    static std::string_view rawValue(Case c);
    static std::string_view notification(Case c) { return rawValue(c); }
    // Exact text only; anything else gives no case.
    static std::optional<Case> fromRaw(std::string_view text);

    // Keys are texts; values are whatever the poster documents ("metadata"
    // holds a JSON value, "windowId" and "wid" window numbers).
    using UserInfo = std::map<std::string, std::any>;

    struct Notification {
        Case name;
        std::any object;            // empty when posted without one
        const void* sender;         // identity of a pointer object, else null
        std::optional<UserInfo> userInfo;

        // The user-information value under `key` when it holds a T.
        template <class T> const T* value(const std::string& key) const {
            if (!userInfo) return nullptr;
            auto it = userInfo->find(key);
            return it == userInfo->end() ? nullptr : std::any_cast<T>(&it->second);
        }
    };
    using Callback = std::function<void(const Notification&)>;
    // Runs a delivery elsewhere (a queue's async); empty: on the posting thread.
    using Deliver = std::function<void(std::function<void()>)>;

    class Observer;
    using ObserverToken = std::shared_ptr<Observer>;

    // Observers without a queue run on this thread before post returns.
    template <class Object = std::nullptr_t>
    static void post(Case name, Object object = nullptr, std::optional<UserInfo> userInfo = std::nullopt) {
        Notification n{name, {}, nullptr, std::move(userInfo)};
        if constexpr (!std::is_same_v<Object, std::nullptr_t>) {
            if constexpr (std::is_pointer_v<Object>) {
                n.sender = static_cast<const void*>(object);
            } else if constexpr (requires { object.get(); }) {
                n.sender = static_cast<const void*>(object.get());
            }
            n.object = std::move(object);
        }
        postNotification(n);
    }

    // `object` limits delivery to notices posted with that pointer (null: any
    // sender); `queue` is any queue with async(block), null for the posting thread.
    template <class Queue>
    static ObserverToken observe(Case name, const void* object, Queue* queue, Callback callback) {
        Deliver deliver;
        if (queue) deliver = [queue](std::function<void()> block) { queue->async(std::move(block)); };
        return observeWith(name, object, std::move(deliver), std::move(callback));
    }
    static ObserverToken observe(Case name, const void* object, std::nullptr_t, Callback callback) {
        return observeWith(name, object, {}, std::move(callback));
    }
    static ObserverToken observe(Case name, Callback callback) {
        return observeWith(name, nullptr, {}, std::move(callback));
    }
    static ObserverToken observeWith(Case name, const void* object, Deliver deliver, Callback callback);

    // True while some observer waits for notices of that name.
    static bool isObserved(Case name);

    // After this, the callback is not run again, also not for deliveries
    // already waiting on its queue.
    static void remove(const ObserverToken& token);

private:
    static void postNotification(const Notification& n);
};

using Notification = VelmoraNotifications::Notification;

} // namespace velmora
