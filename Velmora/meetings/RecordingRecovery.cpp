#include "Velmora/meetings/RecordingRecovery.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <cmath>
#include <mutex>
#include <system_error>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include "Platform/AdtsDuration.h"
#include "Velmora/app/SettingsManager.h"
#include "Velmora/meetings/RecordingJournal.h"
#include "Velmora/meetings/RecordingSession.h"
#include "Velmora/meetings/VenturaRecordingSession.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/OutsideText.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/UserNotificationCenter.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "ZevizizIvovivaz/FinishingPipeline.h"
#include "Zudevoz/upload/AudioRecording.h"
#include "Zudevoz/upload/UploadQueue.h"
#include "Zudevoz/upload/WorkItem.h"

namespace velmora::app {

namespace fs = std::filesystem;
using Journal = RecordingJournal;

namespace recording_recovery {
namespace {

// What was on disk of a recording's sound.
struct Audio {
    double seconds = 0;
};
struct NothingRecorded {};
struct Unfinished {
    std::string why;
};
using Finished = std::variant<Audio, NothingRecorded, Unfinished>;

// Only regular files are the recorder's: a link is never followed, a pipe never waited on.
bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The recorder's own sound files are regular files of one name: a second
// name (a hard link) may be a file anywhere else, which is never read, cut or sent.
bool isOwnFile(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

// What is named for the recording but is no file of the recorder's own (a
// link of either kind, a pipe, a folder): it goes unread, before anything is
// opened or written under its name. Removing a hard link leaves the file it
// shares untouched.
void removeForeignEntries(const fs::path& folder, const std::string& id) {
    std::error_code ec;
    std::vector<fs::path> foreign;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        const bool named = name.starts_with(id + "-") || name.starts_with(id + ".") || name.starts_with("." + id + "-") ||
                           name.starts_with("." + id + ".");
        if (named && !isOwnFile(it->path())) foreign.push_back(it->path());
    }
    for (const auto& path : foreign) {
        std::error_code removal;
        fs::remove(path, removal);
        Log::error("recordingFileNotOurs", [&] {
            return "audio: " + path.string() + " is no file of the recorder's; " + (removal ? "left: " + removal.message() : std::string("removed"));
        });
    }
}

// A segment file that reads back with sound in it.
bool hasSound(const fs::path& file) {
    auto reader = audio::AudioFileReader::open(file);
    return reader && (*reader)->length() > 0;
}

// The microphone recorder writes its AAC stream in place: what a crash left
// plays up to the last whole frame.
Finished finishMicrophone(const fs::path& destination) {
    // Cut through a descriptor of the regular file itself, never through a name.
    const int fd = ::open(destination.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return NothingRecorded{};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return NothingRecorded{};
    const auto whole = platform::adtsWholeFramesLength(destination);
    if (whole == 0) return NothingRecorded{};
    if (whole < std::uint64_t(st.st_size) && ::ftruncate(fd, off_t(whole)) != 0)
        return Unfinished{"the part frame at its end could not be cut off: " + std::error_code(errno, std::generic_category()).message()};
    const auto seconds = platform::adtsDuration(destination);
    if (!seconds) return Unfinished{"its frames do not read back"};
    return Audio{*seconds};
}

// The numbers of the segments on disk, in order; a pair that went leaves a gap.
std::set<std::uint64_t> segmentNumbers(const fs::path& folder, const std::string& id) {
    std::set<std::uint64_t> numbers;
    const std::string extension = "." + std::string(audio::kSegmentExtension);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (!name.ends_with(extension)) continue;
        for (const std::string kind : {"-input_", "-app_"}) {
            const auto prefix = id + kind;
            if (!name.starts_with(prefix)) continue;
            const auto digits = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - extension.size());
            std::uint64_t n = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) numbers.insert(n);
        }
    }
    return numbers;
}

// The application-audio recorder's segments, finished as its stop would have.
// The pipeline writes the destination last and whole, so one that is there
// was finished before the end came.
Finished finishApplication(const fs::path& folder, const std::string& id, const fs::path& destination) {
    if (isOwnFile(destination)) {
        if (auto seconds = audio::audioFileDuration(destination); seconds && *seconds > 0) return Audio{*seconds};
    }
    audio::RecordingFiles files;
    for (const auto n : segmentNumbers(folder, id)) {
        const auto input = folder / (id + "-input_" + std::to_string(n) + "." + std::string(audio::kSegmentExtension));
        const auto app = folder / (id + "-app_" + std::to_string(n) + "." + std::string(audio::kSegmentExtension));
        // A pair the end caught before both files held a second of sound adds nothing.
        if (!isOwnFile(input) || !isOwnFile(app) || !hasSound(input) || !hasSound(app)) continue;
        files.input.push_back(input);
        files.app.push_back(app);
    }
    if (files.input.empty()) return NothingRecorded{};
    auto log = ZevizizIvovivazLog::shared();
    const audio::PipelinePaths paths{folder, id, folder / (id + "-merged." + std::string(audio::kPipelineExtension)), destination};
    if (auto finished = audio::runFinishingPipeline(paths, files, *log); !finished) return Unfinished{finished.error().printed()};
    const auto seconds = audio::audioFileDuration(destination);
    if (!seconds) return Unfinished{"the finished recording does not read back: " + seconds.error().printed()};
    return Audio{*seconds};
}

// The start as the journal wrote it, with its own offset; none unless it is a whole RFC 3339 date.
std::optional<QDateTime> startOf(const std::string& text) {
    if (!readISO8601(text)) return std::nullopt;
    const auto date = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::string logTag(const Journal::Content& c) { return c.id + "|" + c.startType + "|" + std::string(c.platform.rawValue()); }

// "Weekly sync" (Zoom, Mar 5, 2024 3:07 PM), as the user is told of it.
std::string meetingDescription(const Journal::Content& c, const std::optional<QDateTime>& start) {
    std::string text = "\"" + (c.name.empty() ? std::string(c.platform.fullName()) + " meeting" : c.name) + "\" (" +
                       std::string(c.platform.fullName());
    if (start) text += ", " + QLocale().toString(*start, QStringLiteral("MMM d, yyyy h:mm AP")).toStdString();
    return text + ")";
}

void tell(const std::string& id, std::string_view title, const std::string& body, const char* key) {
    Log::warn(key, [&] { return std::string(title) + ": " + body; });
    platform::NotificationRequest request;
    request.identifier = "recording-recovery-" + id;
    request.content.title = std::string(title);
    request.content.body = body;
    UserNotificationCenter::scheduleNotification(std::move(request), [id](const platform::NotificationError& error) {
        Log::error("recordingRecoveryNotify", [&] { return "could not tell the user of recording " + id + ": " + error.localizedDescription; });
    });
}

// Moves every file of the recording into "failed/<id>" beside the queue, for the user.
std::optional<fs::path> keepAside(const fs::path& folder, const std::string& id) {
    auto failed = zudevoz::AudioRecordingWorkItem::failedDirectory();
    if (!failed) return std::nullopt;
    const auto target = *failed / id;
    std::error_code ec;
    fs::create_directories(target, ec);
    fs::permissions(*failed, fs::perms::owner_all, ec);
    if (ec) return std::nullopt;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.starts_with(id + "-") || name.starts_with(id + ".")) files.push_back(it->path());
    }
    for (const auto& file : files) {
        std::error_code moved;
        fs::rename(file, target / file.filename(), moved);
        if (moved) Log::error("recordingNotKeptAside", [&] { return "could not move " + file.string() + ": " + moved.message(); });
    }
    return target;
}

