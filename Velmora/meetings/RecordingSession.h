#pragma once
// One meeting recording, from its creation until it is handed on or thrown
// away. It owns its recorder (the application-audio recorder when the system
// and the setting allow it, else the microphone-only one), a serial queue of
// its own on which all recorder work runs, a one-second clock counting up to
// the two-hour limit, and what the user adds: a name, free-text notes and
// timed notes and bookmarks.
//
// Threads: start, stop, discard and enqueue return at once and run on the
// session's queue, which waits for the main queue at each state change (the
// main queue never waits for the session's). Published values change on the
// main queue only; views may write `name`, `notes` and `calendarEventId`
// there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "Velmora/meetings/RecordingJournal.h"
#include "Velmora/meetings/RecordingSessionProtocol.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "VelmoraKit/system/UserNotificationCenter.h"

namespace velmora::app {

class RecordingSession final : public RecordingSessionProtocol, public std::enable_shared_from_this<RecordingSession> {
public:
    enum class State { initialized, starting, started, stopping, stopped };
    enum class StartType { manual, automatic };

    // A written note (with its text, possibly empty) or a bookmark.
    struct MeetingNoteType {
        std::optional<std::string> note; // none: a bookmark
        static MeetingNoteType bookmark() { return {}; }
        bool isBookmark() const { return !note; }
        bool operator==(const MeetingNoteType&) const = default;
    };
    struct MeetingNote {
        std::string id;
        std::string text; // "Bookmarked" for a bookmark
        MeetingNoteType noteType;
        double time = 0; // seconds into the recording when it was added
        bool operator==(const MeetingNote&) const = default;
    };

    static constexpr double minimumRecordingDuration = 120.0;
    static constexpr double recordingLimit = 7200.0;
    static constexpr std::string_view recordingFileExtension = "aac";
    static constexpr std::string_view bookmarkText = "Bookmarked";
    // "MMM d, yyyy h_mm a" (Mar 5, 2024 3_07 PM), as the local copy's name writes its date; in Qt's words.
    static constexpr std::string_view recordingNameDateFormat = "MMM d, yyyy h_mm AP";

    using OverLimit = std::function<void(const std::string& id)>;

    using RecorderFactory = std::function<std::unique_ptr<RecordingSessionProtocol>(
        const std::filesystem::path& destination, const std::optional<std::string>& bundleIdentifier)>;

    // None when the recorder cannot be made (or no folder for recordings is configured).
    static std::shared_ptr<RecordingSession> create(MeetingPlatform platform, StartType startType, OverLimit onRecordingOverLimit);
    // With recorders of the caller's making, writing into `folder` (default:
    // the blobs folder); tests use it.
    static std::shared_ptr<RecordingSession> create(MeetingPlatform platform, StartType startType, OverLimit onRecordingOverLimit,
                                                    const RecorderFactory& makeRecorder,
                                                    std::optional<std::filesystem::path> folder = std::nullopt);
    // The recorder the system and the settings ask for (logged), or none.
    static std::unique_ptr<RecordingSessionProtocol> makeRecorder(const std::filesystem::path& destination,
                                                                  const std::optional<std::string>& bundleIdentifier);
    ~RecordingSession() override;
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // Published; changed on the main queue.
    CurrentValueSubject<std::string> name{std::string()};
    CurrentValueSubject<std::string> notes{std::string()};
    CurrentValueSubject<std::string> recordingTimeLeftDescription{std::string("2 hours")};
    CurrentValueSubject<double> recordingDuration{0.0};
    CurrentValueSubject<State> state{State::initialized};
    CurrentValueSubject<std::vector<MeetingNote>> meetingNotes{std::vector<MeetingNote>{}};
    CurrentValueSubject<std::optional<std::string>> calendarEventId{std::nullopt};
    // Why nothing can be kept, for the user: the recorder did not start, or
    // stopping left no audio. Set on the main queue; never cleared.
    CurrentValueSubject<std::optional<std::string>> failure{std::nullopt};
    // Why the recorder stopped on its own before the user ended the meeting
    // (what it recorded is kept and handed on). Set on the main queue.
    CurrentValueSubject<std::optional<std::string>> interruption{std::nullopt};
    static constexpr std::string_view diskFullText =
        "Recording stopped: your disk is full. What was recorded until then is saved and will be transcribed.";
    static constexpr std::string_view notWrittenText =
        "Recording stopped: no more could be saved to disk. What was recorded until then is saved and will be transcribed.";
    static constexpr std::string_view interruptedTitle = "A meeting recording stopped";

    const MeetingPlatform platform;
    const StartType startType;
    const std::string id;
    const std::filesystem::path destination;
    const std::optional<std::string> bundleIdentifier;

