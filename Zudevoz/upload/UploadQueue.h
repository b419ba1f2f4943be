#pragma once
// The persistent upload queue: the one place through which moments, batches
// of activity events and meeting recordings leave for the backend. Producers
// hand it their data; it turns the data into work items whose files survive
// a restart, keeps them in its to-do list, oldest first, and one runner
// uploads them one at a time (up to four uploads of an item at once).
//
// The queue runs while a user is signed in and the backend answers; it stops
// when either ends. Work handed over meanwhile is written to disk and sent at
// the next start. Each item belongs to the account that was signed in when it
// was made and is uploaded only while that account is signed in. While
// capture is paused it takes no moments or event batches (their snapshot
// files are deleted instead); recordings are always taken.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VelmoraKit/core/AsyncOperation.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"

namespace zudevoz {

class AudioRecording;
class BaseWorkItem;
class Collection;
class Event;
class EventWorkItem;
class Snapshot;

namespace test {
struct UploadQueueAccess;
}

class UploadQueue {
public:
    enum class State { started, stopping, stopped };
    static std::string_view rawValue(State state);
    static std::optional<State> stateFromRaw(std::string_view text);

    // Age beyond which an idle runner deletes a blob file, and after which
    // work of an account that has not signed in again is dropped.
    static constexpr double MAX_STALE_BLOB_TIME = 432000.0;
    static constexpr int maxParallelUploads = 4;
    // A waiting event batch takes no more events beyond this, so its file is
    // never rewritten at a size that grows with the session.
    static constexpr std::size_t maxBatchEvents = 100;
    // A batch of events captured one at a time is sent once it holds this
    // many, or once it has waited `capturedBatchWait` seconds.
    static constexpr std::size_t capturedBatchEvents = 10;
    static constexpr double capturedBatchWait = 60.0;

    static UploadQueue& shared();

    // Every work item added to the to-do list, grown, reset or changing state.
    static velmora::PassthroughSubject<std::shared_ptr<BaseWorkItem>>& publisher();
    // Sends every waiting item, oldest first, on the publisher.
    static void getInitialState();

    // The operation limit, and the next serial after the highest on disk.
    void configure();
    // Stops, then starts again when a user is signed in and the backend answers.
    void restart();
    State state() const;
    bool isStarted() const;
    bool shouldStop() const;
    // Whether a run loop is alive.
    bool running() const;
    std::int64_t nextSerial() const;
    // The account whose items are uploaded now; none while signed out.
    std::optional<std::string> signedInOwner() const;
    // Stops, starts every waiting item over and makes the document records
    // forget their upload ids. Does not wait for the stop.
    void reset();

    // Each returns at once; the work item is made later on the enqueuing
    // queue, whether or not the queue is running. The batch is copied.
    void enqueue(const std::shared_ptr<Collection>& moment);
    void enqueue(const std::vector<std::shared_ptr<Event>>& events);
    // One event as it is captured: on disk as soon as the enqueuing queue
    // takes it (a new batch's file, or one line added to the journal of the
    // batch it joins), so a crash loses none; the batch waits to fill (above).
    void enqueueCaptured(const std::shared_ptr<Event>& event);

    // `completion` runs once the recording is uploaded and its files deleted;
    // `onStored` once it is safe on disk (its work item's file written, or the
    // recording kept aside), on a queue of the upload queue's. `owner`: the
    // account it belongs to, when not the one new work goes to.
    void enqueue(const std::shared_ptr<AudioRecording>& recording, std::function<void()> completion,
                 std::function<void()> onStored = {}, std::optional<std::string> owner = std::nullopt);

    // A file "<id>.recording" in the blobs folder stands for a recording still
    // being made, or cut off and not yet finished: the stale-blob sweep leaves
    // it and every file named for that id ("<id>.*", "<id>-*") alone.
    static constexpr std::string_view unfinishedRecordingExtension = "recording";

    // ---- the upload steps; each adds operations and returns at once ----
    void uploadBlobs(const std::shared_ptr<Snapshot>& snapshot, const std::shared_ptr<BaseWorkItem>& item);
    void uploadSnapshot(const std::shared_ptr<Snapshot>& snapshot, const std::shared_ptr<BaseWorkItem>& item,
                        std::function<void(const std::string&)> onSnapshotId);
    void uploadEvents(const std::vector<std::shared_ptr<Event>>& events, const std::shared_ptr<BaseWorkItem>& item);
    void uploadMoment(const std::shared_ptr<Collection>& moment, const std::shared_ptr<BaseWorkItem>& item);
    void uploadAudioRecording(const std::shared_ptr<AudioRecording>& recording, const std::shared_ptr<BaseWorkItem>& item);

    // Blocks until every upload operation has finished (the runner, between phases).
    void waitForOpsToFinish();
    // After each phase: rewrites the item's file, and answers true when the
    // item has been taken back (the queue is stopping, or the item failed).
    bool shouldReprocess(const std::shared_ptr<BaseWorkItem>& item);

    // The items waiting, oldest first, once the enqueues made so far are done.
    std::vector<std::shared_ptr<BaseWorkItem>> todo();
    // Whether waiting work, in memory or in a queue file, refers to the local file.
    bool refersTo(const std::filesystem::path& file);

    // Tests: while held the runner takes nothing (it may be set before the
    // queue is made), so what is enqueued stays in the to-do list.
    static void holdForTesting(bool held);

