#pragma once
// The tutorial checklist of the Learn page: fetched from the backend and
// published, and marked as the user does what a tutorial teaches. A mark is
// sent only while a checklist is loaded; its flag is set only once the
// backend has confirmed it. Nothing is kept on disk, repeated or queued.
//
//   LearnVelmoraManager::shared().fetchTutorials([](bool allDone) { ... });   // main queue
//   LearnVelmoraManager::shared().markTutorialCompleted("A1");               // any thread
//
// Published state changes on the main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/permissions/LearnVelmoraTutorial.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class LearnVelmoraManager {
public:
    using CategoriesState = GenericLoadingState<LearnVelmoraCategories, cloud::CloudError>;

    struct TutorialCompletionState {
        std::string tutorialId;
        GenericLoadingState<void, cloud::CloudError> state;
        // Same tutorial and same kind of state; errors are not compared.
        bool operator==(const TutorialCompletionState& other) const {
            return tutorialId == other.tutorialId && state == other.state;
        }
    };
    struct Change {};

    static LearnVelmoraManager& shared();
    // A manager of its own (tests); the process uses shared().
    LearnVelmoraManager();
    ~LearnVelmoraManager();

    // Idle until the first fetch ends; then the list or the last fetch's error.
    CurrentValueSubject<CategoriesState> categories{CategoriesState::idle()};
    // The latest accepted mark and its outcome.
    CurrentValueSubject<std::optional<TutorialCompletionState>> completionState{std::nullopt};
    // Sent after a confirmed completion changed flags inside the list.
    PassthroughSubject<Change> objectWillChange;

    // Replaces the list with the backend's (a fetch still in flight is
    // dropped). `completion` runs on the main queue right after, with true
    // when every tutorial is completed, the list is empty or the fetch failed.
    void fetchTutorials(std::function<void(bool allCompleted)> completion = {});
    // Asks the backend now, from any thread, and keeps the answer for the next
    // fetchTutorials within a short while (the landing page's, which would
    // otherwise ask only once it is built); nothing is published meanwhile.
    void fetchAhead();
    // Sends the completion while a list is loaded, whatever the list holds.
    // From any thread (work moves to the main queue).
    void markTutorialCompleted(const std::string& id);
    // As above, but nothing is sent for a tutorial the list holds as completed.
    void markTutorialCompleted(LearnVelmoraTutorial::Name name);
    // The section and overall events after a confirmed completion.
    void recordProgressEvents(const std::string& tutorialId);

    // Sorted by rank, the received order kept among equals; elements that do
    // not decode are logged and left out.
    static LearnVelmoraCategories decodeCategories(const JSON& answer);
    // True when no tutorial of any category is open.
    static bool allCompleted(const LearnVelmoraCategories& categories);

    LearnVelmoraManager(const LearnVelmoraManager&) = delete;
    LearnVelmoraManager& operator=(const LearnVelmoraManager&) = delete;

private:
    void markOnMain(const std::string& id);

    struct Calls;
    std::shared_ptr<Calls> calls_;
};

} // namespace velmora::app
