#include "Velmora/dot/transcription/TranscriptionWidgetCalendarViewModel.h"

#include "Platform/SystemTimeZone.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

namespace transcription_widget_calendar_view_model {
namespace {

// How far either side of the recording's start a candidate may lie.
constexpr qint64 windowMinutes = 720;

// Why "events" cannot be read, without its content.
std::string describe(const JSON& events) {
    if (!events.exists()) return "the member \"events\" is missing";
    switch (events.type()) {
    case JSON::Type::null: return "the member \"events\" is null";
    case JSON::Type::array:
    case JSON::Type::dictionary: return "the member \"events\" is readable";
    default: return "the member \"events\" is neither an array nor an object";
    }
}

} // namespace
} // namespace transcription_widget_calendar_view_model

TranscriptionWidgetCalendarViewModel& TranscriptionWidgetCalendarViewModel::shared() {
    // Lives for the rest of the process.
    static auto* instance = new std::shared_ptr<TranscriptionWidgetCalendarViewModel>(make());
    return **instance;
}

std::shared_ptr<TranscriptionWidgetCalendarViewModel> TranscriptionWidgetCalendarViewModel::make() {
    return std::shared_ptr<TranscriptionWidgetCalendarViewModel>(new TranscriptionWidgetCalendarViewModel());
}

QTimeZone TranscriptionWidgetCalendarViewModel::userTimeZone() {
    if (auto zone = platform::SystemTimeZone::shared()) {
        QTimeZone named(QByteArray::fromStdString(zone->identifier()));
        if (named.isValid()) return named;
    }
    return QTimeZone::systemTimeZone();
}

void TranscriptionWidgetCalendarViewModel::reset() {
    state.send(LoadingState::idle());
    events.send({});
}

void TranscriptionWidgetCalendarViewModel::fetchEvents(const QDateTime& time) {
    const QDateTime start = time.addSecs(-transcription_widget_calendar_view_model::windowMinutes * 60);
    const QDateTime end = time.addSecs(transcription_widget_calendar_view_model::windowMinutes * 60);
    fetchEvents(end, start, time);
}

void TranscriptionWidgetCalendarViewModel::fetchEvents(const QDateTime& from, const QDateTime& to, const QDateTime& targetDate) {
    state.send(LoadingState::loading());
    const QTimeZone zone = userTimeZone();
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<TranscriptionWidgetCalendarViewModel> weak = weak_from_this();
    // The client encodes every query value itself ("+" as %2B), so the
    // texts go as they are.
    cancellable_ = Cloud::findCalendarEvents(iso8601(from, zone), iso8601(to, zone), iso8601(targetDate, zone))
                       .callAsync([weak, generation](const Cloud::Result& result) {
                           auto deliver = [weak, generation](std::optional<std::vector<TranscriptionMeetingMatchResult>> list,
                                                             LoadingState state) {
                               DispatchQueue::main().async([weak, generation, list = std::move(list), state]() mutable {
                                   if (auto self = weak.lock()) self->finish(generation, std::move(list), std::move(state));
                               });
                           };
                           if (!result) {
                               Log::error("failedFetchMeetingMatchResults", [&] {
                                   return "failed to fetch meeting match results: " + result.error().description();
                               });
                               deliver(std::nullopt, LoadingState::error(result.error()));
                               return;
                           }
                           const JSON events = (*result)["events"];
                           if (!events.exists() || (events.type() != JSON::Type::array && events.type() != JSON::Type::dictionary)) {
                               Log::error("noRawDataFetchMeetingMatchResults",
                                          [&] { return "Failed to get raw data from JSON: " + transcription_widget_calendar_view_model::describe(events); });
                               deliver(std::nullopt, LoadingState::error());
                               return;
                           }
                           auto list = TranscriptionMeetingMatchResult::decodeList(events);
                           if (!list) {
                               // The member path tells where; the response itself holds attendees and stays out.
                               Log::error("failedDecodeFetchMeetingMatchResults", [&] {
                                   return list.error().description() +
                                          " Failed to decode [TranscriptionMeetingMatchResult] from JSON";
                               });
                               deliver(std::nullopt, LoadingState::error());
                               return;
                           }
                           deliver(std::move(*list), LoadingState::success());
                       });
}

void TranscriptionWidgetCalendarViewModel::finish(std::uint64_t generation,
                                                  std::optional<std::vector<TranscriptionMeetingMatchResult>> list,
                                                  LoadingState newState) {
    if (generation != generation_) return;
    cancellable_ = Cancellable();
    if (list) events.send(std::move(*list));
    state.send(std::move(newState));
}

} // namespace velmora::app
