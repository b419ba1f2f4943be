#include "Velmora/meetings/MeetingTopSearchBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/QueryBar.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {

constexpr int resultsPadding = 16;
constexpr int arrowSpacing = 10;
constexpr int arrowSize = 16;

// An arrow pointing up or down, drawn in the icon colour.
class ArrowGlyph : public QWidget {
public:
    ArrowGlyph(bool up, QWidget* parent) : QWidget(parent), up_(up) { setFixedSize(arrowSize, arrowSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(style::color("woodsmoke"), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const double w = width(), h = height();
        const double tip = up_ ? 2.5 : h - 2.5, tail = up_ ? h - 2.5 : 2.5;
        p.drawLine(QPointF(w / 2, tip), QPointF(w / 2, tail));
        QPainterPath head;
        const double back = up_ ? tip + 5 : tip - 5;
        head.moveTo(w / 2 - 5, back);
        head.lineTo(w / 2, tip);
        head.lineTo(w / 2 + 5, back);
        p.drawPath(head);
    }

private:
    bool up_;
};

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

} // namespace

TranscriptSearchIndex::TranscriptSearchIndex(const Transcription& transcription) {
    starts_.reserve(transcription.messages.size() + 1);
    for (const auto& m : transcription.messages) {
        starts_.push_back(joined_.size());
        joined_ += foldedForSearch(QString::fromUtf8(m.payload.content.view()));
    }
    starts_.push_back(joined_.size());
}

TranscriptOccurrences TranscriptSearchIndex::count(const QString& term) const {
    TranscriptOccurrences out;
    const QString needle = foldedForSearch(term);
    if (needle.isEmpty()) return out;
    const QStringView all(joined_);
    for (std::size_t i = 0; i + 1 < starts_.size(); ++i) {
        if (all.sliced(starts_[i], starts_[i + 1] - starts_[i]).contains(needle)) out.sectionsIndexes.push_back(static_cast<int>(i));
    }
    for (qsizetype at = joined_.indexOf(needle); at >= 0; at = joined_.indexOf(needle, at + needle.size())) ++out.count;
    return out;
}

TranscriptOccurrences countTranscriptOccurrences(const QString& term, const Transcription& transcription) {
    return TranscriptSearchIndex(transcription).count(term);
}

MeetingTopSearchBar::MeetingTopSearchBar(std::shared_ptr<MeetingViewModel> viewModel, MeetingSearchState& state,
                                         std::function<bool(int)> scrollTo,
                                         std::function<void(const QString&)> searchStringChanged,
                                         std::function<void()> stateChanged, QWidget* parent)
    : QWidget(parent),
      viewModel_(std::move(viewModel)),
      state_(state),
      scrollTo_(std::move(scrollTo)),
      searchStringChanged_(std::move(searchStringChanged)),
      stateChanged_(std::move(stateChanged)) {
    setObjectName("meetingTopSearchBar");
    setMaximumWidth(searchBarWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    view_ = new QWidget(this);
    view_->setObjectName("meetingTranscriptSearchView");
    auto* row = new QHBoxLayout(view_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    queryBar_ = new QueryBar({[this] { return searchedString_; },
                              [this](QString text) {
                                  if (text == searchedString_) return;
                                  searchedString_ = text;
                                  searchTextChanged(text);
                                  render();
                              }},
                             {[this] { return state_.topSearchBarActive; },
                              [this](bool active) {
                                  if (active == state_.topSearchBarActive) return;
                                  state_.topSearchBarActive = active;
                                  // The first search should find the index built.
                                  if (active) prepareIndex();
                                  render();
                                  if (stateChanged_) stateChanged_();
                              }},
                             localized("Search Transcript"), std::nullopt, true, [this] { stepResult(false); }, view_);
    queryBar_->setObjectName("searchField");
    row->addWidget(queryBar_, 0, Qt::AlignVCenter);

    results_ = new QWidget(view_);
    results_->setObjectName("searchResults");
    results_->setMaximumWidth(resultsWidth);
    auto* resultsRow = new QHBoxLayout(results_);
    resultsRow->setContentsMargins(resultsPadding, 0, resultsPadding, 0);
    resultsRow->setSpacing(style::defaultSpacing);
    resultsLabel_ = new QLabel(results_);
    resultsLabel_->setObjectName("resultsText");
    resultsLabel_->setTextFormat(Qt::PlainText);
    resultsLabel_->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*resultsLabel_, "dark-headings");
    resultsRow->addWidget(resultsLabel_);
    auto* arrows = new QHBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(arrowSpacing);
    auto* up = new VmButton(new ArrowGlyph(true, nullptr), nullptr, [this] { stepResult(true); }, arrowSize, arrowSize, results_);
    up->setObjectName("arrowUp");
    up->setAccessibleName(QStringLiteral("Previous result"));
    auto* down = new VmButton(new ArrowGlyph(false, nullptr), nullptr, [this] { stepResult(false); }, arrowSize, arrowSize, results_);
    down->setObjectName("arrowDown");
    down->setAccessibleName(QStringLiteral("Next result"));
    up_ = up;
    down_ = down;
    arrows->addWidget(up);
    arrows->addWidget(down);
    resultsRow->addLayout(arrows);
    row->addWidget(results_, 0, Qt::AlignVCenter);
    column->addWidget(view_, 0, Qt::AlignHCenter);

    render();
    subscriptions_.push_back(viewModel_->source.sink(DispatchQueue::main(), [this](const auto&) {
        // A transcript loaded again is indexed again, when one was searched.
        if (indexed_) prepareIndex();
        render();
    }));
}

DispatchQueue& MeetingTopSearchBar::indexQueue() {
    static auto* queue = new DispatchQueue(".MeetingTopSearchBar.index"); // lives as long as the process
    return *queue;
}

void MeetingTopSearchBar::prepareIndex() {
    const auto source = viewModel_->source.value();
    const auto* success = source.get<MeetingViewModel::SourceState::Success>();
    const auto transcript = success ? success->value : nullptr;
    if (indexed_ == transcript) return;
    indexed_ = transcript;
    index_.reset();
    if (!transcript) return;
    QPointer<MeetingTopSearchBar> self(this);
    indexQueue().async([self, transcript] {
        auto built = std::make_shared<const TranscriptSearchIndex>(transcript->transcription);
        DispatchQueue::main().async([self, transcript, built] {
            if (!self || self->indexed_ != transcript) return;
            self->index_ = built;
            if (auto waiting = std::exchange(self->waitingSearch_, std::nullopt)) self->showResults(*waiting);
        });
    });
}

void MeetingTopSearchBar::render() {
    const auto source = viewModel_->source.value();
    const auto* success = source.get<MeetingViewModel::SourceState::Success>();
    const bool searchable = success && success->value && !success->value->transcription.messages.empty();
    view_->setVisible(searchable);
    const bool showResults = state_.topSearchBarActive && !searchedString_.isEmpty();
    results_->setVisible(showResults);
    if (showResults) {
        queryBar_->setFixedWidth(searchBarWidth - resultsWidth);
    } else {
        queryBar_->setMinimumWidth(0);
        queryBar_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    resultsLabel_->setText(resultsText());
}

QString MeetingTopSearchBar::resultsText() const {
    if (!state_.searchArrowIndex) {
        const int n = countOccurrences_.count;
        return localized(n == 1 ? "%@ result" : "%@ results", {QString::number(n)});
    }
    return localized("Section %@ of %@", {QString::number(*state_.searchArrowIndex + 1), QString::number(state_.sectionsSearchIndexes.size())});
}

void MeetingTopSearchBar::searchTextChanged(const QString& text) {
    // User-perceived characters: a letter with its accents counts once.
    prepareIndex();
    if (graphemeCount(text) < 2) {
        waitingSearch_.reset();
        if (searchStringChanged_) searchStringChanged_(QString());
        return;
    }
    searchDebouncer_.invalidate();
    QPointer<MeetingTopSearchBar> self(this);
    searchDebouncer_ = ClockTimer::scheduled(debouncerTime, false, DispatchQueue::main(), [self, text] {
        if (self) self->runSearch(text);
    });
}

void MeetingTopSearchBar::runSearch(const QString& text) {
    viewModel_->searchedText.send(text.toStdString());
    prepareIndex();
    waitingSearch_.reset();
    if (indexed_ && !index_) {
        waitingSearch_ = text;
        return;
    }
    showResults(text);
}

void MeetingTopSearchBar::showResults(const QString& text) {
    const auto before = countOccurrences_.sectionsIndexes;
    countOccurrences_ = index_ ? index_->count(searchedString_) : TranscriptOccurrences{};
    state_.searchArrowIndex.reset();
    if (searchStringChanged_) searchStringChanged_(text);
    if (countOccurrences_.sectionsIndexes != before) scrollToFirstResult();
    render();
    if (stateChanged_) stateChanged_();
}

void MeetingTopSearchBar::scrollToFirstResult() {
    if (countOccurrences_.sectionsIndexes.empty() || !scrollTo_) return;
    scrollTo_(countOccurrences_.sectionsIndexes.front() + 1);
}

void MeetingTopSearchBar::stepResult(bool up) {
    state_.sectionsSearchIndexes = countOccurrences_.sectionsIndexes;
    const int n = static_cast<int>(state_.sectionsSearchIndexes.size());
    if (n == 0) {
        if (stateChanged_) stateChanged_();
        return;
    }
    const int start = state_.searchArrowIndex.value_or(up ? n - 1 : 0);
    int next = up ? start - 1 : start + 1;
    if (next < 0 || next >= n) next = up ? n - 1 : 0;
    state_.searchArrowIndex = next;
    render();
    if (stateChanged_) stateChanged_();
    if (scrollTo_) scrollTo_(state_.sectionsSearchIndexes[static_cast<std::size_t>(next)] + 1);
}

} // namespace velmora::app
