#pragma once
// A calendar event that may be the meeting being recorded, as the backend's
// calendar-event search returns it, with its attendees. Keys may come in
// snake case ("start_at") or camel case ("startAt"); equal by id.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "Velmora/app/AskDecoding.h"
#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

struct TranscriptionMeetingMatchResult {
    struct Attendee {
        enum class ResponseStatus { needsAction, declined, tentative, accepted };
        static std::string_view rawValue(ResponseStatus status);
        static std::optional<ResponseStatus> responseStatusFromRaw(std::string_view raw);

        std::string email;
        std::optional<bool> self;
        std::optional<bool> organizer;
        ResponseStatus responseStatus = ResponseStatus::needsAction;

        static decoding::Result<Attendee> decode(const JSON& json);
    };

    std::string id;
    std::string title;
    std::vector<Attendee> attendees;
    QDateTime startAt;

    bool operator==(const TranscriptionMeetingMatchResult& other) const { return id == other.id; }

    static decoding::Result<TranscriptionMeetingMatchResult> decode(const JSON& json);
    // A list of records: the value must be an array, and one bad record fails it all.
    static decoding::Result<std::vector<TranscriptionMeetingMatchResult>> decodeList(const JSON& json);

    // A key as the decoder matches it: "response_status" -> "responseStatus";
    // a key without inner underscores stays as it is.
    static std::string convertFromSnakeCase(std::string_view key);
};

} // namespace velmora::app
