#pragma once
// The names a speaker may be given, from the backend's search of people and
// other entities for the text typed in the speaker search panel: distinct,
// sorted, with the search's state. The text is searched 0.4 s after it last
// changed; a newer search cancels the one in flight. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class SpeakerNameChoicesViewModel : public std::enable_shared_from_this<SpeakerNameChoicesViewModel> {
public:
    using LoadingState = GenericLoadingState<void, cloud::CloudError>;
    static constexpr int searchDebounceTimeMs = 400;

    // Starts the first search, without text, at once.
    static std::shared_ptr<SpeakerNameChoicesViewModel> make();
    ~SpeakerNameChoicesViewModel();

    CurrentValueSubject<std::string> query{std::string()};
    CurrentValueSubject<std::vector<std::string>> results{std::vector<std::string>{}};
    CurrentValueSubject<LoadingState> resultsLoadingState{LoadingState::idle()};

    void fetchEntities(const std::string& query);

    // The choices of an answer: each entity's "name" when it is text, else its
    // "email" when that is text; distinct after canonical normalisation, in
    // ascending order of their Unicode scalar values.
    static std::vector<std::string> choices(const JSON& body);

private:
    SpeakerNameChoicesViewModel();
    void queryChanged(const std::string& value);

    std::vector<Cancellable> cancellables_;
    Cancellable entityCancellable_;
    std::uint64_t generation_ = 0;
    bool skippedFirst_ = false;
    std::optional<std::string> lastQuery_;
    Debouncer<std::string> debounce_;
};

} // namespace velmora::app
