#include "Velmora/ask/AskVelmoraThreadManager.h"

#include <algorithm>
#include <utility>

#include "Velmora/app/Navigator.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace ask_velmora_thread_manager {
namespace {

using Self = std::weak_ptr<AskVelmoraThreadManager*>;

// Runs `work` on the main queue while the manager lives.
template <class F> void onMain(const Self& self, F&& work) {
    DispatchQueue::main().async([self, work = std::forward<F>(work)]() mutable {
        if (auto alive = self.lock()) work(**alive);
    });
}

void showAskPage() {
    if (auto* navigator = Navigator::shared()) {
        navigator->show(MainViewModel::State::landing(MainViewModel::HomeState::ask_velmora()));
    }
}

} // namespace
} // namespace ask_velmora_thread_manager

AskVelmoraThreadManager& AskVelmoraThreadManager::shared() {
    static auto* manager = new AskVelmoraThreadManager(); // answers may arrive while the process ends
    return *manager;
}

AskVelmoraThreadManager::AskVelmoraThreadManager(bool fetchAtStart) : self_(std::make_shared<AskVelmoraThreadManager*>(this)) {
    if (fetchAtStart) getThreads(std::nullopt, false);
}

AskVelmoraThreadManager::~AskVelmoraThreadManager() = default;

void AskVelmoraThreadManager::reset() {
    localChanges_.clear();
    partials.send(nullptr);
    threadsVisible.send(false);
    currentPartial.send(nullptr);
}

void AskVelmoraThreadManager::setCurrentPartial(const AskVelmoraThreadPartialPtr& partial) {
    const auto current = currentPartial.value();
    if (current && partial && current->id == partial->id) return;
    if (!current && !partial) return;
    Log::debug([&] {
        return "current partial changed from " + (current ? current->id : std::string()) + " -> " + (partial ? partial->id : std::string());
    });
    currentPartial.send(partial);
}

void AskVelmoraThreadManager::sortPartials(std::vector<AskVelmoraThreadPartialPtr>& list) {
    std::stable_partition(list.begin(), list.end(), [](const auto& p) { return p->pinned; });
    auto firstUnpinned = std::find_if(list.begin(), list.end(), [](const auto& p) { return !p->pinned; });
    std::stable_sort(firstUnpinned, list.end(), [](const auto& a, const auto& b) { return a->updatedAt.value() > b->updatedAt.value(); });
}

