#pragma once
// The user's Ask threads: the list (a page of partials) and the thread that is
// current in it, and the backend operations on threads: list, create, load
// details, rename and delete. The Ask panel selects a list entry here and
// opens it in AskVelmoraViewModel; deep links fetch the list selecting a
// thread; sign-out calls reset().
//
// Call every operation on the main thread. Published state changes on the
// main queue; completions given to the operations run on the main queue too.
//
//   auto& manager = AskVelmoraThreadManager::shared();    // first use fetches the list
//   manager.currentPartial.sink(DispatchQueue::main(), [](const AskVelmoraThreadPartialPtr& p) { ... });
//   manager.createThread("", {}, [](bool created) { ... });
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VmThreads.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class AskVelmoraThreadManager {
public:
    using LoadingState = GenericLoadingState<void, cloud::CloudError>;
    using DetailsResult = std::expected<AskVelmoraThreadPtr, cloud::CloudError>;
    struct Change {};

    // The one instance of the process, made on first use; making it starts a
    // foreground list fetch.
    static AskVelmoraThreadManager& shared();
    // A manager of its own (tests); `fetchAtStart` false leaves the list unfetched.
    explicit AskVelmoraThreadManager(bool fetchAtStart = true);
    ~AskVelmoraThreadManager();

    // The thread selected in the list; none while the list is empty or unknown.
    CurrentValueSubject<AskVelmoraThreadPartialPtr> currentPartial{nullptr};
    // The last list received, pinned entries first, then newest first.
    CurrentValueSubject<VmThreadsPtr> partials{nullptr};
    // loading (foreground) or backgroundLoading, then success or error.
    CurrentValueSubject<LoadingState> partialsLoading{LoadingState::idle()};
    // Whether the thread list is shown; false after reset().
    CurrentValueSubject<bool> threadsVisible{true};
    // Sent after a deletion changed the list inside `partials`.
    PassthroughSubject<Change> objectWillChange;

    // Forgets the list and the selection and hides the list (sign-out).
    // Requests still running are not cancelled.
    void reset();
    // Creates a thread; on success its entry goes after the pinned ones and
    // becomes current. `completion` runs on the main queue, true on success.
    void createThread(const std::string& title, const std::vector<AskVelmoraThread::Reference>& references,
                      std::function<void(bool)> completion);
    // Makes a partial current (a click in the list); the same id changes nothing.
    void setCurrentPartial(const AskVelmoraThreadPartialPtr& partial);
    // Fetches the list unless a fetch runs. With a thread id, selects it (or
    // the first entry) and shows the Ask page; without, keeps the current
    // thread selected when the list still has it.
    void getThreads(std::optional<std::string> selectingThreadId, bool inBackground);
    // Loads one full thread; a newer request replaces (cancels) the older,
    // whose completion then never runs. `completion` runs on the main queue.
    void getThreadDetails(const std::string& id, std::function<void(DetailsResult)> completion);
    // Renames a thread; a newer rename of the same thread cancels the older,
    // whose completion then never runs. Failures are logged; `completion`
    // (main queue) hears whether the backend stored the title.
    void updateThread(const std::string& id, const std::string& name, std::function<void(bool stored)> completion = {});
    // Deletes (or leaves) a thread; on success its entries go and, when it
    // was current, the entry before it (or the new first) becomes current.
    void deleteThread(const std::string& id);

    // Pinned entries first in the order given, then the rest newest first.
    static void sortPartials(std::vector<AskVelmoraThreadPartialPtr>& list);

    AskVelmoraThreadManager(const AskVelmoraThreadManager&) = delete;
    AskVelmoraThreadManager& operator=(const AskVelmoraThreadManager&) = delete;

private:
    // A thread this process created or deleted. A page asked for before the
    // change knows nothing of it: the change is made again on that page.
    struct LocalChange {
        std::uint64_t serial;
        AskVelmoraThreadPartialPtr created;
        std::string deleted;
    };

    void insertPartial(const AskVelmoraThreadPartialPtr& partial);
    void remember(LocalChange change);

    Cancellable getPartialsCancellable_;
    std::optional<std::string> pendingSelection_; // main queue only
    std::vector<LocalChange> localChanges_;       // main queue only
    std::atomic<std::uint64_t> changeSerial_{0};  // the last local change's
    std::atomic<std::uint64_t> fetchSerial_{0};   // the last fetch's
    std::uint64_t appliedFetch_ = 0;              // the fetch whose page is shown; main queue only
    Cancellable getThreadCancellable_;
    std::map<std::string, Cancellable> patchThreadCancellables_;
    std::vector<Cancellable> deleteThreadCancellables_;
    std::vector<Cancellable> threadCancellables_;
    // Handed to request handlers, which give up once the manager is gone.
    std::shared_ptr<AskVelmoraThreadManager*> self_;
};

} // namespace velmora::app
