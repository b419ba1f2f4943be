#include "Velmora/meetings/RecordingSession.h"

#include <cmath>
#include <mutex>
#include <set>
#include <system_error>

#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <fmt/format.h>

#include "Platform/SystemTimeZone.h"
#include "Platform/UserLibrary.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/MontereyRecordingSession.h"
#include "Velmora/meetings/VenturaRecordingSession.h"
#include "VelmoraKit/cloud/NumberExtensions.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/FileManager.h"
#include "VelmoraKit/system/Notifications.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/SleepPreventer.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "Zudevoz/capture/DORManager.h"
#include "Zudevoz/events/Events.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"

namespace velmora::app {

namespace fs = std::filesystem;

namespace recording_session {
namespace {

constexpr std::string_view googleCalendarHost = "calendar.google.com";
constexpr std::string_view appleCalendar = "com.apple.iCal";
constexpr int itemSwitchesLookedAt = 5;
constexpr int priorEventsLookedAt = 5;
constexpr double renameQuietSeconds = 5.0;
constexpr double clockInterval = 1.0;
// The journal follows the user's edits once typing pauses, and the clock
// every half minute once the recording is long enough to be kept.
constexpr double journalQuietSeconds = 2.0;
constexpr double journalClockSeconds = 30.0;

std::mutex liveLock;
std::set<std::string>& liveIds() {
    static auto* ids = new std::set<std::string>();
    return *ids;
}

std::string urlText(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString(); }

// The system's time zone as the simulated desktop (or the machine) tells it.
QTimeZone currentZone() {
    const QTimeZone zone(QByteArray::fromStdString(platform::SystemTimeZone::shared()->identifier()));
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

std::string optionalDate(const std::optional<QDateTime>& date) {
    return date ? "Optional(" + iso8601(*date, currentZone()) + ")" : std::string("nil");
}

void assertNotMain(const char* function) {
    VelmoraKit::Util::assertNotMainThread("RecordingSession.cpp", function, __LINE__);
}

// A case with its record id, as messages print an event's name: itemSwitch("d1").
std::string describe(const zudevoz::Event::Name& name) {
    std::string text(name.rawValue());
    if (name.dorId) text += "(\"" + *name.dorId + "\")";
    return text;
}

// "95.0", "121.0", "130.5".
std::string doubleText(double value) {
    auto text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

} // namespace
} // namespace recording_session

RecordingSession::RecordingSession(MeetingPlatform platform, StartType startType, OverLimit onRecordingOverLimit, std::string id,
                                   fs::path destination)
    : platform(platform), startType(startType), id(std::move(id)), destination(std::move(destination)),
      bundleIdentifier(platform.bundleIdentifier() ? std::optional<std::string>(*platform.bundleIdentifier()) : std::nullopt),
      onRecordingOverLimit_(std::move(onRecordingOverLimit)) {}

std::shared_ptr<RecordingSession> RecordingSession::create(MeetingPlatform platform, StartType startType, OverLimit onRecordingOverLimit) {
    return create(platform, startType, std::move(onRecordingOverLimit), &RecordingSession::makeRecorder);
}

std::unique_ptr<RecordingSessionProtocol> RecordingSession::makeRecorder(const fs::path& destination,
                                                                         const std::optional<std::string>& bundleIdentifier) {
    const bool headphones = SettingsManager::shared().recordHeadphonesAudio();
    if (platform::UserLibrary::shared()->isSystemAtLeast(13) && headphones) {
        Log::debug("audio: user is on ventura and record headphones audio on");
        auto recorder = VenturaRecordingSession::create(destination, bundleIdentifier);
        if (!recorder) Log::debug("audio: returning nil from RecordingSession");
        return recorder;
    }
    Log::debug(headphones ? "audio: user is not on ventura" : "audio: user has record headphones audio turned off");
    return MontereyRecordingSession::create(destination);
}

std::shared_ptr<RecordingSession> RecordingSession::create(MeetingPlatform platform, StartType startType, OverLimit onRecordingOverLimit,
                                                           const RecorderFactory& makeRecorder, std::optional<fs::path> folder) {
    const std::string id = VelmoraKit::Util::generateBase62(12);
    auto queue = std::make_unique<DispatchQueue>(".RecordingSession_" + id);
    Log::debug([&] {
        return "audio: starting recording " + id + " started as '" + std::string(caseName(startType)) + "' on '" +
               std::string(platform.rawValue()) + "'";
    });
    if (!folder) folder = System::blobsDirectory();
    if (!folder) {
        Log::error("noBlobsDirectory", "audio: no folder for recordings; not making a recording session");
        return nullptr;
    }
    fs::path destination = *folder / (id + "." + std::string(recordingFileExtension));
    Log::debug([&] { return "audio: final destination will be " + recording_session::urlText(destination); });
    std::shared_ptr<RecordingSession> session(
        new RecordingSession(platform, startType, std::move(onRecordingOverLimit), id, std::move(destination)));
    session->queue_ = std::move(queue);
    session->name.send(calendarInviteTitle().value_or(""));
    session->notes.send("");

    auto recorder = makeRecorder ? makeRecorder(session->destination, session->bundleIdentifier) : nullptr;
    if (!recorder) return nullptr;
    if (dynamic_cast<VenturaRecordingSession*>(recorder.get())) session->recorderKind_ = RecordingJournal::Recorder::application;
    session->recorder_ = std::move(recorder);
    session->recorder_->setOnInterrupted([weak = std::weak_ptr<RecordingSession>(session)](const audio::Error& why) {
        if (auto self = weak.lock()) self->interrupted(why);
    });
    session->journal_ = std::make_shared<RecordingJournal>(*folder, id);
    {
        std::lock_guard guard(recording_session::liveLock);
        recording_session::liveIds().insert(id);
    }

    // A rename is reported once typing has paused; the name itself is not sent.
    auto first = std::make_shared<bool>(true);
    std::weak_ptr<RecordingSession> weak = session;
    const auto modality = startType == StartType::automatic ? "auto_transcribe" : "manual";
    const std::string app(platform.fullName());
    session->name
        .sink([first, weak, modality, app](const std::string&) {
            if (*first) {
                *first = false;
                return;
            }
            auto self = weak.lock();
            if (!self) return;
            self->renameDebounce_ = ClockTimer::scheduled(recording_session::renameQuietSeconds, false, DispatchQueue::main(), [modality, app] {
                Telemetry::record(telemetry::Command::velmora_dot_transcription_name_entered,
                                  {{telemetry::MDKeys::modality, JSON(modality)}, {telemetry::MDKeys::app, JSON(app)}});
            });
        })
        .store(session->cancellables_);
    // What the user adds reaches the journal too, so a crash keeps it with the audio.
    auto edited = [weak] {
        if (auto self = weak.lock()) self->scheduleJournal();
    };
    session->name.sink([edited](const std::string&) { edited(); }).store(session->cancellables_);
    session->notes.sink([edited](const std::string&) { edited(); }).store(session->cancellables_);
    session->meetingNotes.sink([edited](const std::vector<MeetingNote>&) { edited(); }).store(session->cancellables_);
    session->calendarEventId.sink([edited](const std::optional<std::string>&) { edited(); }).store(session->cancellables_);
    return session;
}

RecordingSession::~RecordingSession() {
    Log::debug([&] { return "audio: deinitializing recording session " + id; });
    recordingTimer_.invalidate();
    renameDebounce_.invalidate();
    journalDebounce_.invalidate();
    cancellables_.clear();
    std::lock_guard guard(recording_session::liveLock);
    recording_session::liveIds().erase(id);
}

bool RecordingSession::isLive(const std::string& id) {
    std::lock_guard guard(recording_session::liveLock);
    return recording_session::liveIds().contains(id);
}

std::string RecordingSession::startText(const QDateTime& date) { return iso8601(date, recording_session::currentZone()); }

void RecordingSession::scheduleJournal() {
    if (!startedAt_.load() || !journal_ || journal_->closed()) return;
    journalDebounce_ = ClockTimer::scheduled(recording_session::journalQuietSeconds, false, DispatchQueue::main(),
                                             [weak = weak_from_this()] {
                                                 if (auto self = weak.lock()) self->writeJournal();
                                             });
}

void RecordingSession::writeJournal() {
    const auto start = startedAt_.load();
    if (!start || !journal_) return;
    journaledDuration_ = recordingDuration.value();
    journal_->write({id, platform, std::string(caseName(startType)), recorderKind_, startText(*start), journaledDuration_, owner_,
                     name.value(), notesFileText(notes.value(), meetingNotes.value()), calendarEventId.value()});
}

std::optional<QDateTime> RecordingSession::startTime() const { return startedAt_.load(); }

std::optional<QDateTime> RecordingSession::endTime() const { return endedAt_.load(); }

std::string RecordingSession::logTag() const {
    return id + "|" + std::string(caseName(startType)) + "|" + std::string(platform.rawValue());
}

std::string_view RecordingSession::rawValue(State state) {
    switch (state) {
    case State::initialized: return "initialized";
    case State::starting: return "starting";
    case State::started: return "started";
    case State::stopping: return "stopping";
    case State::stopped: return "stopped";
    }
    return "initialized";
}

std::string_view RecordingSession::caseName(StartType type) { return type == StartType::manual ? "manual" : "automatic"; }

// ---- state -------------------------------------------------------------------

void RecordingSession::setState(State newState) {
    const State old = state.value();
    Log::debug([&] {
        return "audio: recording session '" + logTag() + "' state changing: " + std::string(rawValue(old)) + " -> " +
               std::string(rawValue(newState));
    });
    if (old == newState) return;
    state.send(newState);
    VelmoraNotifications::post(VelmoraNotifications::recordingStateChanged);
    if (newState == State::started) SleepPreventer::enablePreventingSleep("Preventing sleep during transcription");
    if (newState == State::stopped) SleepPreventer::disablePreventingSleep();
}

void RecordingSession::setStateOnMain(State newState) {
    DispatchQueue::main().sync([&] { setState(newState); });
}

RecordingSession::Values RecordingSession::copyValues() {
    // Views write these on the main queue: the copy is made there.
    return DispatchQueue::main().sync([this] {
        return Values{name.value(), notes.value(), calendarEventId.value(), recordingDuration.value(), meetingNotes.value()};
    });
}

// ---- start and stop ----------------------------------------------------------

std::expected<void, audio::Error> RecordingSession::start() {
    recording_session::assertNotMain("start()");
    queue_->asyncBarrier([self = shared_from_this()] {
        self->setStateOnMain(State::starting);
        if (auto started = self->recorder_->start(); !started) {
            Log::error("failedStartRecording", [&] { return "Recorder Start Error: " + started.error().printed(); });
            self->fail("Recording could not start: " + started.error().message());
            self->setStateOnMain(State::stopped);
            return;
        }
        // The start time and the clock are there before anyone sees "started":
        // views read the time then, and a clock moved at once is counted.
        self->startedAt_.store(clockNow());
        // The account the recording belongs to, as the upload queue names it.
        if (auto owner = zudevoz::UploadQueue::shared().signedInOwner(); owner && !owner->empty()) self->owner_ = owner;
        DispatchQueue::main().sync([&] {
            self->startRecordingTimer();
            self->setState(State::started);
            // From here on a crash leaves a recording to finish at the next start.
            self->writeJournal();
        });
    });
    return {};
}

std::expected<void, audio::Error> RecordingSession::stop() {
    recording_session::assertNotMain("stop()");
    queue_->asyncBarrier([self = shared_from_this()] {
        if (self->state.value() != State::started) return;
        // The clock is made and stopped on the main queue, in that order.
        DispatchQueue::main().async([weak = std::weak_ptr<RecordingSession>(self)] {
            if (auto s = weak.lock()) s->recordingTimer_.invalidate();
        });
        self->endedAt_.store(clockNow());
        self->setStateOnMain(State::stopping);
        auto stopped = self->recorder_->stop();
        if (!stopped) {
            Log::error("failedStopRecording", [&] { return "Recorder Stop Error: " + stopped.error().printed(); });
            self->stopFailed_ = true;
            self->fail("Nothing was recorded: " + stopped.error().message());
        } else if (std::error_code ec; !fs::is_regular_file(self->destination, ec) || fs::file_size(self->destination, ec) == 0 || ec) {
            // A recorder may report success though nothing usable was written.
            Log::error("failedStopRecording", [&] {
                return "Recorder Stop Error: no recording at " + self->destination.string() + " after stopping";
            });
            self->stopFailed_ = true;
            self->fail("Nothing was recorded: the recording holds no audio");
        }
        self->setStateOnMain(State::stopped);
    });
    return {};
}

void RecordingSession::interrupted(const audio::Error& why) {
    queue_->asyncBarrier([self = shared_from_this(), why] {
        if (self->state.value() != State::started || self->interrupted_) return;
        self->interrupted_ = true;
        const bool full = audio::isOutOfSpace(why);
        Log::error("recordingInterrupted", [&] {
            return "audio: recording '" + self->logTag() + "' stopped: its file takes no more: " + why.printed();
        });
        const std::string text = full ? std::string(diskFullText) : std::string(notWrittenText);
        std::string meeting;
        DispatchQueue::main().sync([&] {
            self->interruption.send(text);
            const auto& name = self->name.value();
            meeting = name.empty() ? std::string(self->platform.fullName()) + " meeting" : "\"" + name + "\"";
        });
        platform::NotificationRequest request;
        request.identifier = "recording-interrupted-" + self->id;
        request.content.title = std::string(interruptedTitle);
        request.content.body = (full ? "Your disk is full, so Velmora stopped recording " : "Velmora could not save more of ") + meeting +
                               ". What was recorded until then is saved and will be transcribed.";
        UserNotificationCenter::scheduleNotification(std::move(request), [tag = self->logTag()](const platform::NotificationError& error) {
            Log::error("recordingInterruptedNotify", [&] { return "could not tell the user recording '" + tag + "' stopped: " + error.localizedDescription; });
        });
        // Ended as at the time limit: what is on disk is handed on.
        if (self->onRecordingOverLimit_) self->onRecordingOverLimit_(self->id);
        self->enqueue();
    });
}

void RecordingSession::fail(std::string why) {
    DispatchQueue::main().sync([&] { failure.send(std::move(why)); });
}

// ---- the clock -----------------------------------------------------------------

void RecordingSession::startRecordingTimer() {
    recordingTimer_ = ClockTimer::scheduled(recording_session::clockInterval, true, DispatchQueue::main(), [weak = weak_from_this()] {
        if (auto s = weak.lock()) s->tick();
    });
}

void RecordingSession::tick() {
    const auto start = startedAt_.load();
    if (!start) return;
    const double duration = std::round(double(start->msecsTo(clockNow())) / 1000.0);
    recordingDuration.send(duration);
    updateRecordingTimeLeftDescription();
    if (duration > minimumRecordingDuration &&
        (journaledDuration_ <= minimumRecordingDuration || duration - journaledDuration_ >= recording_session::journalClockSeconds)) {
        writeJournal();
    }
    if (duration < recordingLimit) return;
    queue_->asyncBarrier([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        Log::debug([&] { return "audio: reached transcription limit, stopping recording '" + self->logTag() + "'"; });
        if (self->onRecordingOverLimit_) self->onRecordingOverLimit_(self->id);
        self->enqueue();
    });
    recordingTimer_.invalidate();
}

void RecordingSession::updateRecordingTimeLeftDescription() {
    recordingTimeLeftDescription.send(timeLeftDescription(recordingDuration.value()));
}

std::string RecordingSession::timeLeftDescription(double recordingDuration) {
    const double left = recordingLimit - std::fabs(recordingDuration);
    const auto minutes = static_cast<long long>(std::floor(std::fmod(left / 60.0, 60.0)));
    const auto hours = static_cast<long long>(std::floor(left / 3600.0));
    const auto seconds = static_cast<long long>(left);
    if (hours == 0) {
        if (minutes != 0) return std::to_string(minutes) + "m left";
        if (seconds == 0) return "Recording limit reached";
        return std::to_string(seconds) + "s left";
    }
    if (minutes != 0) return std::to_string(hours) + "h " + std::to_string(minutes) + "m left";
    return std::to_string(hours) + "h left";
}

// ---- notes -----------------------------------------------------------------------

void RecordingSession::addNote(std::optional<std::string> text) {
    DispatchQueue::main().async([weak = weak_from_this(), text = std::move(text)] {
        auto self = weak.lock();
        if (!self) return;
        MeetingNote note{VelmoraKit::Util::generateBase62(12), text.value_or(std::string(bookmarkText)), MeetingNoteType{text},
                         self->recordingDuration.value()};
        auto notes = self->meetingNotes.value();
        notes.push_back(std::move(note));
        self->meetingNotes.send(notes);
    });
}

void RecordingSession::removeNote(const MeetingNote& note) {
    DispatchQueue::main().async([weak = weak_from_this(), noteId = note.id] {
        auto self = weak.lock();
        if (!self) return;
        auto notes = self->meetingNotes.value();
        const auto before = notes.size();
        std::erase_if(notes, [&](const MeetingNote& n) { return n.id == noteId; });
        if (notes.size() != before) self->meetingNotes.send(notes);
    });
}

std::string RecordingSession::notesFileText(const std::string& notes, const std::vector<MeetingNote>& meetingNotes) {
    std::string text = notes;
    for (const auto& note : meetingNotes) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += "[" + prettyDescription(note.time) + "] " + note.text + "\n";
    }
    return text;
}

// ---- the name proposed from the calendar -------------------------------------------

std::optional<std::string> RecordingSession::calendarInviteTitle() {
    using zudevoz::Event;
    auto switches = zudevoz::Events::eventsLike(Event::Name{Event::Name::Kind::itemSwitch, std::nullopt});
    if (switches.empty()) return std::nullopt;
    const auto first = switches.size() > recording_session::itemSwitchesLookedAt ? switches.end() - recording_session::itemSwitchesLookedAt : switches.begin();
    for (auto it = switches.end(); it != first;) {
        const auto& itemSwitch = *--it;
        const auto fromDor = itemSwitch->metadata.load()["fromDor"].string();
        if (!fromDor) continue;
        auto dor = zudevoz::DORManager::dorFor(*fromDor);
        if (!dor) dor = zudevoz::DORManager::trashedDorFor(*fromDor);
        if (!dor) continue;
        const auto link = dor->deepLink().toString().toStdString();
        Log::debug([&] { return "user switch from item: " + dor->title + ":[" + dor->application + "] - " + link; });
        if (link.find(recording_session::googleCalendarHost) == std::string::npos && dor->application != recording_session::appleCalendar) continue;
        Log::debug("found matched calendar DOR");
        for (int k = 1; k <= recording_session::priorEventsLookedAt; ++k) {
            auto prior = zudevoz::Events::event(itemSwitch->id, -k);
            if (!prior) continue;
            const auto metadata = prior->metadata.load();
            Log::debug([&] {
                const auto pretty = metadata.rawString(WritingOptions{.prettyPrinted = true});
                return "prior event is [" + std::to_string(prior->id) + "]: " + recording_session::describe(prior->name) + " " +
                       pretty.value_or("unknown");
            });
            if (prior->name.kind == Event::Name::Kind::calendarInviteClose) return metadata["title"].stringValue();
        }
    }
    return std::nullopt;
}


// ---- finishing -------------------------------------------------------------------

std::expected<void, audio::Error> RecordingSession::discard() {
    recording_session::assertNotMain("discard()");
    queue_->asyncBarrier([self = shared_from_this()] { self->discardWork(); });
    return {};
}

std::expected<void, audio::Error> RecordingSession::enqueue() {
    recording_session::assertNotMain("enqueue()");
    stop();
    queue_->asyncBarrier([self = shared_from_this()] { self->enqueueWork(); });
    return {};
}

void RecordingSession::discardWork() {
    Log::debug([&] { return "audio: recording session '" + logTag() + "' discarding audio recording"; });
    setStateOnMain(State::stopping);
    (void)recorder_->discard();
    journal_->close();
    setStateOnMain(State::stopped);
    Log::debug([&] { return "audio: recording session '" + logTag() + "' discarded audio recording"; });
}

void RecordingSession::enqueueWork() {
    Log::debug([&] { return "audio: recording session '" + logTag() + "' enqueuing audio recording"; });
    const auto start = startedAt_.load();
    const auto end = endedAt_.load();
    if (!start || !end) {
        Log::error("startOrEndTimeNotSet", [&] {
            return "recording '" + logTag() + "': the start time " + recording_session::optionalDate(start) + " or the end time " +
                   recording_session::optionalDate(end) + " is nil";
        });
        // Whatever the recorder left behind is of no use.
        discard();
        return;
    }
    if (stopFailed_) {
        // Kept where the recorder left it, with its journal: the next start tries
        // to finish it once more, and keeps it aside for the user if that fails too.
        Log::debug([&] { return "audio: recording session '" + logTag() + "' not handed on: its recording could not be finished"; });
        return;
    }
    const Values values = copyValues();
    if (values.recordingDuration <= minimumRecordingDuration) {
        Log::debug([&] {
            return "audio: recording session '" + logTag() + "' discarding short audio recording (" + recording_session::doubleText(values.recordingDuration);
        });
        discard();
        return;
    }
    if (SettingsManager::shared().storeRecordingsLocally()) storeRecordingLocally(values);

    std::optional<QUrl> notesFile;
    const auto text = notesFileText(values.notes, values.meetingNotes);
    if (!text.empty()) {
        // Beside the audio, in the blobs folder.
        const auto location = destination.parent_path() / (id + ".txt");
        Log::debug([&] { return "writing personal meeting notes to " + recording_session::urlText(location); });
        if (auto written = Persister::write(text, location)) notesFile = QUrl::fromLocalFile(QString::fromStdString(written->string()));
    }

    const auto zone = recording_session::currentZone();
    const auto duration = static_cast<std::int64_t>(std::round(double(start->msecsTo(*end)) / 1000.0));
    auto recording = std::make_shared<zudevoz::AudioRecording>(
        QUrl::fromLocalFile(QString::fromStdString(destination.string())), std::vector<JSON>{}, iso8601(*start, zone),
        iso8601(*end, zone), platform, duration, false, values.name, values.calendarEventId, notesFile);
    // Once the work item is on disk the recording no longer needs its journal
    // or the recorder's working files; an item that could not be written
    // keeps them until it is uploaded.
    auto journal = journal_;
    zudevoz::UploadQueue::shared().enqueue(
        recording,
        [tag = logTag(), journal] {
            journal->close();
            UserNotificationCenter::scheduleNotification(UNNotificationRequest::savedTranscription(std::nullopt),
                                                         [tag](const platform::NotificationError& error) {
                                                             Log::error("savedTranscriptionNotify", [&] {
                                                                 return "failed to post save transcription notification for recording '" +
                                                                        tag + "': " + error.localizedDescription;
                                                             });
                                                         });
        },
        [journal] { journal->close(); });
    Log::debug([&] { return "audio: recording session '" + logTag() + "' enqueued audio recording"; });
}

std::string RecordingSession::localCopyName(const std::string& name, MeetingPlatform platform, const QDateTime& startTime) {
    std::string base = name;
    if (base.empty()) {
        const auto date = QLocale().toString(startTime.toTimeZone(recording_session::currentZone()), QString::fromLatin1(recordingNameDateFormat.data(),
                                                                                                        qsizetype(recordingNameDateFormat.size())));
        base = std::string(platform.fullName()) + " Recording on " + date.toStdString();
    }
    return safeFileName(base);
}

std::string RecordingSession::safeFileName(const std::string& name) {
    constexpr std::size_t maximumBytes = 200;
    std::string safe;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) ? '_' : c;
    }
    // Leading dots would hide the file or name a folder ("..").
    safe.erase(0, safe.find_first_not_of(". "));
    if (safe.size() > maximumBytes) {
        std::size_t cut = maximumBytes;
        // Never inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80) --cut;
        safe.resize(cut);
    }
    return safe.empty() ? std::string("Recording") : safe;
}