    // A notification for what the user would otherwise never learn (work
    // that cannot be uploaded), also logged.
    static void tellUser(const std::string& title, const std::string& body);

private:
    friend struct test::UploadQueueAccess;
    UploadQueue();

    // Both asynchronous, one after another on the state queue.
    void start();
    void stop();
    // Starts or stops after a change of sign-in or availability.
    void follow();
    void run();
    // Under lock_: the next item for the signed-in owner, from the to-do
    // list, else read back from the owner's folder.
    std::shared_ptr<BaseWorkItem> nextItem();
    // The last waiting event batch of `owner`; todoLock_ held.
    std::shared_ptr<EventWorkItem> lastEventBatch(const std::string& owner) const;
    // byStop: taken back because the queue stops, which is not a failed try.
    void takeBack(const std::shared_ptr<BaseWorkItem>& item, bool byStop);
    void signal();
    // Started, and the item's owner is the one signed in.
    bool acceptsUploadsFor(const BaseWorkItem& item) const;
    // Under lock_.
    std::int64_t computeNextSerial(const std::string& owner);
    std::set<std::int64_t> liveSerials(const std::string& owner);
    // The owner new items get: the signed-in account, else the last one.
    std::optional<std::string> ownerForNewItems() const;
    using Producer = std::function<std::shared_ptr<BaseWorkItem>(const std::string& owner)>;
    // The common step of the enqueues, on the enqueuing queue. Without an
    // owner, the signed-in or last account's; while none is known yet (a
    // start, before the stored session is read back) the work waits for it.
    // With no account at all, `noAccount` runs (by default the work is dropped).
    void enqueueItem(const std::optional<std::string>& owner, bool forced, const std::function<void()>& pausedAction,
                     const Producer& producer, const std::function<void()>& noAccount = {});
    // On the enqueuing queue.
    void enqueueNow(std::optional<std::string> owner, bool forced, const std::function<void()>& pausedAction,
                    const Producer& producer, const std::function<void()>& noAccount);
    // On the enqueuing queue: the work waiting for the account goes to it once known.
    void handOverWaitingForAccount();
    // The idle runner's clean-ups.
    void sweepStaleBlobs();
    void dropStaleWorkOfOtherAccounts();
    std::set<std::filesystem::path> filesOfWaitingWork();
    // A moment's trigger also sits in a batch of events, the same object in
    // both: once one item learns its id, the other's file is rewritten too,
    // or a kill before that item's next write would send the event again.
    void rewriteOthersHolding(const std::vector<std::shared_ptr<Event>>& events, const std::shared_ptr<BaseWorkItem>& item);

    mutable std::recursive_mutex lock_; // changes of state_, runners_, serials, owners, the making of items
    std::atomic<State> state_{State::stopped}; // read without the lock
    mutable std::mutex ownerLock_;             // owner_, lastOwner_, signedIn_, available_, accountKnown_, waitingForAccount_; taken after lock_
    int runners_ = 0;
    std::int64_t nextSerial_ = 0;
    std::optional<std::string> serialOwner_; // whose folder nextSerial_ counts in
    bool signedIn_ = false;
    bool available_ = false;
    std::optional<std::string> owner_;       // signed-in account
    std::optional<std::string> lastOwner_;   // kept after sign-out
    // Signed in since launch, or the stored session read back: until then
    // having no owner is not having no account.
    bool accountKnown_ = false;
    struct WaitingForAccount {
        bool forced;
        std::function<void()> pausedAction;
        Producer producer;
        std::function<void()> noAccount;
    };
    std::vector<WaitingForAccount> waitingForAccount_; // under ownerLock_, in the order handed over
    std::shared_ptr<BaseWorkItem> inHand_;   // being processed
    std::deque<std::int64_t> backlog_;       // serials on disk still to read back
    std::set<std::int64_t> unreadable_;      // kept, tried again at the next start
    velmora::ClockTimer wake_;               // wakes the runner when a postponed item is due

    std::mutex todoLock_; // taken after lock_, before an item's own lock
    std::deque<std::shared_ptr<BaseWorkItem>> todo_;

    std::mutex waitLock_;
    // The ids the backend gave events read back from an earlier run's files.
    // A moment's trigger is also in a batch of events; in memory both share
    // it, but after a restart each file holds a copy of its own, and the
    // second copy must not send it again.
    std::optional<std::string> restoredEventId(const Event& event);
    // The ids learned for events read back are also added to a file of the
    // owner's folder before their items' own files are written, so the copy
    // in a file not read back yet learns them after a kill too; read at the
    // start, removed once the folder holds no work.
    void keepRestoredIds(const std::vector<std::shared_ptr<Event>>& events, const std::string& owner);
    void readRestoredIds(const std::string& owner);
    static std::optional<std::filesystem::path> restoredIdsFile(const std::string& owner);
    std::mutex restoredIdsLock_;
    std::map<std::tuple<std::int64_t, std::int64_t, std::string>, std::string> restoredEventIds_;
    std::condition_variable waiter_;
    bool signalled_ = false;
    bool idle_ = false; // the runner waits for a signal

    velmora::OperationQueue opQ_;
    velmora::DispatchQueue dQRunners_;
    velmora::DispatchQueue dQState_;
    velmora::DispatchQueue enqueDQ_;
    velmora::Cancellable serviceAvailabilitySubscription_;
    velmora::Cancellable authStateSubscription_;
    velmora::Cancellable storedSessionSubscription_;
};

} // namespace zudevoz
