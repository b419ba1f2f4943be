#pragma once
// The search inside a meeting's transcript: a field, the result count (or
// the section shown) and up and down arrows. Typing waits 0.35 s, then
// counts the occurrences (without regard to case or accents) and lists the
// messages holding them; the arrows step through those messages with
// wrap-around and scroll the transcript to each.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "Velmora/meetings/MeetingViewModel.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"

class QLabel;

namespace velmora {
class DispatchQueue;
}

namespace velmora::app {

class QueryBar;

// What the page keeps of a search, shared by the bar and the transcript.
struct MeetingSearchState {
    bool topSearchBarActive = false;
    QString searchedString;
    std::optional<int> searchArrowIndex;   // position in sectionsSearchIndexes
    std::vector<int> sectionsSearchIndexes; // as taken by the last arrow step
};

struct TranscriptOccurrences {
    std::vector<int> sectionsIndexes;
    int count = 0;
    bool operator==(const TranscriptOccurrences&) const = default;
};

// The messages' texts as searched, folded once per transcript (off the main
// thread: a long meeting's take a good part of a second).
class TranscriptSearchIndex {
public:
    explicit TranscriptSearchIndex(const Transcription& transcription);
    // Messages holding `term` (each once, in order), and the matches in the
    // texts joined with nothing between them, each search resuming after the
    // last match: one running across two messages counts, but lists neither.
    TranscriptOccurrences count(const QString& term) const;

private:
    QString joined_;
    std::vector<qsizetype> starts_; // of each message's text in `joined_`, and its end last
};

TranscriptOccurrences countTranscriptOccurrences(const QString& term, const Transcription& transcription);

class MeetingTopSearchBar : public QWidget {
public:
    static constexpr double debouncerTime = 0.35;
    static constexpr int searchBarWidth = 470;
    static constexpr int resultsWidth = 230;

    // `scrollTo` centres the row of a message index, false when there is none.
    MeetingTopSearchBar(std::shared_ptr<MeetingViewModel> viewModel, MeetingSearchState& state,
                        std::function<bool(int)> scrollTo, std::function<void(const QString&)> searchStringChanged,
                        std::function<void()> stateChanged, QWidget* parent = nullptr);

    // Every change of the field's text.
    void searchTextChanged(const QString& text);
    // Answers at once when the transcript's index is ready, else once it is.
    void runSearch(const QString& text);
    // Where the indexes are built; tests hold it to see a search wait.
    static DispatchQueue& indexQueue();
    void stepResult(bool up);

    QueryBar* queryBar() const { return queryBar_; }
    QWidget* results() const { return results_; }
    QLabel* resultsLabel() const { return resultsLabel_; }
    QWidget* upArrow() const { return up_; }
    QWidget* downArrow() const { return down_; }
    const TranscriptOccurrences& countOccurrences() const { return countOccurrences_; }
    QString resultsText() const;
    QString fieldText() const { return searchedString_; }
    // Whether a search of the shown transcript answers at once.
    bool indexReady() const { return index_ != nullptr; }

private:
    void render();
    void scrollToFirstResult();
    // Starts building the shown transcript's index, unless it is built or on its way.
    void prepareIndex();
    void showResults(const QString& text);

    std::shared_ptr<MeetingViewModel> viewModel_;
    MeetingSearchState& state_;
    std::function<bool(int)> scrollTo_;
    std::function<void(const QString&)> searchStringChanged_;
    std::function<void()> stateChanged_;
    TranscriptOccurrences countOccurrences_;
    QString searchedString_;
    ClockTimer searchDebouncer_;
    std::shared_ptr<const LoadedTranscript> indexed_;
    std::shared_ptr<const TranscriptSearchIndex> index_; // of `indexed_`, once built
    std::optional<QString> waitingSearch_;               // run when the index arrives
    QWidget* view_ = nullptr;
    QueryBar* queryBar_ = nullptr;
    QWidget* results_ = nullptr;
    QLabel* resultsLabel_ = nullptr;
    QWidget* up_ = nullptr;
    QWidget* down_ = nullptr;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
