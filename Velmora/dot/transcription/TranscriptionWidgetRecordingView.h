#pragma once
// The dot's card for the current meeting recording: the meeting
// application's icon, "Transcribing" with a wave and a stop button, the
// recording's name, its elapsed time and, once it has started, the meeting
// picked from the calendar. After a stop it asks to save or delete (a
// recording of the minimum length or less is discarded by itself) and shows
// the outcome in a banner. A recording that could not start, or whose stop
// left no audio, shows why instead of its clock, and offers only Delete; a
// start that failed before any recording existed says why on its own.
//
// It drives the recording only through the process-wide AudioRecorderManager
// and the session's `name` and `calendarEventId`. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Velmora/dot/transcription/TranscriptionWidgetCalendarView.h"
#include "Velmora/dot/transcription/TranscriptionWidgetConfirmationView.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "VelmoraKit/core/Cancellable.h"

class QLabel;
class QVBoxLayout;

namespace velmora::app {

class ElidedText;
class RecordingSession;
class Text;
class TranscriptWaveView;
class VmButton;
class VmTextField;

class TranscriptionWidgetRecordingView : public QWidget {
public:
    using SaveOrDelete = app::SaveOrDelete;
    // From the decision to the enqueue or the discard of a stopped recording.
    static constexpr double decisionDelaySeconds = 3.0;

    TranscriptionWidgetRecordingView(std::shared_ptr<RecordingSession> recordingSession, std::function<void()> onBack,
                                     QWidget* parent = nullptr);
    ~TranscriptionWidgetRecordingView() override;

    // Kept under the minimum length: the recording would not be kept, so it is
    // offered no Save (the session drops 120 s and less).
    static bool isTooShort(double recordingDuration);

    const std::shared_ptr<RecordingSession>& recordingSession() const { return recordingSession_; }
    std::optional<SaveOrDelete> saveOrDeletePressed() const { return saveOrDeletePressed_; }
    std::optional<bool> transcriptionStopped() const { return transcriptionStopped_; }
    const MeetingPick& selectedMeeting() const { return selectedMeeting_; }
    const std::string& fullName() const { return fullName_; }
    const std::string& modality() const { return modality_; }
    // Not once the session has failed: nothing is being recorded then.
    bool isRunning() const;
    // Why nothing can be kept, shown in place of the elapsed time (null while none).
    Text* failureText() const { return failure_; }

    QWidget* card() const { return card_; }
    QWidget* platformIcon() const { return platformIcon_; }
    TranscriptWaveView* wave() const { return wave_; }
    Text* status() const { return status_; }
    VmButton* stopButton() const { return stop_; }
    // "Take Notes": shown while the recording runs, once an action is given.
    VmButton* notesButton() const { return notes_; }
    void setOnTakeNotes(std::function<void()> onTakeNotes);
    VmTextField* nameField() const { return nameField_; }
    Text* elapsed() const { return elapsed_; }
    TranscriptionWidgetCalendarView* calendarView() const { return calendar_; }
    QWidget* decisionRow() const { return decisionRow_; }
    VmButton* saveButton() const { return save_; }
    VmButton* deleteButton() const { return delete_; }
    TranscriptionWidgetConfirmationView* confirmation() const { return confirmation_; }

    // The actions, as their controls run them.
    void stop();
    void saveRecording();
    void deleteRecording();

private:
    void buildCard();
    QWidget* makeDecisionRow();
    void render();
    void renderCalendar();
    void setSaveOrDeletePressed(std::optional<SaveOrDelete> value);
    void setSelectedMeeting(MeetingPick meeting);
    void shortRecordingDiscard();
    void dismissal();
    void recordDecision(const char* value);

    std::shared_ptr<RecordingSession> recordingSession_;
    AudioRecorderManager& audioRecorderManager_;
    std::function<void()> onBack_;
    std::string fullName_;
    std::string modality_;
    std::optional<SaveOrDelete> saveOrDeletePressed_;
    std::optional<bool> transcriptionStopped_;
    MeetingPick selectedMeeting_;
    bool discardStarted_ = false;

    QVBoxLayout* column_ = nullptr;
    QWidget* card_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QWidget* platformIcon_ = nullptr;
    TranscriptWaveView* wave_ = nullptr;
    Text* status_ = nullptr;
    VmButton* stop_ = nullptr;
    VmButton* notes_ = nullptr;
    std::function<void()> onTakeNotes_;
    VmTextField* nameField_ = nullptr;
    QString nameText_;
    Text* elapsed_ = nullptr;
    QWidget* recordingDot_ = nullptr;
    Text* failure_ = nullptr;
    TranscriptionWidgetCalendarView* calendar_ = nullptr;
    QWidget* decisionRow_ = nullptr;
    VmButton* save_ = nullptr;
    VmButton* delete_ = nullptr;
    TranscriptionWidgetConfirmationView* confirmation_ = nullptr;
    std::vector<Cancellable> subs_; // last: cancelled first
};

// A start that failed before any recording existed (no microphone access, a
// permission missing): the card says "Not recording" and why.
class TranscriptionNotStartedView : public QWidget {
public:
    explicit TranscriptionNotStartedView(const std::string& why, QWidget* parent = nullptr);
    Text* status() const { return status_; }
    Text* reason() const { return reason_; }

private:
    Text* status_ = nullptr;
    Text* reason_ = nullptr;
};

// The card's "Transcribe Audio" page: the header with back and close, and
// the recording widget of the current recording while there is one; without
// one, why the last start failed, when it did.
class TranscriptionStartedWidget : public CardPage {
public:
    // `onTakeNotes` opens the notes page of the session it is given.
    TranscriptionStartedWidget(const CardWidgetActions& actions, AudioRecorderManager& audioRecorderManager,
                               std::function<void(const std::shared_ptr<RecordingSession>&)> onTakeNotes = {},
                               QWidget* parent = nullptr);
    ~TranscriptionStartedWidget() override;
    TranscriptionWidgetRecordingView* recordingView() const { return recording_; }
    TranscriptionNotStartedView* notStartedView() const { return notStarted_; }

    // What the card says of a failed start.
    static std::string reason(AudioRecorderManager::AudioError error);

private:
    void render();

    AudioRecorderManager& manager_;
    std::function<void()> onBack_;
    std::function<void(const std::shared_ptr<RecordingSession>&)> onTakeNotes_;
    TranscriptionWidgetRecordingView* recording_ = nullptr;
    TranscriptionNotStartedView* notStarted_ = nullptr;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
