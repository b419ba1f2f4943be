#include "Zudevoz/upload/UploadQueue.h"

#include <charconv>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/upload/WorkItem.h"

namespace zudevoz {

using velmora::Log;

std::string_view UploadQueue::rawValue(State state) {
    switch (state) {
    case State::started: return "started";
    case State::stopping: return "stopping";
    case State::stopped: return "stopped";
    }
    return "stopped";
}

std::optional<UploadQueue::State> UploadQueue::stateFromRaw(std::string_view text) {
    for (auto s : {State::started, State::stopping, State::stopped})
        if (rawValue(s) == text) return s;
    return std::nullopt;
}

UploadQueue& UploadQueue::shared() {
    static UploadQueue* queue = new UploadQueue();
    return *queue;
}

velmora::PassthroughSubject<std::shared_ptr<BaseWorkItem>>& UploadQueue::publisher() {
    static auto* subject = new velmora::PassthroughSubject<std::shared_ptr<BaseWorkItem>>();
    return *subject;
}

UploadQueue::UploadQueue() : dQState_(".UploadQueue.State"), enqueDQ_(".UploadQueue.Enqueing") {
    // Both deliver their current value at once; the queue follows whichever changed last.
    auto available = velmora::Cloud::shared().serviceAvailable.load();
    serviceAvailabilitySubscription_ = available->sink([this](const bool& up) { up ? start() : stop(); });
    authStateSubscription_ = velmora::AuthRepository::shared().authState.sink(
        [this](const velmora::AuthState& s) { s.isSignedIn() ? start() : stop(); });
}

void UploadQueue::getInitialState() {
    auto& queue = shared();
    std::lock_guard g(queue.lock_);
    std::vector<std::shared_ptr<BaseWorkItem>> waiting;
    {
        std::lock_guard t(queue.todoLock_);
        waiting.assign(queue.todo_.begin(), queue.todo_.end());
    }
    for (const auto& item : waiting) publisher().send(item);
}

void UploadQueue::readNextSerialFromDisk() {
    // The highest leading number among the files; names that start with no
    // number are left out, so they can neither hide nor reuse a serial.
    std::int64_t last = 0;
    for (const auto& entry : velmora::Persister::getDirectoryContents(velmora::System::queueDirectory(), true)) {
        const auto name = entry.filename().string();
        const auto first = std::string_view(name).substr(0, name.find('.'));
        std::int64_t serial = 0;
        auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), serial);
        if (ec == std::errc() && end == first.data() + first.size() && serial > last) last = serial;
    }
    nextSerial_ = last + 1;
}

void UploadQueue::configure() {
    std::lock_guard g(lock_);
    readNextSerialFromDisk();
}

UploadQueue::State UploadQueue::state() const {
    std::lock_guard g(lock_);
    return state_;
}

bool UploadQueue::isStarted() const { return state() == State::started; }

bool UploadQueue::shouldStop() const {
    const auto s = state();
    return s == State::stopping || s == State::stopped;
}

std::int64_t UploadQueue::nextSerial() const {
    std::lock_guard g(lock_);
    return nextSerial_;
}

void UploadQueue::start() {
    dQState_.async([this] {
        std::lock_guard g(lock_);
        if (state_ == State::started) return;
        Log::debug("starting up");
        state_ = State::started;
        readNextSerialFromDisk();
    });
}

void UploadQueue::stop() {
    dQState_.async([this] {
        std::lock_guard g(lock_);
        if (state_ != State::started) return;
        Log::debug("shutting down");
        state_ = State::stopping;
        // Nothing is uploading from this side yet, so stopping ends at once.
        Log::debug("stopped");
        state_ = State::stopped;
    });
}

void UploadQueue::enqueueItem(const std::function<void()>& pausedAction,
                              const std::function<std::shared_ptr<BaseWorkItem>()>& producer) {
    enqueDQ_.async([this, pausedAction, producer] {
        std::lock_guard g(lock_);
        if (Zudevoz::shared().paused()) {
            pausedAction();
            return;
        }
        if (auto item = producer()) {
            {
                std::lock_guard t(todoLock_);
                todo_.push_back(item);
            }
            publisher().send(item);
            ++nextSerial_;
        }
    });
}

void UploadQueue::enqueue(const std::shared_ptr<Collection>& moment) {
    if (!moment || !isStarted()) return;
    enqueueItem([moment] { moment->wipe(); },
                [this, moment]() -> std::shared_ptr<BaseWorkItem> {
                    Log::debugFormat("Enqueuing moment with %@ snapshots at %@", moment->numSnapshots(), nextSerial_);
                    return MomentWorkItem::make(moment, nextSerial_);
                });
}

void UploadQueue::enqueue(const std::vector<std::shared_ptr<Event>>& events) {
    if (!isStarted()) return;
    enqueueItem(
        [events] {
            for (const auto& e : events) e->wipe();
        },
        [this, events]() -> std::shared_ptr<BaseWorkItem> {
            Log::debugFormat("Enqueuing %@ events at %@", events.size(), nextSerial_);
            std::shared_ptr<EventWorkItem> waiting;
            {
                // Held while the batch is found and grown, so nobody takes it in between.
                std::lock_guard t(todoLock_);
                for (const auto& item : todo_)
                    if (auto batch = std::dynamic_pointer_cast<EventWorkItem>(item)) {
                        waiting = batch;
                        break;
                    }
                if (waiting) waiting->locked([&] {
                    waiting->accumulate(events);
                    waiting->marshal();
                });
            }
            if (!waiting) return EventWorkItem::make(events, nextSerial_);
            publisher().send(waiting);
            return nullptr;
        });
}

std::vector<std::shared_ptr<BaseWorkItem>> UploadQueue::todo() {
    enqueDQ_.sync([] {});
    std::lock_guard t(todoLock_);
    return {todo_.begin(), todo_.end()};
}

} // namespace zudevoz
