#pragma once
// The search behind a query field's reference panel: memory searched with
// the text typed after "@" (300 ms after typing pauses, a text only once in a
// row, at most 50 results), the results decoded as memory items, and the
// selection handed back to the field. Owned by its panel; main thread only.
//
//   SearchReferenceViewModel model([](auto item) { fieldModel.setReference(item); }, From::ask_velmora);
//   model.query.send("plan");
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class MemoryItem;

class SearchReferenceViewModel {
public:
    // Where the search runs: the dot's text generation or the Ask chat.
    enum class From { ws, ask_velmora };
    static std::string_view rawValue(From from);
    static std::optional<From> fromRaw(std::string_view text);

    using LoadingState = GenericLoadingState<void, cloud::CloudError>;
    using Items = std::vector<std::shared_ptr<MemoryItem>>;

    CurrentValueSubject<LoadingState> loadingState{LoadingState::idle()};
    // The text searched; every change goes through the pipeline.
    CurrentValueSubject<std::string> query{std::string()};
    // The last successful search's items, in the answer's order.
    CurrentValueSubject<Items> results{Items{}};
    // The text those items were found with: the backend marks the words of
    // their titles that matched it.
    const std::string& resultsQuery() const { return resultsQuery_; }
    const std::function<void(std::shared_ptr<MemoryItem>)> selectItem;
    const From from;

    SearchReferenceViewModel(std::function<void(std::shared_ptr<MemoryItem>)> selectItem, From from);
    ~SearchReferenceViewModel();

    // Searches for the current query; a search still running is cancelled.
    void fetchResults();
    // Runs the selection and records `item_referenced` with the origin.
    void select(const std::shared_ptr<MemoryItem>& item);
    // The content for a result, or for a transcription its day "MMM d, yyyy".
    static std::string subtitle(const MemoryItem& item);

    // The items of a memory answer ("hits"."items"[]."item"."data"): hits of
    // no known kind and hits that do not decode are logged and skipped.
    static Items decodeHits(const JSON& answer);

    SearchReferenceViewModel(const SearchReferenceViewModel&) = delete;
    SearchReferenceViewModel& operator=(const SearchReferenceViewModel&) = delete;

private:
    Debouncer<std::string> debouncer_;
    std::optional<std::string> lastSearched_;
    std::string resultsQuery_;
    Cancellable currentRequest_;
    Cancellable fetchResultsCancellable_;
    std::shared_ptr<SearchReferenceViewModel*> self_;
};

} // namespace velmora::app
