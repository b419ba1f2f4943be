#include "Zudevoz/upload/UploadQueue.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <unordered_set>

#include "VelmoraKit/accounts/AuthRepository.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/OutsideText.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/capture/Storage.h"
#include "Zudevoz/capture/Zudevoz.h"
#include "Zudevoz/events/Collection.h"
#include "Zudevoz/events/Event.h"
#include "Zudevoz/events/Snapshot.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/Operations.h"
#include "Zudevoz/upload/WorkItem.h"

namespace zudevoz {

namespace fs = std::filesystem;
using velmora::Log;
using velmora::Persister;
using State = UploadQueue::State;
using ItemState = BaseWorkItem::State;

namespace {

// Age of a file's last change, none when it cannot be read.
std::optional<double> ageInSeconds(const fs::path& file) {
    std::error_code ec;
    const auto changed = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return std::chrono::duration<double>(fs::file_time_type::clock::now() - changed).count();
}

void logFailedRemoval(std::optional<fs::path> removed, std::optional<velmora::VelmoraError> error) {
    if (!error) return;
    Log::error(std::nullopt, [&] {
        return "could not remove file " + (removed ? Persister::absoluteText(*removed) : std::string("[filename NA]")) +
               ": " + error->description();
    });
}

} // namespace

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

namespace {
std::atomic<bool> runnerHeld{false};
std::atomic<UploadQueue*> madeQueue{nullptr};
} // namespace

UploadQueue& UploadQueue::shared() {
    static UploadQueue* queue = [] {
        auto* q = new UploadQueue();
        madeQueue.store(q);
        return q;
    }();
    return *queue;
}

void UploadQueue::holdForTesting(bool held) {
    runnerHeld.store(held);
    if (auto* queue = madeQueue.load(); queue && !held) queue->signal();
}

velmora::PassthroughSubject<std::shared_ptr<BaseWorkItem>>& UploadQueue::publisher() {
    static auto* subject = new velmora::PassthroughSubject<std::shared_ptr<BaseWorkItem>>();
    return *subject;
}

void UploadQueue::tellUser(const std::string& title, const std::string& body) {
    Log::warn("uploadNotice", [&] { return title + " " + body; });
    velmora::platform::NotificationRequest request;
    request.identifier = "upload-" + velmora::VelmoraKit::Util::generateBase62(12);
    request.content.title = title;
    request.content.body = body;
    velmora::UserNotificationCenter::scheduleNotification(std::move(request), [](const auto& error) {
        Log::error("uploadNoticeFailed", [&] { return "could not tell the user: " + error.localizedDescription; });
    });
}

UploadQueue::UploadQueue()
    : opQ_(".UploadQueue.Operations"), dQRunners_(".UploadQueue.Runners", velmora::DispatchQueue::Attributes::concurrent),
      dQState_(".UploadQueue.State"), enqueDQ_(".UploadQueue.Enqueing") {
    opQ_.setMaxConcurrentOperationCount(maxParallelUploads);
    // Both deliver their current value at once. The queue runs only while
    // both say yes: signed out, uploads would fail and burn their tries.
    auto available = velmora::Cloud::shared().serviceAvailable.load();
    serviceAvailabilitySubscription_ = available->sink([this](const bool& up) {
        {
            std::lock_guard o(ownerLock_);
            available_ = up;
        }
        follow();
    });
    authStateSubscription_ = velmora::AuthRepository::shared().authState.sink([this](const velmora::AuthState& s) {
        std::optional<std::string> owner;
        if (const auto* in = s.signedInState()) owner = in->profile.id.value_or("");
        bool switched = false;
        {
            std::lock_guard o(ownerLock_);
            switched = owner && owner_ && *owner != *owner_;
            signedIn_ = owner.has_value();
            owner_ = owner;
            if (owner) {
                lastOwner_ = owner;
                accountKnown_ = true;
            }
        }
        if (owner) enqueDQ_.async([this] { handOverWaitingForAccount(); });
        // Another account: the item in hand goes back before anything more is sent.
        if (switched) restart();
        else follow();
    });
    storedSessionSubscription_ = velmora::AuthRepository::shared().storedSessionRead.sink([this](const bool& read) {
        if (!read) return;
        {
            std::lock_guard o(ownerLock_);
            accountKnown_ = true;
        }
        enqueDQ_.async([this] { handOverWaitingForAccount(); });
    });
}

void UploadQueue::follow() {
    bool shouldRun = false;
    {
        std::lock_guard o(ownerLock_);
        shouldRun = signedIn_ && available_;
    }
    shouldRun ? start() : stop();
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

std::set<std::int64_t> UploadQueue::liveSerials(const std::string& owner) {
    std::set<std::int64_t> live;
    {
        std::lock_guard t(todoLock_);
        for (const auto& item : todo_)
            if (item->owner() == owner) live.insert(item->serial());
    }
    if (inHand_ && inHand_->owner() == owner) live.insert(inHand_->serial());
    return live;
}

std::int64_t UploadQueue::computeNextSerial(const std::string& owner) {
    // The highest leading number among the owner's files and the items still
    // in memory; names that start with no number are left out, so they can
    // neither hide nor reuse a serial.
    std::int64_t last = 0;
    if (auto folder = BaseWorkItem::directoryFor(owner))
        for (const auto& entry : Persister::getDirectoryContents(*folder, false))
            if (auto serial = BaseWorkItem::serialOf(entry)) last = std::max(last, *serial);
    for (auto serial : liveSerials(owner)) last = std::max(last, serial);
    return last + 1;
}

void UploadQueue::configure() {
    std::lock_guard g(lock_);
    opQ_.setMaxConcurrentOperationCount(maxParallelUploads);
    if (auto owner = ownerForNewItems()) {
        nextSerial_ = computeNextSerial(*owner);
        serialOwner_ = owner;
    }
}

UploadQueue::State UploadQueue::state() const { return state_.load(); }

bool UploadQueue::isStarted() const { return state() == State::started; }

bool UploadQueue::shouldStop() const {
    const auto s = state();
    return s == State::stopping || s == State::stopped;
}

bool UploadQueue::running() const {
    std::lock_guard g(lock_);
    return runners_ > 0;
}

std::int64_t UploadQueue::nextSerial() const {
    std::lock_guard g(lock_);
    return nextSerial_;
}

std::optional<std::string> UploadQueue::signedInOwner() const {
    std::lock_guard o(ownerLock_);
    return owner_;
}

std::optional<std::string> UploadQueue::ownerForNewItems() const {
    // Producers ask on their own queues; they never wait for a file being written.
    std::lock_guard o(ownerLock_);
    return owner_ ? owner_ : lastOwner_;
}

void UploadQueue::signal() {
    {
        std::lock_guard w(waitLock_);
        signalled_ = true;
    }
    waiter_.notify_all();
}

void UploadQueue::start() {
    dQState_.async([this] {
        std::lock_guard g(lock_);
        if (state_ == State::started) return;
        Log::debug("starting up");
        state_ = State::started;
        opQ_.setMaxConcurrentOperationCount(maxParallelUploads);
        if (auto owner = ownerForNewItems()) {
            nextSerial_ = computeNextSerial(*owner);
            serialOwner_ = owner;
        }
        backlog_.clear();
        unreadable_.clear();
        if (serialOwner_) readRestoredIds(*serialOwner_);
        // Counted before it is dispatched, so a stop that comes before the
        // loop has begun still waits for it: never two loops at once.
        ++runners_;
        dQRunners_.async([this] { run(); });
    });
}

void UploadQueue::stop() {
    dQState_.async([this] {
        {
            std::lock_guard g(lock_);
            if (state_ != State::started) return;
            Log::debug("shutting down");
            state_ = State::stopping;
        }
        while (true) {
            {
                std::lock_guard g(lock_);
                opQ_.cancelAllOperations();
                signal();
            }
            opQ_.waitUntilAllOperationsAreFinished();
            if (!running()) break;
            Log::debug("waiting for runners to stop");
            std::this_thread::sleep_for(std::chrono::microseconds(100000));
        }
        std::lock_guard g(lock_);
        if (state_ == State::stopping) {
            Log::debug("stopped");
            state_ = State::stopped;
        } else {
            Log::error("unexpectedState", [&] { return "Unexpected state: " + std::string(rawValue(state_.load())); });
        }
    });
}

void UploadQueue::restart() {
    stop();
    follow();
}

void UploadQueue::run() {
    {
        std::lock_guard g(lock_);
        Log::infoFormat("entering run loop (%@)", runners_);
    }
    while (true) {
        bool held = false;
        {
            std::lock_guard g(lock_);
            if (state_ != State::started) break;
            held = runnerHeld.load();
        }
        {
            // A signal from here on is remembered, so work enqueued while this
            // round looks elsewhere is not left waiting.
            std::lock_guard w(waitLock_);
            signalled_ = false;
        }
        std::shared_ptr<BaseWorkItem> item;
        {
            std::lock_guard g(lock_);
            item = nextItem();
        }
        if (item) {
            item->process();
            std::lock_guard g(lock_);
            inHand_.reset();
            continue;
        }
        Log::debug("just chillin'");
        if (!held) {
            sweepStaleBlobs();
            dropStaleWorkOfOtherAccounts();
        }
        {
            // The owner's folder is empty of work now: numbering starts again
            // after whatever is left there.
            std::lock_guard g(lock_);
            if (auto owner = ownerForNewItems()) {
                nextSerial_ = computeNextSerial(*owner);
                serialOwner_ = owner;
                // No work left in the folder: no copy of an event read back either.
                std::error_code ec;
                if (const auto file = restoredIdsFile(*owner); nextSerial_ == 1 && file) fs::remove(*file, ec);
            }
        }
        velmora::DispatchQueue::IdleScope waiting;
        std::unique_lock w(waitLock_);
        idle_ = true;
        waiter_.wait(w, [this] { return signalled_; });
        idle_ = false;
    }
    std::lock_guard g(lock_);
    Log::infoFormat("exiting run loop (%@)", runners_);
    --runners_;
}

std::shared_ptr<BaseWorkItem> UploadQueue::nextItem() {
    const auto signedIn = signedInOwner();
    if (runnerHeld.load() || !signedIn) return nullptr;
    const std::string owner = *signedIn;
    {
        std::lock_guard t(todoLock_);
        auto it = std::find_if(todo_.begin(), todo_.end(), [&](const auto& i) { return i->owner() == owner && i->isDue(); });
        if (it != todo_.end()) {
            inHand_ = *it;
            todo_.erase(it);
            return inHand_;
        }
        // Items waiting out a pause: the runner is woken when the first is due.
        double wait = -1;
        for (const auto& i : todo_) {
            if (i->owner() != owner) continue;
            const double left = i->secondsUntilDue();
            if (wait < 0 || left < wait) wait = left;
        }
        if (wait > 0) wake_ = velmora::ClockTimer::scheduled(wait, false, enqueDQ_, [this] { signal(); });
    }
    // Nothing of this owner waits in memory: the files left from an earlier
    // run, read back one at a time, oldest first. The folder is listed again
    // only when the list runs dry.
    while (true) {
        const auto live = liveSerials(owner);
        if (backlog_.empty()) {
            const auto folder = BaseWorkItem::directoryFor(owner);
            if (!folder) return nullptr;
            std::vector<std::int64_t> serials;
            for (const auto& entry : Persister::getDirectoryContents(*folder, false))
                if (auto serial = BaseWorkItem::serialOf(entry);
                    serial && !live.contains(*serial) && !unreadable_.contains(*serial))
                    serials.push_back(*serial);
            if (serials.empty()) return nullptr;
            std::sort(serials.begin(), serials.end());
            backlog_.assign(serials.begin(), serials.end());
        }
        const auto serial = backlog_.front();
        backlog_.pop_front();
        if (live.contains(serial)) continue;
        auto found = BaseWorkItem::readBack(serial, owner);
        if (found.item) {
            inHand_ = found.item;
            return inHand_;
        }
        if (found.unreadable) unreadable_.insert(serial);
    }
}

bool UploadQueue::shouldReprocess(const std::shared_ptr<BaseWorkItem>& item) {
    item->marshal();
    bool otherAccount = false;
    {
        std::lock_guard o(ownerLock_);
        otherAccount = !owner_ || *owner_ != item->owner();
    }
    if (shouldStop() || otherAccount) {
        Log::info([&] { return "queue is stopped, bailing on item " + std::to_string(item->serial()); });
        takeBack(item, true);
        return true;
    }
    if (item->failed()) {
        Log::error("uploadFailed", [&] { return "upload failed, reenqueing item " + std::to_string(item->serial()); });
        takeBack(item, false);
        return true;
    }
    return false;
}

void UploadQueue::takeBack(const std::shared_ptr<BaseWorkItem>& item, bool byStop) {
    // Neither a stop nor a failure while the backend is unreachable or not
    // there to answer says anything about the item: its tries are kept for
    // real failures.
    const bool absent = !byStop && item->failedUnavailable();
    const bool counts = !byStop && !absent && velmora::Cloud::isServiceAvailable();
    bool giveUp = false;
    item->locked([&] {
        const bool refused = item->failed() && !item->canRetry();
        if (refused || counts) giveUp = item->shouldAbandon();
        if (giveUp) {
            item->abandon();
            return;
        }
        if (counts) item->retry();
        else item->setState(ItemState::incomplete);
        // A recording the backend failed on is large to send again: it waits
        // longer after each failure instead of using up its tries at once.
        if (counts && dynamic_cast<AudioRecordingWorkItem*>(item.get())) item->postpone(BaseWorkItem::retryPause(item->tries()));
        // The backend away: each item waits longer after each such failure in
        // a row, so an outage of minutes costs a few requests, not its work.
        if (absent) item->postpone(item->pauseAfterUnavailable());
    });
    if (giveUp) return;
    {
        std::lock_guard t(todoLock_);
        // An interrupted item keeps its place; a failed one waits behind the rest.
        if (counts || absent) todo_.push_back(item);
        else todo_.push_front(item);
    }
    publisher().send(item);
}

void UploadQueue::waitForOpsToFinish() { opQ_.waitUntilAllOperationsAreFinished(); }

void UploadQueue::reset() {
    stop();
    {
        std::lock_guard g(lock_);
        std::vector<std::shared_ptr<BaseWorkItem>> waiting;
        {
            std::lock_guard t(todoLock_);
            waiting.assign(todo_.begin(), todo_.end());
        }
        for (const auto& item : waiting) {
            item->reset();
            publisher().send(item);
        }
    }
    DORManager::resetCachedIds(std::nullopt);
}

// ---- enqueuing --------------------------------------------------------------

void UploadQueue::enqueueItem(const std::optional<std::string>& owner, bool forced, const std::function<void()>& pausedAction,
                              const Producer& producer, const std::function<void()>& noAccount) {
    enqueDQ_.async([this, owner, forced, pausedAction, producer, noAccount] {
        // What waited for the account goes first, in the order it came.
        handOverWaitingForAccount();
        enqueueNow(owner, forced, pausedAction, producer, noAccount);
    });
}

void UploadQueue::handOverWaitingForAccount() {
    std::vector<WaitingForAccount> waiting;
    std::optional<std::string> owner;
    {
        std::lock_guard o(ownerLock_);
        if (waitingForAccount_.empty()) return;
        owner = owner_ ? owner_ : lastOwner_;
        if (!owner && !accountKnown_) return;
        waiting.swap(waitingForAccount_);
    }
    if (owner) Log::info([&] { return std::to_string(waiting.size()) + " items that waited for the account go to its queue"; });
    for (const auto& w : waiting) enqueueNow(owner, w.forced, w.pausedAction, w.producer, w.noAccount);
}

void UploadQueue::enqueueNow(std::optional<std::string> owner, bool forced, const std::function<void()>& pausedAction,
                             const Producer& producer, const std::function<void()>& noAccount) {
    if (!owner) {
        std::lock_guard o(ownerLock_);
        owner = owner_ ? owner_ : lastOwner_;
        if (!owner && !accountKnown_) {
            // A start: the stored session is still being read back.
            if (waitingForAccount_.empty()) Log::info("work handed to the upload queue waits for the account to be known");
            waitingForAccount_.push_back({forced, pausedAction, producer, noAccount});
            return;
        }
    }
    std::lock_guard g(lock_);
    if (!forced && Zudevoz::shared().paused()) {
        if (pausedAction) pausedAction();
        return;
    }
    if (!owner) {
        if (noAccount) {
            noAccount();
        } else {
            // Nobody has signed in since launch: there is no account to send it to.
            Log::error("noAccountForUpload", "nobody is signed in, dropping what was handed to the upload queue");
            if (pausedAction) pausedAction();
        }
        return;
    }
    if (serialOwner_ != owner) {
        nextSerial_ = computeNextSerial(*owner);
        serialOwner_ = owner;
    }
    if (auto item = producer(*owner)) {
        {
            std::lock_guard t(todoLock_);
            todo_.push_back(item);
        }
        publisher().send(item);
        ++nextSerial_;
    }
    signal();
}

void UploadQueue::enqueue(const std::shared_ptr<Collection>& moment) {
    if (!moment) return;
    enqueueItem(ownerForNewItems(), false, [moment] { moment->wipe(); },
                [this, moment](const std::string& owner) -> std::shared_ptr<BaseWorkItem> {
                    Log::debugFormat("Enqueuing moment with %@ snapshots at %@", moment->numSnapshots(), nextSerial_);
                    return MomentWorkItem::make(moment, nextSerial_, owner);
                });
}

std::shared_ptr<EventWorkItem> UploadQueue::lastEventBatch(const std::string& owner) const {
    for (auto it = todo_.rbegin(); it != todo_.rend(); ++it)
        if (auto batch = std::dynamic_pointer_cast<EventWorkItem>(*it); batch && batch->owner() == owner) return batch;
    return nullptr;
}

void UploadQueue::enqueue(const std::vector<std::shared_ptr<Event>>& events) {
    enqueueItem(
        ownerForNewItems(), false,
        [events] {
            for (const auto& e : events) e->wipe();
        },
        [this, events](const std::string& owner) -> std::shared_ptr<BaseWorkItem> {
            Log::debugFormat("Enqueuing %@ events at %@", events.size(), nextSerial_);
            std::shared_ptr<EventWorkItem> waiting;
            {
                // Held while the batch is found and grown, so the runner cannot take it in between.
                std::lock_guard t(todoLock_);
                waiting = lastEventBatch(owner);
                if (waiting && waiting->count() + events.size() <= maxBatchEvents) {
                    waiting->locked([&] {
                        waiting->accumulate(events);
                        waiting->marshal();
                    });
                } else {
                    waiting.reset();
                }
            }
            if (!waiting) return EventWorkItem::make(events, nextSerial_, owner);
            publisher().send(waiting);
            return nullptr;
        });
}

void UploadQueue::enqueueCaptured(const std::shared_ptr<Event>& event) {
    if (!event) return;
    enqueueItem(
        ownerForNewItems(), false, [event] { event->wipe(); },
        [this, event](const std::string& owner) -> std::shared_ptr<BaseWorkItem> {
            std::shared_ptr<EventWorkItem> waiting;
            {
                // Held while the batch is found and grown, so the runner cannot take it in between.
                std::lock_guard t(todoLock_);
                waiting = lastEventBatch(owner);
                if (waiting && waiting->count() < maxBatchEvents) {
                    waiting->locked([&] {
                        // On disk before the next event comes, by one line added to the batch's journal.
                        const bool kept = waiting->keep(event);
                        // A full batch leaves at once, unless it is waiting out the
                        // backend's absence: each new event would cut that pause short.
                        if (waiting->count() >= capturedBatchEvents && waiting->unavailableInARow() == 0) waiting->postpone(0);
                        if (kept) Log::debugFormat("captured event %@ kept in %@", event->id, waiting->serial());
                    });
                } else {
                    waiting.reset();
                }
            }
            if (waiting) {
                publisher().send(waiting);
                return nullptr;
            }
            auto batch = EventWorkItem::make({event}, nextSerial_, owner);
            if (batch) {
                batch->postpone(capturedBatchWait);
                Log::debugFormat("captured event %@ kept in %@", event->id, batch->serial());
            }
            return batch;
        });
}

void UploadQueue::enqueue(const std::shared_ptr<AudioRecording>& recording, std::function<void()> completion,
                          std::function<void()> onStored, std::optional<std::string> owner) {
    if (!recording) return;
    auto keepAside = [recording, onStored] {
        Log::error("noAccountForUpload", "nobody is signed in, keeping the recording aside");
        AudioRecordingWorkItem::keepAside(*recording);
        if (onStored) onStored();
    };
    enqueueItem(owner, true, {},
                [this, recording, completion, onStored](const std::string& owner) -> std::shared_ptr<BaseWorkItem> {
                    // The guard of items read back holds for every recording handed over.
                    std::vector<fs::path> files{fs::path(recording->path())};
                    if (const auto notes = recording->notesPath()) files.push_back(*notes);
                    if (const auto outside = BaseWorkItem::firstOutsideOwnFolders(files)) {
                        Log::error("recordingOutsideOwnFolders", [&] {
                            return "recording " + recording->id + " names " + velmora::outsideText(outside->string()) +
                                   ", outside the application's folders; not enqueued";
                        });
                        return nullptr;
                    }
                    Log::debugFormat("Enqueuing audio recording from %@ to %@", recording->startTime, recording->endTime);
                    auto item = AudioRecordingWorkItem::make(recording, nextSerial_, owner, completion);
                    // Unwritten (no room, say), it lives in memory only: the caller keeps what it needs to recover it.
                    std::error_code ec;
                    if (const auto file = BaseWorkItem::fileFor(item->serial(), owner); onStored && file && fs::exists(*file, ec))
                        onStored();
                    return item;
                },
                keepAside);
}

std::vector<std::shared_ptr<BaseWorkItem>> UploadQueue::todo() {
    enqueDQ_.sync([] {});
    std::lock_guard t(todoLock_);
    return {todo_.begin(), todo_.end()};
}

bool UploadQueue::refersTo(const fs::path& file) {
    enqueDQ_.sync([] {});
    const auto wanted = file.lexically_normal();
    for (const auto& f : filesOfWaitingWork())
        if (f.lexically_normal() == wanted) return true;
    return false;
}

// ---- the upload steps -------------------------------------------------------

bool UploadQueue::acceptsUploadsFor(const BaseWorkItem& item) const {
    // Without the queue's lock, which a producer holds while it writes a file.
    if (state_.load() != State::started) return false;
    std::lock_guard o(ownerLock_);
    return owner_ && *owner_ == item.owner();
}

void UploadQueue::uploadBlobs(const std::shared_ptr<Snapshot>& snapshot, const std::shared_ptr<BaseWorkItem>& item) {
    if (!snapshot || !acceptsUploadsFor(*item)) return;
    using Field = velmora::Atomic<std::optional<std::string>> Snapshot::*;
    struct Blob {
        std::optional<QUrl> file;
        Field id;
        DORManager::CachedId which;
        const char* key;
        const char* what;
    };
    std::vector<Blob> blobs;
    if (snapshot->source)
        blobs.push_back({snapshot->source, &Snapshot::sourceBlobId, DORManager::CachedId::source, "sourceBlobFailed", "source"});
    if (auto extracted = snapshot->extracted.load())
        blobs.push_back({extracted, &Snapshot::extractedBlobId, DORManager::CachedId::extracted, "extractedBlobFailed", "extracted"});
    if (snapshot->icon)
        blobs.push_back({snapshot->icon, &Snapshot::iconBlobId, DORManager::CachedId::appIcon, "appIconBlobFailed", "app icon"});
    // Always, also without a file: the operation then reports it.
    blobs.push_back({snapshot->screenshot.load(), &Snapshot::screenshotBlobId, DORManager::CachedId::screenshot,
                     "screenshotBlobFailed", "screenshot"});
    for (const auto& blob : blobs) {
        const bool screenshot = blob.which == DORManager::CachedId::screenshot;
        BlobUpload::upload<BlobUpload>(
            opQ_, blob.file, ((*snapshot).*blob.id).load(),
            [snapshot, item, blob, screenshot](UploadStatus status, std::optional<std::string> id) {
                if (id) {
                    item->locked([&] {
                        ((*snapshot).*blob.id).store(id);
                        DORManager::setCachedId(blob.which, snapshot->dorId, id);
                    });
                    return;
                }
                Log::error(blob.key, [&] {
                    return "failed to upload " + std::string(blob.what) + " for snapshot " + snapshot->title;
                });
                if (!screenshot) return;
                // A passing failure is tried again; a screenshot that is gone or
                // refused ends only its own snapshot, not the whole item.
                if (status == UploadStatus::failure_unavailable) item->locked([&] { item->failUnavailable(); });
                else if (status == UploadStatus::failure_recoverable) item->locked([&] { item->fail({}, true); });
                else item->locked([&] { item->dropSnapshot(snapshot); });
            });
    }
}

void UploadQueue::uploadSnapshot(const std::shared_ptr<Snapshot>& snapshot, const std::shared_ptr<BaseWorkItem>& item,
                                 std::function<void(const std::string&)> onSnapshotId) {
    if (!snapshot || !acceptsUploadsFor(*item)) return;
    SnapshotUpload::upload<SnapshotUpload>(
        opQ_, snapshot, snapshot->snapshotId.load(),
        [snapshot, item, onSnapshotId](UploadStatus status, std::optional<std::string> id) {
            if (id) {
                if (onSnapshotId) onSnapshotId(*id);
                // Clean and named at once: a moment captured between the two would find no id.
                item->locked([&] { DORManager::cleanDirtyDOR(snapshot->dorId, *id); });
                return;
            }
            Log::error("snapshotFailed", [&] { return "failed to upload snapshot " + snapshot->title; });
            if (status == UploadStatus::failure_unavailable) {
                item->locked([&] { item->failUnavailable(); });
                return;
            }
            if (status == UploadStatus::failure_recoverable) {
                item->locked([&] { item->fail({}, true); });
                return;
            }
            // One that can never be sent (it could not even be encoded) goes alone.
            item->locked([&] {
                if (status == UploadStatus::failure_giveup) DORManager::cleanDirtyDOR(snapshot->dorId);
                item->dropSnapshot(snapshot);
            });
        });
}

void UploadQueue::uploadEvents(const std::vector<std::shared_ptr<Event>>& events, const std::shared_ptr<BaseWorkItem>& item) {
    if (!acceptsUploadsFor(*item)) return;
    for (const auto& event : events)
        if (event->restored && !event->eventId.load())
            if (auto id = restoredEventId(*event)) item->locked([&] { event->eventId.store(id); });
    EventUpload::Value cached;
    for (const auto& event : events) cached[event->id] = event->eventId.load();
    EventUpload::upload<EventUpload>(
        opQ_, events, cached, [this, events, item](UploadStatus status, std::optional<EventUpload::Value> ids) {
            std::size_t missing = 0;
            bool learned = false;
            item->locked([&] {
                for (const auto& event : events) {
                    if (ids)
                        if (auto it = ids->find(event->id); it != ids->end() && it->second && event->eventId.load() != it->second) {
                            event->eventId.store(it->second);
                            learned = true;
                        }
                    if (!event->eventId.load()) ++missing;
                }
                // On disk before anything else happens: a kill from here on
                // must not send these events again.
                keepRestoredIds(events, item->owner());
                if (learned) item->marshal();
            });
            if (learned) rewriteOthersHolding(events, item);
            if (ids && missing == 0) return;
            Log::error("eventsFailed", [&] {
                return "failed to upload " + std::to_string(ids ? missing : events.size()) + " events";
            });
            // Events the backend has not taken are never counted as sent.
            const bool retry = status != UploadStatus::failure_giveup && status != UploadStatus::unknown;
            if (status == UploadStatus::failure_unavailable) item->locked([&] { item->failUnavailable(); });
            else item->locked([&] { item->fail({}, retry); });
        });
}

void UploadQueue::rewriteOthersHolding(const std::vector<std::shared_ptr<Event>>& events,
                                       const std::shared_ptr<BaseWorkItem>& item) {
    std::unordered_set<const Event*> sent;
    for (const auto& e : events) sent.insert(e.get());
    std::vector<std::shared_ptr<BaseWorkItem>> holders;
    {
        std::lock_guard t(todoLock_);
        for (const auto& other : todo_)
            if (other != item && other->holdsAnyOf(sent)) holders.push_back(other);
    }
    for (const auto& other : holders) other->marshal();
}

namespace {
// Event numbers start again with each run; with the time and the name they
// tell the copies of one event from another run's events.
std::tuple<std::int64_t, std::int64_t, std::string> restoredKey(const Event& event) {
    return {event.id, event.timestamp.toMSecsSinceEpoch(), std::string(event.name.rawValue()) + (event.dorId ? ":" + *event.dorId : "")};
}
} // namespace

std::optional<std::string> UploadQueue::restoredEventId(const Event& event) {
    std::lock_guard g(restoredIdsLock_);
    const auto it = restoredEventIds_.find(restoredKey(event));
    if (it == restoredEventIds_.end()) return std::nullopt;
    return it->second;
}

std::optional<fs::path> UploadQueue::restoredIdsFile(const std::string& owner) {
    const auto folder = BaseWorkItem::directoryFor(owner);
    if (!folder) return std::nullopt;
    // No serial in the name: listings of the queue's work pass it by.
    return *folder / "restored-ids.jsonl";
}

void UploadQueue::keepRestoredIds(const std::vector<std::shared_ptr<Event>>& events, const std::string& owner) {
    std::string lines;
    {
        std::lock_guard g(restoredIdsLock_);
        for (const auto& event : events) {
            auto id = event->eventId.load();
            if (!event->restored || !id) continue;
            const auto key = restoredKey(*event);
            if (!restoredEventIds_.emplace(key, *id).second) continue;
            auto line = velmora::JSON::makeDictionary({{"event", velmora::JSON(std::get<0>(key))},
                                                       {"at", velmora::JSON(std::get<1>(key))},
                                                       {"name", velmora::JSON(std::get<2>(key))},
                                                       {"id", velmora::JSON(*id)}})
                            .rawData(velmora::WritingOptions{.withoutEscapingSlashes = true});
            if (line) lines += line->toStdString() + "\n";
        }
    }
    if (lines.empty()) return;
    if (const auto file = restoredIdsFile(owner)) BaseWorkItem::appendText(*file, lines);
}

void UploadQueue::readRestoredIds(const std::string& owner) {
    const auto file = restoredIdsFile(owner);
    std::error_code ec;
    if (!file || !fs::exists(fs::symlink_status(*file, ec))) return;
    auto text = BaseWorkItem::readBeside(*file);
    if (!text) {
        Log::error("restoredIdsReadFailed", [&] { return "unable to read " + file->string() + ": " + text.error(); });
        return;
    }
    std::lock_guard g(restoredIdsLock_);
    std::string_view rest(*text);
    // Whole lines only: one cut short by a kill was never kept.
    for (auto end = rest.find('\n'); end != std::string_view::npos; rest.remove_prefix(end + 1), end = rest.find('\n')) {
        const auto json = velmora::JSON::fromData(rest.substr(0, end));
        if (!json) continue;
        const auto event = (*json)["event"].integer();
        const auto at = (*json)["at"].integer();
        const auto name = (*json)["name"].string();
        const auto id = (*json)["id"].string();
        if (event && at && name && id) restoredEventIds_.emplace(std::make_tuple(*event, *at, *name), *id);
    }
}

void UploadQueue::uploadMoment(const std::shared_ptr<Collection>& moment, const std::shared_ptr<BaseWorkItem>& item) {
    if (!moment || !acceptsUploadsFor(*item)) return;
    // A moment whose id is known was taken before a restart: not sent again.
    MomentUpload::upload<MomentUpload>(opQ_, moment, moment->collectionId.load(),
                                       [moment, item](UploadStatus status, std::optional<std::string> id) {
                                           if (id) {
                                               // Stored at once, so a kill cannot send the moment again.
                                               item->locked([&] {
                                                   moment->collectionId.store(id);
                                                   item->marshal();
                                               });
                                               return;
                                           }
                                           Log::error("momentFailed", "failed to upload moment");
                                           if (status == UploadStatus::failure_unavailable) item->locked([&] { item->failUnavailable(); });
                                           else item->locked([&] { item->fail({}, status == UploadStatus::failure_recoverable); });
                                       });
}

void UploadQueue::uploadAudioRecording(const std::shared_ptr<AudioRecording>& recording,
                                       const std::shared_ptr<BaseWorkItem>& item) {
    if (!recording || !acceptsUploadsFor(*item)) return;
    AudioRecordingUpload::upload<AudioRecordingUpload>(
        opQ_, recording, recording->transcriptionJobId.load(),
        [recording, item](UploadStatus status, std::optional<std::string> id) {
            if (id) {
                // The item's lock guards what its file is written from; written
                // at once, so a kill cannot start a second transcription.
                item->locked([&] {
                    recording->transcriptionJobId.store(id);
                    item->marshal();
                });
                return;
            }
            Log::error("recordingFailed|" + std::string(caseName(status)), [&] {
                return "failed to upload audio recording " + recording->id + " from " + recording->startTime + " to " +
                       recording->endTime;
            });
            if (status == UploadStatus::failure_unavailable) item->locked([&] { item->failUnavailable(); });
            else item->locked([&] { item->fail({}, status == UploadStatus::failure_recoverable); });
        });
}

// ---- the idle runner's clean-ups --------------------------------------------

std::set<fs::path> UploadQueue::filesOfWaitingWork() {
    std::set<fs::path> files;
    std::vector<std::shared_ptr<BaseWorkItem>> inMemory;
    std::set<std::pair<std::string, std::int64_t>> loaded; // folder name, serial
    {
        std::lock_guard g(lock_);
        std::lock_guard t(todoLock_);
        inMemory.assign(todo_.begin(), todo_.end());
        if (inHand_) inMemory.push_back(inHand_);
    }
    for (const auto& item : inMemory) {
        loaded.emplace(BaseWorkItem::folderName(item->owner()), item->serial());
        for (auto& f : item->localFiles()) files.insert(std::move(f));
    }
    const auto queue = velmora::System::queueDirectory();
    if (!queue) return files;
    for (const auto& folder : Persister::getDirectoryContents(*queue, false)) {
        const auto name = folder.filename().string();
        for (const auto& file : Persister::getDirectoryContents(folder, false)) {
            const auto serial = BaseWorkItem::serialOf(file);
            if (!serial || loaded.contains({name, *serial})) continue;
            for (auto& f : BaseWorkItem::localFilesIn(file)) files.insert(std::move(f));
        }
    }
    return files;
}

void UploadQueue::sweepStaleBlobs() {
    const auto blobs = storage::blobsDirectory();
    if (!blobs) return;
    std::vector<fs::path> stale;
    std::set<std::string> unfinished; // ids of recordings not yet handed over
    const std::string marker = "." + std::string(unfinishedRecordingExtension);
    for (const auto& entry : Persister::getDirectoryContents(*blobs, false)) {
        std::error_code ec;
        if (!fs::is_regular_file(entry, ec)) continue;
        if (entry.extension() == marker) unfinished.insert(entry.stem().string());
        const auto age = ageInSeconds(entry);
        if (age && *age > MAX_STALE_BLOB_TIME) stale.push_back(entry);
    }
    // A recording cut off by a crash days ago is still to be finished at the next start.
    std::erase_if(stale, [&](const fs::path& entry) {
        const auto name = entry.filename().string();
        const auto cut = name.find_first_of(".-");
        return cut != std::string::npos && unfinished.contains(name.substr(0, cut));
    });
    if (stale.empty()) return;
    // Files that waiting work still refers to (a recording kept offline for
    // days, say) are not stale, however old.
    const auto waiting = filesOfWaitingWork();
    for (const auto& entry : stale) {
        if (waiting.contains(entry)) continue;
        Log::warn("blobIsStale", [&] { return "removing stale blob " + Persister::absoluteText(entry) + " from queue"; });
        Persister::remove(entry, logFailedRemoval);
    }
}

void UploadQueue::dropStaleWorkOfOtherAccounts() {
    const auto queue = velmora::System::queueDirectory();
    const auto current = signedInOwner();
    if (!queue || !current) return;
    int dropped = 0;
    for (const auto& folder : Persister::getDirectoryContents(*queue, false)) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        if (folder.filename() == BaseWorkItem::folderName(*current)) continue;
        // A folder named by a digest gives no account to read its work as: it is kept.
        const auto found = BaseWorkItem::ownerOfFolder(folder.filename().string());
        if (!found) continue;
        const std::string& owner = *found;
        for (const auto& file : Persister::getDirectoryContents(folder, false)) {
            const auto serial = BaseWorkItem::serialOf(file);
            const auto age = ageInSeconds(file);
            if (!serial || !age || *age <= MAX_STALE_BLOB_TIME) continue;
            {
                std::lock_guard t(todoLock_);
                std::erase_if(todo_, [&](const auto& i) { return i->owner() == owner && i->serial() == *serial; });
            }
            auto found = BaseWorkItem::readBack(*serial, owner);
            if (!found.item) continue;
            Log::error("staleAccountWork", [&] {
                return "dropping item " + std::to_string(*serial) + " of an account not signed in for " +
                       std::to_string(static_cast<long>(MAX_STALE_BLOB_TIME)) + " seconds";
            });
            found.item->locked([&] { found.item->abandon(); });
            ++dropped;
        }
    }
    if (dropped > 0)
        tellUser("Activity of another account was discarded",
                 std::to_string(dropped) +
                     " captured items of an account that has not signed in on this computer for five days could not be "
                     "uploaded and were discarded.");
}

} // namespace zudevoz