void RecordingSession::storeRecordingLocally(const Values& values) {
    std::error_code ec;
    Log::debug([&] { return std::string("audio: destination exists: ") + (fs::exists(destination, ec) ? "true" : "false"); });
    Log::debug([&] {
        std::error_code sizeError;
        const auto size = fs::file_size(destination, sizeError);
        return "audio: destination has " + std::to_string(sizeError ? 0 : size) + " bytes";
    });
    copyToRecordingsFolder(destination, localCopyName(values.name, platform, *startedAt_.load()), logTag());
}

void RecordingSession::copyToRecordingsFolder(const fs::path& audio, const std::string& fileName, const std::string& tag) {
    const auto folder = SettingsManager::shared().recordingsDirectory();
    Log::debug([&] { return "audio: audio copying file at " + recording_session::urlText(audio) + " to local directory: " + recording_session::urlText(folder); });
    if (!FileManager::createDirectoryIfNeeded(folder)) {
        Log::error("failedCreateDirectory", [&] {
            return "failed to create directory '" + recording_session::urlText(folder) + "' for recording '" + tag + "'";
        });
        return;
    }
    Log::debug([&] { return "audio: recording session '" + tag + "' will be stored under name '" + fileName + "'"; });
    const auto target = folder / (fileName + "." + std::string(recordingFileExtension));
    if (auto copied = FileManager::copyItemSafe(audio, target, FileManager::SafeCopy::duplicating); !copied) {
        Log::error("failedCopyRecording", [&] {
            return "failed to copy recording '" + tag + "' from " + audio.string() + " to " + target.string() + ": " +
                   copied.error().message();
        });
    }
}

} // namespace velmora::app