    // Set on the session's queue: once the recorder has started, once stopping begins.
    std::optional<QDateTime> startTime() const;
    std::optional<QDateTime> endTime() const;

    // Each schedules its work on the session's queue and returns at once; none
    // reports a failure (the outcome shows in `state`).
    std::expected<void, audio::Error> start() override;
    std::expected<void, audio::Error> stop() override;
    std::expected<void, audio::Error> discard() override;
    // Stops, then keeps or drops the recording and hands a kept one to the upload queue.
    std::expected<void, audio::Error> enqueue();

    // On the main queue, later: a note with the text, or without text a bookmark.
    void addNote(std::optional<std::string> text);
    void addNote(const MeetingNoteType& type) { addNote(type.note); }
    // On the main queue, later: every note with that id goes.
    void removeNote(const MeetingNote& note);

    // "<id>|<start type>|<platform>", as log lines name the session.
    std::string logTag() const;
    // The session's queue (tests wait for it).
    DispatchQueue& queue() { return *queue_; }

    // The title of the calendar invitation the user looked at just before
    // switching away from a calendar; none when the event log shows none.
    static std::optional<std::string> calendarInviteTitle();
    // The time left as the clock shows it: "1h 59m left", "59s left", ...
    static std::string timeLeftDescription(double recordingDuration);
    static std::string_view rawValue(State state);
    static std::string_view caseName(StartType type);
    // The local copy's base name: the session's name, else "<platform> Recording on <start>".
    static std::string localCopyName(const std::string& name, MeetingPlatform platform, const QDateTime& startTime);
    // `name` as one file name: no path separators, colons, NUL or leading dots, at most 200 bytes.
    static std::string safeFileName(const std::string& name);
    // What the notes file holds: the typed notes, then one "[time] text" line per note or bookmark.
    static std::string notesFileText(const std::string& notes, const std::vector<MeetingNote>& meetingNotes);
    // Copies the audio into the recordings folder of the settings as
    // "<fileName>.aac" (the next free "-<n>" when taken); failures are logged
    // with `logTag`, never passed on.
    static void copyToRecordingsFolder(const std::filesystem::path& audio, const std::string& fileName, const std::string& logTag);
    // Whether a session of this process has that id: its journal is not one left by a crash.
    static bool isLive(const std::string& id);
    // A start date as the upload and the journal write it, in the system's time zone.
    static std::string startText(const QDateTime& date);
    // The journal kept on disk while the recording is being made.
    const std::shared_ptr<RecordingJournal>& journal() const { return journal_; }

private:
    RecordingSession(MeetingPlatform platform, StartType startType, OverLimit onRecordingOverLimit, std::string id,
                     std::filesystem::path destination);

    // What the queue's work reads of the published values, copied on the main queue.
    struct Values {
        std::string name;
        std::string notes;
        std::optional<std::string> calendarEventId;
        double recordingDuration = 0;
        std::vector<MeetingNote> meetingNotes;
    };
    Values copyValues();
    // Main thread: logs, posts and keeps the display awake as the state says.
    void setState(State newState);
    // Publishes why nothing can be kept (from the session's queue).
    void fail(std::string why);
    // The recorder stopped taking sound: the recording ends and is handed on.
    void interrupted(const audio::Error& why);
    void setStateOnMain(State newState);
    // Main thread.
    void startRecordingTimer();
    void updateRecordingTimeLeftDescription();
    void tick();
    void storeRecordingLocally(const Values& values);
    void enqueueWork();
    void discardWork();
    // Main thread: the journal written with what the session knows now, at
    // once or once the user's edits have paused.
    void writeJournal();
    void scheduleJournal();

    const OverLimit onRecordingOverLimit_;
    std::unique_ptr<DispatchQueue> queue_;
    std::unique_ptr<RecordingSessionProtocol> recorder_;
    // Written on the queue; the tick reads the start on the main thread.
    Atomic<std::optional<QDateTime>> startedAt_{std::nullopt};
    Atomic<std::optional<QDateTime>> endedAt_{std::nullopt};
    // The recorder's stop failed or left nothing: there is no recording to hand on. Queue only.
    bool stopFailed_ = false;
    // The recorder stopped on its own and the recording is being handed on. Queue only.
    bool interrupted_ = false;
    ClockTimer recordingTimer_; // main thread
    ClockTimer renameDebounce_; // main thread
    std::shared_ptr<RecordingJournal> journal_;
    RecordingJournal::Recorder recorderKind_ = RecordingJournal::Recorder::microphone;
    // Set on the queue before the start is published; read on the main thread after.
    std::optional<std::string> owner_;
    ClockTimer journalDebounce_; // main thread
    double journaledDuration_ = 0; // main thread
    std::vector<Cancellable> cancellables_;
};

} // namespace velmora::app