void AskVelmoraThreadManager::getThreads(std::optional<std::string> selectingThreadId, bool inBackground) {
    const auto loading = partialsLoading.value();
    const ask_velmora_thread_manager::Self self = self_;
    if (loading.is<LoadingState::Loading>() || loading.is<LoadingState::BackgroundLoading>()) {
        // A thread asked for while the list loads (a link) is selected by that
        // load, whose answer may already wait on the main queue.
        if (selectingThreadId) {
            if (DispatchQueue::isMainThread()) {
                pendingSelection_ = selectingThreadId;
            } else {
                ask_velmora_thread_manager::onMain(self, [id = *selectingThreadId](AskVelmoraThreadManager& m) { m.pendingSelection_ = id; });
            }
        }
        return;
    }
    ask_velmora_thread_manager::onMain(self, [inBackground](AskVelmoraThreadManager& m) {
        m.partialsLoading.send(inBackground ? LoadingState::backgroundLoading() : LoadingState::loading());
    });
    Log::debug([&] { return std::string("getting partials in ") + (inBackground ? "background" : "foreground"); });
    // What the page cannot know yet: the local changes after this one.
    const std::uint64_t knownChanges = changeSerial_.load();
    const std::uint64_t fetch = ++fetchSerial_;
    getPartialsCancellable_ = Cloud::getThreads().callAsync([self, selectingThreadId, inBackground, knownChanges, fetch](const Cloud::Result& r) {
        if (!r) {
            Log::error("failedToGetThreads", [&] { return "failed to get threads: " + r.error().description(); });
            ask_velmora_thread_manager::onMain(self, [error = r.error()](AskVelmoraThreadManager& m) {
                m.pendingSelection_.reset();
                m.partialsLoading.send(LoadingState::error(error));
            });
            return;
        }
        auto page = VmThreads::decode(*r);
        if (!page) {
            Log::error("failDecodeThreads", [&] { return "failed to decode threads " + page.error().description(); });
            ask_velmora_thread_manager::onMain(self, [inBackground](AskVelmoraThreadManager& m) {
                m.pendingSelection_.reset();
                m.partialsLoading.send(inBackground ? LoadingState::success() : LoadingState::error());
            });
            return;
        }
        Log::debug([&] { return "got " + std::to_string((*page)->partials.value().size()) + " partials"; });
        ask_velmora_thread_manager::onMain(self, [page = *page, selectingThreadId = selectingThreadId, knownChanges, fetch](AskVelmoraThreadManager& m) mutable {
            // A page asked for before the one shown, answered after it, is older than what shows.
            if (fetch < m.appliedFetch_) return;
            m.appliedFetch_ = fetch;
            if (m.pendingSelection_) selectingThreadId = std::exchange(m.pendingSelection_, std::nullopt);
            m.partialsLoading.send(LoadingState::success());
            auto list = page->partials.value();
            // Threads created or deleted here while the page was on its way
            // stay created or deleted; later pages know of them.
            for (const auto& change : m.localChanges_) {
                if (change.serial <= knownChanges) continue;
                if (change.created) {
                    if (std::any_of(list.begin(), list.end(), [&](const auto& p) { return p->id == change.created->id; })) continue;
                    // As when it was made: after the pinned ones, before what came earlier.
                    list.insert(std::find_if(list.begin(), list.end(), [](const auto& p) { return !p->pinned; }), change.created);
                } else {
                    std::erase_if(list, [&](const auto& p) { return p->id == change.deleted; });
                }
            }
            std::erase_if(m.localChanges_, [&](const LocalChange& change) { return change.serial <= knownChanges; });
            sortPartials(list);
            page->partials.send(list);
            m.partials.send(page);
            const auto current = m.currentPartial.value();
            if (current && !current->owner.isMe) Telemetry::record(telemetry::Command::threads_invite_accepted);

            auto withId = [&](const std::string& id) -> AskVelmoraThreadPartialPtr {
                auto found = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->id == id; });
                return found == list.end() ? nullptr : *found;
            };
            // An empty list leaves no thread current.
            const AskVelmoraThreadPartialPtr first = list.empty() ? nullptr : list.front();
            AskVelmoraThreadPartialPtr next;
            if (selectingThreadId) {
                next = withId(*selectingThreadId);
            } else if (current) {
                next = withId(current->id);
            }
            m.currentPartial.send(next ? next : first);
            if (selectingThreadId) ask_velmora_thread_manager::showAskPage();
        });
    });
}

void AskVelmoraThreadManager::createThread(const std::string& title, const std::vector<AskVelmoraThread::Reference>& references,
                                           std::function<void(bool)> completion) {
    std::vector<Cloud::Source> sources;
    sources.reserve(references.size());
    for (const auto& r : references) sources.push_back({r.id, std::string(MemoryItem::rawValue(r.type)), r.name});
    const ask_velmora_thread_manager::Self self = self_;
    // Whatever the outcome, the caller hears on the main queue.
    auto finish = [self, completion](bool created, AskVelmoraThreadPartialPtr partial) {
        ask_velmora_thread_manager::onMain(self, [completion, created, partial](AskVelmoraThreadManager& m) {
            if (partial) m.insertPartial(partial);
            if (completion) completion(created);
        });
    };
    threadCancellables_.push_back(Cloud::createThread(title, sources).callAsync([finish](const Cloud::Result& r) {
        if (!r) {
            Log::error("failToCreateThread", [&] { return "failed to create thread: " + r.error().description(); });
            finish(false, nullptr);
            return;
        }
        auto thread = AskVelmoraThread::decode(*r);
        if (!thread) {
            Log::error("failToDecodeThread", [&] { return "failed to decode thread: " + thread.error().description(); });
            finish(false, nullptr);
            return;
        }
        const auto& t = **thread;
        auto partial = std::make_shared<AskVelmoraThreadPartial>(t.id, t.title, t.updatedAt.value(), t.pinned, t.owner);
        Log::debug([&] { return "created the new thread: " + t.id; });
        finish(true, partial);
    }));
}

