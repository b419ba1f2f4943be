#pragma once
// The backend's record of one recorded meeting, as the meeting page and the
// memory search read it from the "transcript" member of the meeting answer.
// Decoded once and never written back: renames and speaker names go to the
// backend through their own requests.
//
//   auto meeting = MeetingV2::decode(answer["transcript"]);
//   if (!meeting) Log::error("failDecodeMeetingV2", [&] { return meeting.error().text(); });
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace velmora::app {

struct MeetingV2 {
    enum class State { unstarted, transcribing, transcribed, summarizing, summarized, speech_analyzed, error };
    // Exact, case-sensitive; nothing trimmed.
    static std::optional<State> stateFromRaw(std::string_view raw);
    static std::string_view rawValue(State state);

    struct Attendant {
        std::string id;
        std::string email;
        std::optional<std::string> name;
        bool operator==(const Attendant&) const = default;
    };

    // Why a record did not decode, naming the member at fault.
    struct DecodingError {
        enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted };
        Kind kind;
        std::vector<std::string> codingPath;
        std::string description;
        // "typeMismatch at started_at: failed to parse started at into Date".
        std::string text() const;
        bool operator==(const DecodingError&) const = default;
    };

    std::string id;
    std::string title;
    bool manual = false;
    State state = State::unstarted;
    MeetingPlatform platform = MeetingPlatform::all;
    QDateTime startedAt;
    QDateTime endedAt;
    std::optional<std::string> audioId;
    std::optional<std::string> sourceId;
    std::optional<std::string> summaryId;
    std::optional<std::string> notesId;
    std::optional<std::string> calendarEventId;
    std::optional<std::map<std::string, std::string>> userSpeakers;
    std::optional<std::map<std::string, std::string>> systemSpeakers;
    std::vector<std::string> speakerLabels;
    std::optional<std::vector<Attendant>> attendees;

    // Required members fail the record; every optional one falls back as a
    // whole (absent, `all`, or the empty list) whatever went wrong with it.
    static std::expected<MeetingV2, DecodingError> decode(const JSON& json);

    bool operator==(const MeetingV2&) const = default;
};

} // namespace velmora::app
