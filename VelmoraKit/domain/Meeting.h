#pragma once
// One recorded meeting as the client holds it: the backend's metadata, the
// transcript, the summary, the user's notes and the names of its speakers.
// Shared by reference; equal and hashed by its identifier alone. There is no
// lock: one thread at a time fills and reads a meeting.
//
//   auto meeting = Meeting::create(json);       // null without a string "id"
//   meeting->setTranscription(*transcript);
//   meeting->setSpeakers(*transcript);
//   AttributedText text = meeting->getTranscriptAttributedString(14, true);
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QLocale>
#include <QTimeZone>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/domain/AttributedText.h"
#include "VelmoraKit/domain/MeetingMetadata.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "VelmoraKit/domain/Transcription.h"
#include "VelmoraKit/domain/TranscriptionSummary.h"

namespace velmora {

class Meeting {
public:
    using Platform = MeetingPlatform;
    using Metadata = MeetingMetadata;

    // One block of a display text.
    struct Message {
        std::string title;
        std::optional<std::string> time;
        std::string content;
    };

    static constexpr const char* regularFont = "VevorezirOzov-Regular";
    static constexpr const char* boldFont = "VevorezirOzov-Bold";
    static constexpr TextColor textColor{216, 216, 216, 255};

    explicit Meeting(std::string id) : id_(std::move(id)) {}
    // A meeting from one meeting object of the backend, with its metadata when
    // that parses; null (logged) when the object has no string "id".
    static std::shared_ptr<Meeting> create(const JSON& json);

    const std::string& id() const { return id_; }

    std::optional<Metadata> metadata;
    std::optional<TranscriptionSummary> summary;
    std::optional<Transcription> transcription;
    std::optional<std::string> notes;
    // Label (what follows "Speaker " in a transcript's speaker name) to the
    // name shown for it, "" when none is known.
    std::map<std::string, std::string> speakers;

    // Replaces the metadata from a meeting object of this same meeting; false
    // (and nothing changes) for another meeting or metadata that does not parse.
    bool setMetadata(const JSON& json);
    void setNotes(std::string value) { notes = std::move(value); }
    void setSummary(TranscriptionSummary value) { summary = std::move(value); }
    void setTranscription(Transcription value) { transcription = std::move(value); }
    // Rebuilds `speakers` from the labels of the transcript; the user's names
    // win over the backend's suggestions. Does not store the transcript.
    void setSpeakers(const Transcription& transcript);
    void updateSpeaker(const std::string& speaker, const std::string& name) { speakers[speaker] = name; }
    // "Speaker <label>" of every named speaker replaced by the name. A label
    // only matches as a whole word, longest first, so "Speaker AB" is never
    // taken for "Speaker A" followed by "B".
    std::string replaceSpeakerLabels(const std::string& text) const;

    AttributedText getSummaryAttributedString(double fontSize, bool colored) const;
    AttributedText getTranscriptAttributedString(double fontSize, bool colored, const QLocale& locale = QLocale(),
                                                 const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    friend bool operator==(const Meeting& a, const Meeting& b) { return a.id_ == b.id_; }

private:
    std::string id_;
};

} // namespace velmora

template <> struct std::hash<velmora::Meeting> {
    std::size_t operator()(const velmora::Meeting& m) const { return std::hash<std::string>{}(m.id()); }
};