void AskVelmoraThreadManager::remember(LocalChange change) {
    change.serial = ++changeSerial_;
    localChanges_.push_back(std::move(change));
}

void AskVelmoraThreadManager::insertPartial(const AskVelmoraThreadPartialPtr& partial) {
    // Also without a page yet: the one on its way may not hold the new thread.
    remember({0, partial, {}});
    if (auto page = partials.value()) {
        auto list = page->partials.value();
        if (std::none_of(list.begin(), list.end(), [&](const auto& p) { return p->id == partial->id; })) {
            Log::debug([&] { return "inserting new partial: " + partial->description(); });
            auto place = std::find_if(list.begin(), list.end(), [](const auto& p) { return !p->pinned; });
            list.insert(place, partial);
            page->partials.send(list);
        }
    }
    setCurrentPartial(partial);
}

void AskVelmoraThreadManager::getThreadDetails(const std::string& id, std::function<void(DetailsResult)> completion) {
    Log::debug([&] { return "getting thread details for " + id; });
    const ask_velmora_thread_manager::Self self = self_;
    auto deliver = [self, completion](DetailsResult result) {
        ask_velmora_thread_manager::onMain(self, [completion, result = std::move(result)](AskVelmoraThreadManager&) {
            if (completion) completion(result);
        });
    };
    getThreadCancellable_ = Cloud::getThreadDetails(id).callAsync([id, deliver](const Cloud::Result& r) {
        if (!r) {
            Log::error("failGetThreadDetails", [&] { return "failed to get thread details for thread " + id + ": " + r.error().description(); });
            deliver(std::unexpected(r.error()));
            return;
        }
        auto thread = AskVelmoraThread::decode(*r);
        if (!thread) {
            Log::error("failDecodeThreadDetails", [&] { return "failedToDecodeThreadDetails for thread " + id + ": " + thread.error().description(); });
            deliver(std::unexpected(cloud::CloudError::unexpected(thread.error().description())));
            return;
        }
        deliver(std::move(*thread));
    });
}

void AskVelmoraThreadManager::updateThread(const std::string& id, const std::string& name, std::function<void(bool)> completion) {
    // The title may be the user's question: the log names the thread only.
    Log::debug([&] { return "updating thread " + id; });
    patchThreadCancellables_.erase(id);
    patchThreadCancellables_[id] = Cloud::updateThread(id, name).callAsync([id, completion = std::move(completion)](const Cloud::Result& r) {
        if (!r) Log::error("failUpdateThread", [&] { return "failed to update thread " + id + ": " + r.error().description(); });
        if (completion) DispatchQueue::main().async([completion, stored = r.has_value()] { completion(stored); });
    });
}

void AskVelmoraThreadManager::deleteThread(const std::string& id) {
    const auto page = partials.value();
    if (!page) return;
    const auto before = page->partials.value();
    Log::debug([&] { return "deleting thread " + id; });
    const ask_velmora_thread_manager::Self self = self_;
    deleteThreadCancellables_.push_back(Cloud::deleteThread(id).callAsync([self, id, before](const Cloud::Result& r) {
        if (!r) {
            Log::error("failDeleteThread", [&] { return "failed to delete threads " + r.error().description(); });
            return;
        }
        Log::debug([&] { return "deleted thread " + id; });
        ask_velmora_thread_manager::onMain(self, [id, before](AskVelmoraThreadManager& m) {
            m.remember({0, nullptr, id});
            auto found = std::find_if(before.begin(), before.end(), [&](const auto& p) { return p->id == id; });
            const std::ptrdiff_t k = found == before.end() ? 0 : found - before.begin();
            std::vector<AskVelmoraThreadPartialPtr> after;
            if (auto current = m.partials.value()) {
                after = current->partials.value();
                std::erase_if(after, [&](const auto& p) { return p->id == id; });
                current->partials.send(after);
            }
            if (auto current = m.currentPartial.value(); current && current->id == id) {
                // The entry before the deleted one, or the new first; none once the list is empty.
                if (after.empty()) {
                    m.currentPartial.send(nullptr);
                } else {
                    const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(k - 1, 0)), after.size() - 1);
                    m.currentPartial.send(after[at]);
                }
            }
            m.objectWillChange.send(Change{});
        });
    }));
}

} // namespace velmora::app
