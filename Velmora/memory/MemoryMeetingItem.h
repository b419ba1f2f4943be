#pragma once
// A meeting result of memory search: a memory item with the platform the
// meeting took place on and, once its view model has loaded them, the
// meeting's start, end, speakers and calendar-event title. The result list,
// the cells that show it and the view model share the one item object.
//
//   auto model = MemoryMeetingItemViewModel::create(item);   // starts loading at once
//   item->details.sink(DispatchQueue::main(), [](const auto& d) { ... });
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/meetings/MeetingSpeaker.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/VelmoraError.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace velmora::app {

struct MeetingV2;

class MemoryMeetingItem : public MemoryItem {
public:
    // What the meeting request fills in; changed on the main thread only.
    struct Details {
        std::optional<QDateTime> startedAt;
        std::optional<QDateTime> endedAt;
        std::vector<MeetingSpeaker> speakers;
        std::optional<std::string> calendarEventTitle;
        // The meeting request has completed, with or without success.
        bool loaded = false;
    };

    MemoryMeetingItem(Fields fields, std::string platformIdentifier);

    // The "platform" text as the result gives it, and the platform it names.
    const std::string platformIdentifier;
    const std::optional<MeetingPlatform> platform;

    CurrentValueSubject<Details> details{Details{}};

    // "platform" (a string, required) and then the memory item's members.
    static std::expected<std::shared_ptr<MemoryMeetingItem>, DecodingError> decode(const JSON& object);
    // A memory result of a known kind: a meeting item for "transcription",
    // a plain memory item for the others.
    static std::expected<std::shared_ptr<MemoryItem>, DecodingError> decodeResult(const JSON& object, MemoryItem::Kind kind);

    // The platform's icon unless the platform is missing or `all`.
    NSImage icon() const override;
    // Seconds from start to end once both are known (negative when the end lies before the start).
    std::optional<double> duration() const;
    std::optional<std::string> durationText() const;
    // "2 hrs & 1 min", "45 seconds": hours within one day, seconds only alone.
    static std::optional<std::string> durationText(std::optional<double> seconds);

    // One speaker per label (its "Speaker_"/"Speaker " prefix dropped), named
    // from the meeting's maps: confirmed first, then unconfirmed, then
    // unknown, each by name.
    static std::vector<MeetingSpeaker> speakers(const MeetingV2& meeting);
};

// Loads the meeting of one result and then its calendar event's title into
// the item. The running requests keep it alive until they end, so the item
// is filled even when the view that made it is gone.
class MemoryMeetingItemViewModel : public std::enable_shared_from_this<MemoryMeetingItemViewModel> {
public:
    using Error = std::variant<cloud::CloudError, VelmoraError>;
    using LoadingState = GenericLoadingState<void, Error>;

    // Made and loading at once; main thread.
    static std::shared_ptr<MemoryMeetingItemViewModel> create(std::shared_ptr<MemoryMeetingItem> item);

    CurrentValueSubject<LoadingState> loadingState{LoadingState::idle()};
    const std::shared_ptr<MemoryMeetingItem> item;

    // Fetches the meeting, then its calendar event; a later call supersedes an earlier one.
    void loadMeeting();

    explicit MemoryMeetingItemViewModel(std::shared_ptr<MemoryMeetingItem> item);

private:
    void meetingArrived(std::uint64_t generation, const std::expected<JSON, cloud::CloudError>& result);
    std::uint64_t generation_ = 0; // main thread
};

} // namespace velmora::app
