#include "Velmora/permissions/LearnVelmoraManager.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

using telemetry::Command;
using telemetry::MDKeys;

// What the backend calls in flight share with their results. A result is
// applied on the main queue only while its fetch is still the latest one.
struct LearnVelmoraManager::Calls {
    using Answer = std::function<void(cloud::Request::Result)>;
    std::mutex lock;
    Cancellable fetch;
    int latestFetch = 0;
    std::vector<Cancellable> completions;
    // A fetch asked for ahead of the landing page: its answer, or who waits for it.
    struct Ahead {
        std::chrono::steady_clock::time_point asked;
        std::optional<cloud::Request::Result> answer;
        Answer taker;
        Cancellable call;
    };
    std::shared_ptr<Ahead> ahead;
};

namespace {

// An answer fetched ahead is taken only this soon after it was asked for.
constexpr auto aheadFreshFor = std::chrono::seconds(30);

bool sameTutorial(const LearnVelmoraTutorial& a, const LearnVelmoraTutorial& b) {
    return a.id == b.id && a.name == b.name && a.title == b.title && a.details == b.details && a.video == b.video &&
           a.completed == b.completed;
}

bool sameCategory(const LearnVelmoraCategory& a, const LearnVelmoraCategory& b) {
    return a.id == b.id && a.description == b.description && a.name == b.name && a.icon == b.icon &&
           std::ranges::equal(a.tutorials, b.tutorials, [](const auto& x, const auto& y) { return sameTutorial(*x, *y); });
}

// Whether a fetched list says what the one held says, flag for flag.
bool sameList(const LearnVelmoraCategories& a, const LearnVelmoraCategories& b) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return sameCategory(*x, *y); });
}

} // namespace

LearnVelmoraManager& LearnVelmoraManager::shared() {
    static auto* manager = new LearnVelmoraManager(); // lives as long as the process
    return *manager;
}

LearnVelmoraManager::LearnVelmoraManager() : calls_(std::make_shared<Calls>()) {}

LearnVelmoraManager::~LearnVelmoraManager() {
    std::lock_guard guard(calls_->lock);
    calls_->latestFetch = -1;
    calls_->fetch.cancel();
    for (auto& c : calls_->completions) c.cancel();
}

LearnVelmoraCategories LearnVelmoraManager::decodeCategories(const JSON& answer) {
    LearnVelmoraCategories categories;
    for (const auto& element : answer["tutorials"].arrayValue()) {
        auto category = LearnVelmoraCategory::decode(element);
        if (!category) {
            Log::error("failDecodeLearnVelmora", [&] { return "failed to decode learn new velmora: " + category.error().text(); });
            continue;
        }
        categories.push_back(std::move(*category));
    }
    std::stable_sort(categories.begin(), categories.end(),
                     [](const auto& a, const auto& b) { return a->name.sortRank() < b->name.sortRank(); });
    return categories;
}

bool LearnVelmoraManager::allCompleted(const LearnVelmoraCategories& categories) {
    for (const auto& category : categories) {
        for (const auto& tutorial : category->tutorials) {
            if (!tutorial->completed) return false;
        }
    }
    return true;
}

void LearnVelmoraManager::fetchAhead() {
    auto ahead = std::make_shared<Calls::Ahead>();
    ahead->asked = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(calls_->lock);
        if (calls_->ahead) return;
        calls_->ahead = ahead;
    }
    std::weak_ptr<Calls> weakCalls = calls_;
    std::weak_ptr<Calls::Ahead> weakAhead = ahead;
    auto call = Cloud::getLearnVelmoraTutorials().callAsync([weakCalls, weakAhead](cloud::Request::Result result) {
        auto calls = weakCalls.lock();
        if (!calls) return;
        Calls::Answer taker;
        {
            std::lock_guard guard(calls->lock);
            auto ahead = weakAhead.lock();
            if (!ahead || calls->ahead != ahead) return;
            if (!ahead->taker) {
                ahead->answer = std::move(result);
                return;
            }
            taker = std::move(ahead->taker);
            calls->ahead.reset();
        }
        taker(std::move(result));
    });
    std::lock_guard guard(calls_->lock);
    // Cancelled with it when a later fetch drops it.
    ahead->call = std::move(call);
}

