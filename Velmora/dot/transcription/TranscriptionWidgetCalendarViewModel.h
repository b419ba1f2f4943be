#pragma once
// The calendar events around a recording's start, as the backend proposes
// them for the recorded meeting: fetched for 12 hours either side of the
// start and published in the backend's order with the fetch's state. One
// instance serves the process, so the list outlives one showing of the card.
//
//   auto& model = TranscriptionWidgetCalendarViewModel::shared();
//   model.fetchEvents(startTime);   // main thread
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include "Velmora/dot/transcription/TranscriptionMeetingMatchResult.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class TranscriptionWidgetCalendarViewModel : public std::enable_shared_from_this<TranscriptionWidgetCalendarViewModel> {
public:
    using LoadingState = GenericLoadingState<void, cloud::CloudError>;

    static TranscriptionWidgetCalendarViewModel& shared();
    static std::shared_ptr<TranscriptionWidgetCalendarViewModel> make();

    // Published; changed on the main queue only.
    CurrentValueSubject<LoadingState> state{LoadingState::idle()};
    CurrentValueSubject<std::vector<TranscriptionMeetingMatchResult>> events{std::vector<TranscriptionMeetingMatchResult>{}};

    // Main thread, as are the fetches.
    void reset();
    // The candidates for a recording that started at `time`.
    void fetchEvents(const QDateTime& time);
    // Events between `to` (sent as "after") and `from` (sent as "before"), for `targetDate`.
    void fetchEvents(const QDateTime& from, const QDateTime& to, const QDateTime& targetDate);

    // The user's zone, in which the bounds are written.
    static QTimeZone userTimeZone();

private:
    TranscriptionWidgetCalendarViewModel() = default;
    void finish(std::uint64_t generation, std::optional<std::vector<TranscriptionMeetingMatchResult>> events,
                LoadingState state);

    Cancellable cancellable_;
    // Counts fetches: only the newest one's result is published.
    std::uint64_t generation_ = 0;
};

} // namespace velmora::app
