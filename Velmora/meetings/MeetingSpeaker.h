#pragma once
// One speaker of a meeting's transcript: the label the transcript uses
// ("Speaker A", "Speaker_A" or a name), the name a user gave it, the name the
// backend suggests, an image, and how sure we are of the name.
//
//   MeetingSpeaker s("x1", "Speaker_B", std::nullopt, "Bob", std::nullopt);
//   s.type;      // unconfirmed
//   s.letter();  // "B", the key of the record's speaker-name maps
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

#include "VelmoraKit/core/JSON.h"

namespace velmora::app {

struct MeetingSpeaker {
    enum class SpeakerType { confirmed, unconfirmed, unknown };
    static std::string_view rawValue(SpeakerType type);
    static std::optional<SpeakerType> speakerTypeFromRaw(std::string_view raw);

    // The letter of a label that has none.
    static constexpr std::string_view noLetter = "NO_LETTER";

    std::string id;
    std::string label;
    std::optional<std::string> userProvidedLabel;
    std::optional<std::string> systemProvidedLabel;
    std::optional<QUrl> image;
    SpeakerType type;

    // Confirmed with a user-given name (even an empty one), unconfirmed with
    // only a suggestion, unknown without either.
    MeetingSpeaker(std::string id, std::string label, std::optional<std::string> userProvidedLabel,
                   std::optional<std::string> systemProvidedLabel, std::optional<QUrl> image);

    // The label's second piece when it splits (at blanks if it has one, else
    // at "_", empty pieces dropped) into exactly two; "NO_LETTER" otherwise.
    std::string letter() const;
    static std::string letter(std::string_view label);
    // Names are stored under the letter: a speaker without one cannot be named.
    bool canBeNamed() const { return letter() != noLetter; }
    // The label's pieces as `letter` splits them.
    static std::vector<std::string_view> parts(std::string_view label);

    // Each user-given name under its speaker's letter; a later speaker of the
    // same letter wins.
    static std::map<std::string, std::string> userSpeakersMap(const std::vector<MeetingSpeaker>& speakers);

    // The user-given name followed by the suggested one: the order of speakers
    // and the text a searchable list filters them by.
    std::string sortKey() const;
    std::string searchableText() const { return sortKey(); }

    // By sort key, Unicode scalar values after canonical normalisation,
    // independent of case folding and locale.
    friend bool operator<(const MeetingSpeaker& a, const MeetingSpeaker& b);
    friend bool operator>(const MeetingSpeaker& a, const MeetingSpeaker& b) { return b < a; }
    friend bool operator<=(const MeetingSpeaker& a, const MeetingSpeaker& b) { return !(b < a); }
    friend bool operator>=(const MeetingSpeaker& a, const MeetingSpeaker& b) { return !(a < b); }
    bool operator==(const MeetingSpeaker&) const = default;

    // {"id", "label", "userProvidedLabel", "systemProvidedLabel", "image", "type"};
    // absent optional members are left out.
    JSON toJSON() const;
    static std::expected<MeetingSpeaker, JSONError> fromJSON(const JSON& json);
};

std::size_t hashValue(const MeetingSpeaker& speaker);

} // namespace velmora::app

template <> struct std::hash<velmora::app::MeetingSpeaker> {
    std::size_t operator()(const velmora::app::MeetingSpeaker& s) const { return velmora::app::hashValue(s); }
};