void LearnVelmoraManager::fetchTutorials(std::function<void(bool)> completion) {
    int fetch = 0;
    {
        std::lock_guard guard(calls_->lock);
        fetch = ++calls_->latestFetch;
    }
    std::weak_ptr<Calls> weakCalls = calls_;
    auto deliver =
        [this, weakCalls, fetch, completion = std::move(completion)](cloud::Request::Result result) {
            // Decoding and the error's log line stay on the delivery thread.
            std::optional<CategoriesState> state;
            if (result) {
                state = CategoriesState::success(decodeCategories(*result));
            } else {
                Log::error("failGetTutorials", [&] { return "failed to get tutorial list: " + result.error().description(); });
                state = CategoriesState::error(result.error());
            }
            DispatchQueue::main().async([this, weakCalls, fetch, completion, state = std::move(*state)] {
                auto calls = weakCalls.lock();
                if (!calls) return;
                {
                    std::lock_guard guard(calls->lock);
                    if (calls->latestFetch != fetch) return;
                }
                // An answer that says what the list held says keeps that list: the
                // views made from it (the Learn page's grid) stay as they are.
                const auto held = categories.value();
                const auto* before = held.get<CategoriesState::Success>();
                const auto* after = state.get<CategoriesState::Success>();
                if (!before || !after || !sameList(before->value, after->value)) categories.send(state);
                if (!completion) return;
                const auto* loaded = state.get<CategoriesState::Success>();
                completion(!loaded || allCompleted(loaded->value));
            });
        };
    std::optional<cloud::Request::Result> answered;
    {
        std::lock_guard guard(calls_->lock);
        auto& ahead = calls_->ahead;
        if (ahead && std::chrono::steady_clock::now() - ahead->asked >= aheadFreshFor) ahead.reset();
        if (ahead && !ahead->answer) {
            // Still on its way: delivered when it comes, unless a later fetch replaces it.
            ahead->taker = std::move(deliver);
            return;
        }
        if (ahead) answered = std::move(ahead->answer);
        ahead.reset();
    }
    if (answered) return deliver(std::move(*answered));
    auto call = Cloud::getLearnVelmoraTutorials().callAsync(std::move(deliver));
    std::lock_guard guard(calls_->lock);
    calls_->fetch = std::move(call); // cancels the fetch before it
}

void LearnVelmoraManager::markTutorialCompleted(const std::string& id) {
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<Calls> alive = calls_;
        DispatchQueue::main().async([this, alive, id] {
            if (alive.lock()) markOnMain(id);
        });
        return;
    }
    markOnMain(id);
}

void LearnVelmoraManager::markTutorialCompleted(LearnVelmoraTutorial::Name name) {
    if (!DispatchQueue::isMainThread()) {
        std::weak_ptr<Calls> alive = calls_;
        DispatchQueue::main().async([this, alive, name] {
            if (alive.lock()) markTutorialCompleted(name);
        });
        return;
    }
    const auto current = categories.value();
    const auto* loaded = current.get<CategoriesState::Success>();
    if (!loaded) return;
    const std::string id(LearnVelmoraTutorial::tutorialId(name));
    for (const auto& category : loaded->value) {
        auto it = std::find_if(category->tutorials.begin(), category->tutorials.end(),
                               [&](const auto& t) { return t->id == id; });
        if (it == category->tutorials.end()) continue;
        if ((*it)->completed) return; // the first one found decides
        break;
    }
    markOnMain(id);
}

void LearnVelmoraManager::markOnMain(const std::string& id) {
    const auto current = categories.value();
    const auto* loaded = current.get<CategoriesState::Success>();
    if (!loaded) return;
    completionState.send(TutorialCompletionState{id, GenericLoadingState<void, cloud::CloudError>::loading()});
    LearnVelmoraCategories list = loaded->value;
    std::weak_ptr<Calls> weakCalls = calls_;
    auto call = Cloud::completeLearnVelmoraTutorial(id).callAsync([this, weakCalls, id, list](cloud::Request::Result result) {
        if (!result) {
            Log::error("failMarkTutorials", [&] { return "failed to mark tutorial list: " + result.error().description(); });
        }
        DispatchQueue::main().async([this, weakCalls, id, list, result] {
            if (!weakCalls.lock()) return;
            if (!result) {
                completionState.send(TutorialCompletionState{id, GenericLoadingState<void, cloud::CloudError>::error(result.error())});
                return;
            }
            Log::debug([&] { return "tutorial " + id + " marked successfully"; });
            for (const auto& category : list) {
                for (const auto& tutorial : category->tutorials) {
                    if (tutorial->id != id) continue;
                    Log::debug([&] { return "found tutorial with id " + id + " in list"; });
                    tutorial->completed = true;
                    break;
                }
            }
            completionState.send(TutorialCompletionState{id, GenericLoadingState<void, cloud::CloudError>::success()});
            objectWillChange.send(Change{});
            if (auto name = LearnVelmoraTutorial::nameFromTutorialId(id)) {
                Telemetry::recordV2(Command::learn_velmora_completion_marked,
                                    {{MDKeys::source, LearnVelmoraTutorial::telemetrySource(*name)}});
            }
            recordProgressEvents(id);
        });
    });
    std::lock_guard guard(calls_->lock);
    calls_->completions.push_back(std::move(call));
}

void LearnVelmoraManager::recordProgressEvents(const std::string& tutorialId) {
    const auto current = categories.value();
    const auto* loaded = current.get<CategoriesState::Success>();
    if (!loaded) return;
    for (const auto& category : loaded->value) {
        const auto& tutorials = category->tutorials;
        if (std::none_of(tutorials.begin(), tutorials.end(), [&](const auto& t) { return t->id == tutorialId; })) continue;
        if (std::any_of(tutorials.begin(), tutorials.end(), [](const auto& t) { return !t->completed; })) continue;
        if (category->name.telemetrySection() == telemetry::MDValues::unknown) continue;
        Telemetry::recordV2(Command::learn_velmora_partial_tasks_completed, {{MDKeys::section, category->name.telemetrySection()}});
        const auto now = categories.value();
        if (const auto* list = now.get<CategoriesState::Success>(); list && allCompleted(list->value)) {
            Telemetry::recordV2(Command::learn_velmora_all_tasks_completed, {});
        }
    }
}

} // namespace velmora::app
