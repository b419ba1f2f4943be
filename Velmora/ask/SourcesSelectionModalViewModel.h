#pragma once
// Choosing an Ask thread's sources. Candidates come in four categories (web
// pages, files, meetings, e-mails), each searched in memory on its own with
// paging and the privacy blocklist; every category keeps its unselected
// results and its selection. The selection model starts with the thread's
// sources selected, searches all categories with one query, counts the
// selection, saves it to the thread and removes single sources.
//
// Main thread only; backend answers are decoded on the client's thread and
// handed to the main queue with their paging cursor.
//
//   auto model = SourcesSelectionModalViewModel::make(chat, thread);
//   model->query.send("plan");                       // searches 300 ms later
//   model->categories[0]->select(id);
//   model->uploadSources();                          // success closes the sheet
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class AskVelmoraViewModel;
using SourceItems = std::vector<std::shared_ptr<MemoryItem>>;
using SourcesLoadingState = GenericLoadingState<void, cloud::CloudError>;

// The paged memory search of one category: 50 results a page, the query
// debounced by 300 ms and searched once per new text.
class SourceCategoryViewModel {
public:
    enum class Kind { webPages, files, meetings, emails };
    static constexpr Kind allKinds[] = {Kind::webPages, Kind::files, Kind::meetings, Kind::emails};
    // "Web Pages", "Files", "Meetings", "Emails"
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> fromRaw(std::string_view title);
    // "web", "file", "transcript", "thread"
    static std::string_view memoryType(Kind kind);
    // Which category a thread's source of this kind starts selected in.
    static bool takes(Kind kind, MemoryItem::Kind itemKind);

    static constexpr std::int64_t pageSize = 50;

    CurrentValueSubject<SourceItems> results{SourceItems{}};
    CurrentValueSubject<SourcesLoadingState> resultsLoadingState{SourcesLoadingState::idle()};
    CurrentValueSubject<std::string> query{std::string()};
    const Kind contentType;

    explicit SourceCategoryViewModel(Kind contentType);
    ~SourceCategoryViewModel();

    // The first page of the query (reset) or the page after the cursor.
    void fetch(bool reset);
    // Sets the query and loads its first page now; the debounced pipeline
    // does not load it a second time.
    void searchNow(const std::string& text);
    // The request in flight, if any, is dropped with its answer.
    void cancelFetch();
    const std::optional<std::vector<double>>& cursor() const { return cursor_; }
    // The number of page requests sent (benchmarks).
    std::size_t requestsSent() const { return requestsSent_; }

    // What a memory answer yields: the items the blocklist keeps, in order
    // (unknown kinds and undecodable hits skipped and logged), and the next cursor.
    struct Page {
        SourceItems items;
        std::optional<std::vector<double>> cursor;
    };
    static Page readPage(const JSON& answer, Kind kind);

    SourceCategoryViewModel(const SourceCategoryViewModel&) = delete;
    SourceCategoryViewModel& operator=(const SourceCategoryViewModel&) = delete;

private:
    void passQuery(const std::string& text);

    std::optional<std::vector<double>> cursor_ = std::vector<double>{0, 0};
    std::optional<std::string> lastPassed_;
    bool firstQueryValue_ = true;
    std::uint64_t generation_ = 0;
    std::size_t requestsSent_ = 0;
    Debouncer<std::string> debouncer_;
    Cancellable fetchResultsCancellable_;
    Cancellable queryCancellable_;
    std::shared_ptr<SourceCategoryViewModel*> self_;
};

// One category: its unselected results and its selection.
class SourcesCategory {
public:
    using Kind = SourceCategoryViewModel::Kind;

    CurrentValueSubject<SourceItems> sources;
    CurrentValueSubject<SourceItems> selectedSources;
    const Kind kind;
    const std::unique_ptr<SourceCategoryViewModel> viewModel;

    SourcesCategory(Kind kind, SourceItems sources = {}, SourceItems selectedSources = {});

    // Moves the first result with the id to the end of the selection.
    void select(const std::string& id);
    // Takes the item out of the selection; with a query it goes back to the
    // head of the results.
    void deselect(const std::string& id);
    bool isSelected(const std::string& id) const;
    SourceItems withoutSelected(const SourceItems& items) const;

private:
    Cancellable cancellable_;
};

class SourcesSelectionModalViewModel : public std::enable_shared_from_this<SourcesSelectionModalViewModel> {
public:
    CurrentValueSubject<SourcesLoadingState> resultsLoadingState{SourcesLoadingState::idle()};
    CurrentValueSubject<int> selectedSourcesNumber{0};
    CurrentValueSubject<std::string> query{std::string()};
    std::vector<std::unique_ptr<SourcesCategory>> categories;
    SourceItems selectedSources;
    bool hasUploadSourcesMade = false;
    std::vector<std::string> initialSelectedSourcesIds;
    const AskVelmoraThreadPtr thread;

    static std::shared_ptr<SourcesSelectionModalViewModel> make(AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr thread);
    ~SourcesSelectionModalViewModel();

    // A thread's source as a selected item, and a selected item as the source
    // sent, named by its plain title.
    static std::shared_ptr<MemoryItem> item(const AskVelmoraThread::Reference& reference);
    static AskVelmoraThread::Reference reference(const MemoryItem& item);

    void updateSelectedSourcesNumber();
    // One search over every category.
    void search(const std::string& text);
    // Takes the source out of the selection (before `deleteSource`).
    void removeSource(const std::string& id);
    void collectSelectedSources();
    // Saves the selection as the thread's sources and removes the thread's
    // sources that were deselected; success once every request succeeded.
    void uploadSources();
    // Removes one source from the thread; a refusal puts it back.
    void deleteSource(const std::shared_ptr<MemoryItem>& item);
    bool hasNoSources() const;
    bool hasNoSelectedSources() const;
    bool containsOnlyInitialSources() const;

    SourcesSelectionModalViewModel(const SourcesSelectionModalViewModel&) = delete;
    SourcesSelectionModalViewModel& operator=(const SourcesSelectionModalViewModel&) = delete;

private:
    SourcesSelectionModalViewModel(AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr thread);
    void setupCategories();
    void observeSelectedSources();
    void loadInitialSources();
    void distributeSelectedSources();
    void queryPassed(const std::string& text);
    bool threadHolds(const std::string& id) const;
    void dropFromThread(const std::string& id);
    void putBack(const std::string& id);

    // Where a removed source stood, to put it back after a refusal.
    struct Place {
        std::shared_ptr<MemoryItem> item;
        std::optional<std::size_t> inSelected;
        std::vector<std::pair<SourcesCategory*, std::size_t>> inCategories;
    };

    AskVelmoraViewModel& askVelmoraViewModel_;
    SourceItems initialItems_;
    std::map<std::string, Place> removed_;
    std::optional<std::string> lastPassed_;
    bool firstQueryValue_ = true;
    std::uint64_t searchGeneration_ = 0;
    std::uint64_t uploadGeneration_ = 0;
    Debouncer<std::string> debouncer_;
    std::vector<Cancellable> cancellables_;
    std::vector<Cancellable> cancellablesSelectedEvents_;
    Cancellable queryCancellable_;
};

} // namespace velmora::app