void removeEverything(const fs::path& folder, const std::string& id) {
    Journal::removeWorkingFiles(folder, id);
    std::error_code ec;
    fs::remove(folder / (id + "." + std::string(RecordingSession::recordingFileExtension)), ec);
    fs::remove(folder / (id + ".txt"), ec);
    fs::remove(Journal::fileFor(folder, id), ec);
}

// A recording that goes no further: its files, notes and journal are set
// aside for the user, who is told where.
RecordingRecovery::Result keptForTheUser(const fs::path& folder, const Journal::Content& c, const std::string& meeting) {
    // The notes stay with the sound.
    if (!c.notes.empty()) (void)AtomicFile::write(folder / (c.id + ".txt"), c.notes);
    const auto kept = keepAside(folder, c.id);
    tell(c.id, RecordingRecovery::lostTitle,
         "Velmora quit while recording " + meeting + " and could not finish the recording." +
             (kept ? " What was recorded is kept at " + kept->string() + "." : std::string()),
         "recordingNotRecovered");
    return {c.id, RecordingRecovery::Outcome::keptAside, kept};
}

std::optional<RecordingRecovery::Result> recoverOne(const fs::path& folder, const std::string& id) {
    using Outcome = RecordingRecovery::Outcome;
    const auto journalFile = Journal::fileFor(folder, id);
    // Its upload, done meanwhile, let go of it.
    if (!isFile(journalFile)) return std::nullopt;
    Log::info([&] { return "audio: recording " + id + " was cut off by the end of an earlier run; finishing it"; });
    auto content = Journal::read(journalFile);
    std::optional<QDateTime> start;
    if (content && content->id == id) start = startOf(content->startTime);
    if (!content || content->id != id || !start) {
        const auto why = !content ? content.error() : content->id != id ? std::string("it names another recording") : "its start time does not read";
        Log::error("unreadableRecordingJournal", [&] { return "audio: the journal of recording " + id + " does not read: " + why; });
        // Without what the session knew nothing can be handed on: the user gets the files.
        const auto kept = keepAside(folder, id);
        tell(id, RecordingRecovery::lostTitle,
             "Velmora quit while recording a meeting and could not finish the recording." +
                 (kept ? " What was recorded is kept at " + kept->string() + "." : std::string()),
             "recordingNotRecovered");
        return RecordingRecovery::Result{id, Outcome::keptAside, kept};
    }
    const auto& c = *content;
    const auto meeting = meetingDescription(c, start);
    removeForeignEntries(folder, id);
    const auto destination = folder / (id + "." + std::string(RecordingSession::recordingFileExtension));
    // Handed over already, the end came before the journal was removed.
    if (zudevoz::UploadQueue::shared().refersTo(destination)) {
        Log::info([&] { return "audio: recording '" + logTag(c) + "' was enqueued before the end; its journal goes"; });
        Journal::removeWorkingFiles(folder, id);
        std::error_code ec;
        fs::remove(journalFile, ec);
        return RecordingRecovery::Result{id, Outcome::alreadyEnqueued, std::nullopt};
    }
    const Finished finished =
        c.recorder == Journal::Recorder::application ? finishApplication(folder, id, destination) : finishMicrophone(destination);

    if (std::holds_alternative<NothingRecorded>(finished)) {
        Log::error("recordingNotRecovered", [&] { return "audio: recording '" + logTag(c) + "' holds no sound to recover"; });
        removeEverything(folder, id);
        tell(id, RecordingRecovery::lostTitle,
             "Velmora quit while recording " + meeting + ", before any of its sound was saved.", "recordingNotRecovered");
        return RecordingRecovery::Result{id, Outcome::nothingRecorded, std::nullopt};
    }
    if (const auto* unfinished = std::get_if<Unfinished>(&finished)) {
        Log::error("recordingNotRecovered", [&] { return "audio: recording '" + logTag(c) + "' could not be finished: " + unfinished->why; });
        return keptForTheUser(folder, c, meeting);
    }

    // The longer of what the clock had counted and what the disk holds: the
    // clock's last note may be half a minute old, the sound's last second lost.
    const double seconds = std::max(c.duration, std::get<Audio>(finished).seconds);
    if (seconds <= RecordingSession::minimumRecordingDuration) {
        Log::debug([&] { return "audio: recovered recording '" + logTag(c) + "' is too short to keep (" + std::to_string(seconds) + " s)"; });
        removeEverything(folder, id);
        return RecordingRecovery::Result{id, Outcome::tooShort, std::nullopt};
    }
    // The upload queue refuses files outside the application's folders
    // without a word back, which would leave the journal to be found at every
    // start: its guard is asked here first.
    std::vector<fs::path> handedOn{destination};
    if (!c.notes.empty()) handedOn.push_back(folder / (id + ".txt"));
    if (const auto outside = zudevoz::BaseWorkItem::firstOutsideOwnFolders(handedOn)) {
        Log::error("recordingOutsideOwnFolders", [&] {
            return "audio: recovered recording '" + logTag(c) + "' names " + outsideText(outside->string()) +
                   ", outside the application's folders; not enqueued";
        });
        return keptForTheUser(folder, c, meeting);
    }

    if (SettingsManager::shared().storeRecordingsLocally()) {
        RecordingSession::copyToRecordingsFolder(destination, RecordingSession::localCopyName(c.name, c.platform, *start), logTag(c));
    }
    std::optional<QUrl> notesFile;
    if (!c.notes.empty()) {
        const auto location = folder / (id + ".txt");
        if (auto written = AtomicFile::write(location, c.notes)) {
            notesFile = QUrl::fromLocalFile(QString::fromStdString(location.string()));
        } else {
            Log::error("recoveredNotesNotWritten", [&] { return "could not write " + location.string() + ": " + written.error().message(); });
        }
    }
    const auto duration = static_cast<std::int64_t>(std::llround(seconds));
    const QTimeZone zone(start->offsetFromUtc());
    auto recording = std::make_shared<zudevoz::AudioRecording>(
        QUrl::fromLocalFile(QString::fromStdString(destination.string())), std::vector<JSON>{}, c.startTime,
        iso8601(start->addSecs(duration), zone), c.platform, duration, false, c.name, c.calendarEventId, notesFile);
    // Like any recording, from the moment its work item is on disk it needs
    // neither its journal nor the recorder's working files.
    auto journal = std::make_shared<Journal>(folder, id);
    zudevoz::UploadQueue::shared().enqueue(
        recording,
        [journal, tag = logTag(c)] {
            journal->close();
            UserNotificationCenter::scheduleNotification(UNNotificationRequest::savedTranscription(std::nullopt),
                                                         [tag](const platform::NotificationError& error) {
                                                             Log::error("savedTranscriptionNotify", [&] {
                                                                 return "failed to post save transcription notification for recording '" +
                                                                        tag + "': " + error.localizedDescription;
                                                             });
                                                         });
        },
        [journal] { journal->close(); }, c.owner && !c.owner->empty() ? c.owner : std::nullopt);
    Log::info([&] { return "audio: recovered recording '" + logTag(c) + "' enqueued (" + std::to_string(duration) + " s)"; });
    tell(id, RecordingRecovery::recoveredTitle,
         "Velmora quit while recording " + meeting + ". What was recorded until then will be transcribed.", "recordingRecovered");
    return RecordingRecovery::Result{id, Outcome::enqueued, std::nullopt};
}

} // namespace
} // namespace recording_recovery

void RecordingRecovery::start() {
    static std::once_flag once;
    std::call_once(once, [] { (void)recover(); });
}

std::vector<RecordingRecovery::Result> RecordingRecovery::recover(std::optional<fs::path> folder) {
    if (!folder) folder = System::blobsDirectory();
    if (!folder) return {};
    const std::string marker = "." + std::string(zudevoz::UploadQueue::unfinishedRecordingExtension);
    std::vector<std::string> ids;
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (path.extension() != marker || path.filename().string().starts_with(".")) continue;
        if (!recording_recovery::isFile(path)) continue;
        // A journal of this run belongs to a recording being made now.
        if (RecordingSession::isLive(path.stem().string())) continue;
        ids.push_back(path.stem().string());
    }
    std::sort(ids.begin(), ids.end());
    std::vector<Result> results;
    for (const auto& id : ids)
        if (auto result = recording_recovery::recoverOne(*folder, id)) results.push_back(std::move(*result));
    return results;
}

} // namespace velmora::app
