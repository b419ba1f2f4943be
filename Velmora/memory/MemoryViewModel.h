#pragma once
// One memory search: the query, the page of results the backend found, the
// filter options it offers with the user's choices, the paging cursor and
// two loading states. The memory pages own one each, the dot's card one of
// its own. Views observe the subjects and call the operations, all on the
// main thread; requests complete on the backend client's thread and their
// results are published on the main queue.
//
//   auto model = std::make_shared<MemoryViewModel>(MemoryNavigationViewModel::Page::all, false);
//   model->query.send("plan");                  // a reset search 300 ms after typing pauses
//   model->fetchResults(false, false);          // the next page
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QUrl>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/memory/MemoryFilters.h"
#include "Velmora/memory/MemoryNavigationViewModel.h"
#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

// Opens a result's link with its default application: web links always, a
// file link only to an existing file that is no program or folder; any other
// link is refused and logged. Returns whether it was handed on.
bool openMemoryLink(const QUrl& url);

class MemoryViewModel {
public:
    using Page = MemoryNavigationViewModel::Page;
    using LoadingState = GenericLoadingState<void, cloud::CloudError>;
    using Results = std::vector<std::shared_ptr<MemoryItem>>;
    using Filters = std::map<FilterType, std::vector<FilterOption>>;
    using Cursor = std::vector<double>;

    static constexpr std::int64_t pageSize = 50;
    static constexpr double queryDebounceSeconds = 0.3;

    // Starts a silent first search and the filters request at once.
    MemoryViewModel(Page contentType, bool isFromDot);
    ~MemoryViewModel();

    // Owners may replace the list (a deleted meeting leaves it).
    CurrentValueSubject<Results> results{Results{}};
    CurrentValueSubject<LoadingState> resultsLoadingState{LoadingState::idle()};
    CurrentValueSubject<LoadingState> filtersLoadingState{LoadingState::idle()};
    // Every change goes through the debounced query pipeline.
    CurrentValueSubject<QString> query{QString()};
    // The search bar is expanded.
    CurrentValueSubject<bool> queryIsActive{false};
    // The query the results were found with: the backend marks the words of
    // their titles that matched it.
    const QString& resultsQuery() const { return resultsQuery_; }
    const Page contentType;
    const bool isFromDot;

    // The options of each filter with the user's choices, to observe; changed
    // through setFilters.
    CurrentValueSubject<Filters>& filters() const { return filters_; }
    // Records the newly chosen options first, then publishes.
    void setFilters(Filters filters);
    // One filter's options, the rest unchanged.
    void setFilterOptions(FilterType type, std::vector<FilterOption> options);

    // The sort values after which the next page starts; none once the
    // backend gave none (the last page is in).
    const std::optional<Cursor>& cursor() const { return cursor_; }
    // "5.0", "0.5": the shortest text that reads back the same number.
    static std::string cursorText(double value);

    // The first page again, quietly: what was saved since the last search shows.
    void refresh();
    // `reset` starts a new list, otherwise the next page is appended; `silent`
    // keeps a reset search from counting as a recall.
    void fetchResults(bool reset, bool silent);
    void fetchFilters();
    void cancelFetch();
    // Adds the address to the user's blocklist and searches again.
    void block(const QUrl& url);

    // A block the user chose and its notice: the block is made
    // `blockDelaySeconds` after the choice, and the notice, with its Undo,
    // stays `blockNoticeSeconds` in all, through the search that follows the
    // block. Without an address it only tells that nothing could be blocked.
    struct BlockNotice {
        std::uint64_t id = 0;
        QString text;
        std::optional<QUrl> url;
        bool made = false;
        bool operator==(const BlockNotice&) const = default;
    };
    static constexpr double blockDelaySeconds = 3.0;
    static constexpr double blockNoticeSeconds = 8.0;
    CurrentValueSubject<std::optional<BlockNotice>> blockNotice{std::nullopt};
    // Shows the notice and schedules its block; a notice still shown gives
    // way, its block made at once. Returns the new notice's id.
    std::uint64_t announceBlock(std::optional<QUrl> url, QString text);
    // Takes back the block of the notice with this id, made or not, and
    // removes the notice: its address leaves the Block List whenever it is
    // there, and the results are searched again. Nothing for any other notice.
    void undoBlock(std::uint64_t id);
    // The name the user knows an application by: as the filters name it, as
    // the installed application calls itself, or as the known identifiers
    // name it; none for an application nobody names.
    std::optional<QString> applicationName(const std::string& bundleIdentifier) const;
    // Records the opening and hands a safe link to the workspace; false when refused.
    bool open(const QUrl& url);
    void recordDotItemOpened();
    void recordRecall();
    void recordFilterSelection(const Filters& next);

    // The items of a memory answer ("hits"."items"[]."item"."data") that
    // decode, of known kinds, as meeting items for transcriptions, and that
    // the blocklist keeps. Any thread.
    static Results decodeResults(const JSON& answer);
    // `held` followed by the items of `page` whose ids it does not hold yet
    // (items of one page are not compared with each other).
    static Results merged(Results held, Results page);
    // The first and last of "hits"."search_until" when both are numbers.
    static std::optional<Cursor> decodeCursor(const JSON& answer);

    MemoryViewModel(const MemoryViewModel&) = delete;
    MemoryViewModel& operator=(const MemoryViewModel&) = delete;

private:
    struct Option {
        QString key;
        QString name;
    };
    using RawFilters = std::map<FilterType, std::vector<Option>>;
    static RawFilters decodeFilters(const JSON& answer, Page page);

    void resultsArrived(std::uint64_t generation, bool reset, bool silent, QString searched, Results items, std::optional<Cursor> cursor);
    void makeBlock(std::uint64_t id);
    void endNotice(std::uint64_t id);
    void filtersArrived(const RawFilters& options);
    std::string logName() const;

    mutable CurrentValueSubject<Filters> filters_{Filters{}};
    std::optional<Cursor> cursor_ = Cursor{0.0, 0.0};
    // The cursor of the next-page request under way, so a page is asked for once.
    std::optional<Cursor> pageUnderWay_;
    std::uint64_t generation_ = 0;
    Cancellable fetchResultsCancellable_;
    Cancellable fetchFiltersCancellable_;
    std::uint64_t filtersGeneration_ = 0;
    QString lastPassedQuery_;
    QString resultsQuery_;
    int queryValuesSeen_ = 0;
    Debouncer<QString> queryDebouncer_;
    std::shared_ptr<MemoryViewModel*> self_;
    Cancellable queryCancellable_;
    std::uint64_t blockNotices_ = 0;
    ClockTimer blockTimer_;
    ClockTimer noticeTimer_;
};

} // namespace velmora::app
