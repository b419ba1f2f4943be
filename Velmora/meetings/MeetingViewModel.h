#pragma once
// The model behind the meeting page: loads the meeting's record, then its
// transcript, summary and notes as far as the record names them, and
// publishes each as a loading state, with the transcript's speakers and the
// plain texts of transcript and summary. It also names speakers.
//
//   auto model = MeetingViewModel::make("m1");           // starts loading at once
//   model->meeting.sink(DispatchQueue::main(), [](const auto& s) { ... }).store(subs);
//
// Published state changes on the main queue only; requests run on the
// backend client's threads and hold the model until their completions ran.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "Velmora/meetings/MeetingSpeaker.h"
#include "Velmora/meetings/MeetingV2.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/VelmoraError.h"
#include "VelmoraKit/domain/Transcription.h"
#include "VelmoraKit/domain/TranscriptionSummary.h"

namespace velmora::app {

class LearnVelmoraManager;

// Why a load failed: the backend client's error, bad data, or a downloaded
// file that could not be read or decoded (its description).
struct MeetingLoadError {
    std::variant<cloud::CloudError, VelmoraError, std::string> value;

    const cloud::CloudError* cloudError() const { return std::get_if<cloud::CloudError>(&value); }
    std::string description() const;
};

// A loaded transcript and its messages' times, read once when it arrives.
struct LoadedTranscript {
    Transcription transcription;
    // Milliseconds since the epoch of each message's start and end; absent
    // where the backend timestamp does not parse.
    std::vector<std::optional<std::int64_t>> startMs;
    std::vector<std::optional<std::int64_t>> endMs;

    explicit LoadedTranscript(Transcription t);
    // Seconds from `startedAtMs` to the message's start or end.
    std::optional<double> startOffset(std::size_t index, std::int64_t startedAtMs) const;
    std::optional<double> endOffset(std::size_t index, std::int64_t startedAtMs) const;
};

class MeetingViewModel : public std::enable_shared_from_this<MeetingViewModel> {
public:
    using MeetingState = GenericLoadingState<MeetingV2, MeetingLoadError>;
    using SourceState = GenericLoadingState<std::shared_ptr<const LoadedTranscript>, MeetingLoadError>;
    using SummaryState = GenericLoadingState<std::shared_ptr<const TranscriptionSummary>, MeetingLoadError>;
    using NotesState = GenericLoadingState<std::string, MeetingLoadError>;

    // Starts loading the meeting at once (main thread).
    static std::shared_ptr<MeetingViewModel> make(std::string meetingId);
    static std::shared_ptr<MeetingViewModel> make(std::string meetingId, LearnVelmoraManager& learn);
    ~MeetingViewModel();

    const std::string& meetingId() const { return meetingId_; }
    // Fetches the meeting again after a failed load; nothing otherwise.
    void retry();

    CurrentValueSubject<MeetingState> meeting{MeetingState::idle()};
    CurrentValueSubject<SourceState> source{SourceState::idle()};
    CurrentValueSubject<SummaryState> summary{SummaryState::idle()};
    CurrentValueSubject<NotesState> notesLoadingState{NotesState::idle()};
    CurrentValueSubject<std::vector<MeetingSpeaker>> speakers{std::vector<MeetingSpeaker>{}};
    CurrentValueSubject<std::optional<std::string>> sourceText{std::nullopt};
    CurrentValueSubject<std::optional<std::string>> summaryText{std::nullopt};
    // Written by the search bar; each value that stays 5 s is one usage event.
    CurrentValueSubject<std::string> searchedText{std::string()};

    // The record's speaker-name maps, set with the record (main thread).
    const std::optional<std::map<std::string, std::string>>& userSpeakers() const { return userSpeakers_; }
    const std::optional<std::map<std::string, std::string>>& systemSpeakers() const { return systemSpeakers_; }

    // ---- speakers (main thread) ----
    MeetingSpeaker makeSpeaker(const std::string& label) const;
    // The speaker a label found in a text stands for, among `speakers`.
    std::optional<MeetingSpeaker> speaker(std::string_view label) const;
    // "Speaker A" and "Speaker_A" replaced by the speakers' names where known.
    std::string replaceSpeakerLabels(std::string_view text) const;
    // Builds the plain text off the main thread from a copy of the speakers
    // taken now, and publishes it unless a newer build was started meanwhile.
    void updateSourceText(const Transcription& transcription);
    void updateSummaryText(const TranscriptionSummary& summary);
    // Confirms the speaker under the name and stores the names on the backend.
    // False (nothing changed) for a speaker not in the list, or one whose
    // label has no letter: its name would share the "NO_LETTER" key.
    bool assignSpeakerName(const MeetingSpeaker& speaker, const std::string& name, bool fromSuggestion);
    // Sends the user-given names of every speaker; on failure `onFailure` runs
    // on the main queue.
    void patchUserSpeakers(const std::string& label, const std::string& name, std::function<void()> onFailure = {});

    // The plain texts, built from the given inputs (any thread).
    static std::string sourceTextOf(const Transcription& transcription, const std::vector<MeetingSpeaker>& speakers);
    static std::string summaryTextOf(const TranscriptionSummary& summary, const std::vector<MeetingSpeaker>& speakers);
    static std::optional<MeetingSpeaker> speaker(std::string_view label, const std::vector<MeetingSpeaker>& speakers);
    static std::string replaceSpeakerLabels(std::string_view text, const std::vector<MeetingSpeaker>& speakers);

    MeetingViewModel(const MeetingViewModel&) = delete;
    MeetingViewModel& operator=(const MeetingViewModel&) = delete;

private:
    MeetingViewModel(std::string meetingId, LearnVelmoraManager& learn);
    void fetchMeeting(const std::string& id);
    void apply(MeetingV2 record);
    void loadTranscript(const std::string& blobId);
    void loadSummary(const std::string& blobId);
    void loadNotes(const std::string& blobId);

    std::string meetingId_;
    LearnVelmoraManager& learn_;
    std::optional<std::map<std::string, std::string>> userSpeakers_;
    std::optional<std::map<std::string, std::string>> systemSpeakers_;
    std::uint64_t sourceTextGeneration_ = 0;
    std::uint64_t summaryTextGeneration_ = 0;
    Debouncer<std::string> searchTelemetry_;
    std::vector<Cancellable> cancellables_;
};

} // namespace velmora::app
