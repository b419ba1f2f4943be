#pragma once
// Work items of the upload queue: a moment, a batch of events or a meeting
// recording, each kept in a file of its owner's queue folder
// ("<queue directory>/<owner>/<serial>.txt", the data's JSON alone) from the
// moment it is made until it is finished or given up, so that nothing
// captured is lost when the application quits before the upload.
//
//   auto item = EventWorkItem::make(events, 7, "user-1");    // writes user-1/7.txt
//   auto back = BaseWorkItem::unmarshal(7, "user-1");         // whichever kind decodes
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <QByteArray>
#include <QDateTime>

#include "VelmoraKit/core/JSON.h"

namespace zudevoz {

class AudioRecording;
class Collection;
class Event;
class Snapshot;

class BaseWorkItem : public std::enable_shared_from_this<BaseWorkItem> {
public:
    enum class State : int { incomplete = 0, succeeded = 1, failed = 2 };
    static std::optional<State> stateFromRaw(int raw);
    static std::string_view description(State state);

    static constexpr int maxWorkItemRetries = 5;
    using Completion = std::function<void()>;

    virtual ~BaseWorkItem() = default;

    // Identity of this in-memory item; an item read back from its file gets a new one.
    const std::string id;
    // The account that made the item: it is uploaded only while that account
    // is signed in.
    const std::string& owner() const { return owner_; }

    State state() const;
    // Every assignment is sent on the upload queue's publisher.
    void setState(State state);
    std::int64_t serial() const { return serial_; }
    int tries() const;
    bool canRetry() const;
    // "MomentWorkItem", "EventWorkItem" or "AudioRecordingWorkItem".
    virtual std::string_view className() const = 0;

    void locked(const std::function<void()>& block);
    // Uploads the item, phase by phase, on the queue's runner.
    virtual void process() {}
    // One more try: tries + 1, incomplete.
    void retry();
    // A pause before the next try, on the platform clock: 5 s after the
    // first failure, twice as long after each next one, at most 5 min.
    static double retryPause(int tries);
    // The item waits `seconds` before it is taken again; isDue() says whether
    // that time has come (an item never postponed is always due).
    void postpone(double seconds);
    bool isDue() const;
    // Seconds until it is due; 0 when it is.
    double secondsUntilDue() const;
    // As retry(), then the completion; the kinds also forget their backend ids.
    virtual void reset(Completion completion = {});
    void fail(Completion completion, bool canRetry);
    // A failure because the backend was not there to take the item (see
    // UploadStatus::failure_unavailable): may be retried, uses up no try.
    void failUnavailable(Completion completion = {});
    // The failure since the last take-back was only the backend's absence.
    bool failedUnavailable() const;
    // Called as such a failure is taken back: the pause before the next try,
    // as retryPause() gives it for the failures of that kind in a row.
    double pauseAfterUnavailable();
    // Failures of that kind in a row so far (0 once the item went through).
    int unavailableInARow() const;
    bool failed() const;
    // Succeeded, then abandoned (file and local data deleted), then the completion.
    void complete(Completion completion = {});
    // The give-up rule, checked when the queue takes the item back.
    bool shouldAbandon();
    // Deletes the item's file; the kinds also deal with their data's local files.
    virtual void abandon();
    // Writes the item's file; true when written.
    virtual bool marshal() { return true; }

    // Whether the data holds one of these very events (not a copy).
    virtual bool holdsAnyOf(const std::unordered_set<const Event*>&) const { return false; }

    // The local files the data refers to, which must outlive the item.
    virtual std::vector<std::filesystem::path> localFiles() const { return {}; }
    // A snapshot that can never be uploaded (its screenshot is gone or refused):
    // taken out of the item and its files deleted, so the rest goes on.
    virtual void dropSnapshot(const std::shared_ptr<Snapshot>&) {}

    struct ReadBack {
        std::shared_ptr<BaseWorkItem> item;
        // The file could not be read; it is kept for a later try.
        bool unreadable = false;
    };
    // The file of a serial read back as the kind its shape says it holds (an
    // array: an event batch; an object of type "moment": a moment; one with
    // an "audio" file: a recording), so no other kind's decoding is tried or
    // logged. A file that was read but decodes as no kind is set aside in
    // damagedDirectory() (deleted only when it cannot be moved there), so it
    // never holds up the files after it; one that could not be read is kept.
    static ReadBack readBack(std::int64_t serial, const std::string& owner);
    static std::shared_ptr<BaseWorkItem> unmarshal(std::int64_t serial, const std::string& owner);
    // The local files that the work in a queue file refers to, without making
    // an item of it; none when it decodes as no kind.
    static std::vector<std::filesystem::path> localFilesIn(const std::filesystem::path& queueFile);
    // The first of `files` that lies outside the application's own folders
    // (a link followed to where it leads), or none: work may name only those.
    static std::optional<std::filesystem::path> firstOutsideOwnFolders(const std::vector<std::filesystem::path>& files);
    // Called as read-back looks at a file an item names, once it has seen
    // the file there and before it follows it; none by default.
    static void setLookingAtFileHookForTesting(std::function<void(const std::filesystem::path&)> hook);

    // Where queue files that decode as no kind are kept, one folder per owner
    // as in the queue: "damaged" beside the queue directory.
    static std::optional<std::filesystem::path> damagedDirectory();
    // The owner's folder in the queue directory, made when missing; none
    // without a queue directory (logged).
    static std::optional<std::filesystem::path> directoryFor(const std::string& owner);
    // The folder's name: the account id with every character that could
    // change the path escaped; and back. An id whose escaped form is longer
    // than `maxFolderName` bytes gets "%~", a prefix of it, "~" and 32 hex
    // digits of its SHA-256; such a name gives no id back.
    static constexpr std::size_t maxFolderName = 200;
    static constexpr std::size_t hashedFolderPrefix = 150;
    static std::string folderName(const std::string& owner);
    static std::optional<std::string> ownerOfFolder(const std::string& folder);
    // "<queue directory>/<owner>/<serial>.txt"; none without a queue directory.
    static std::optional<std::filesystem::path> fileFor(std::int64_t serial, const std::string& owner);
    // The serial a queue file's name starts with; none for other names.
    static std::optional<std::int64_t> serialOf(const std::filesystem::path& file);
    // Events captured into a waiting batch since its file was last written,
    // one JSON line each ({"at": index in the batch, "event": ...}), in
    // "<serial>-added.jsonl" beside the file. That name gives no serial, so
    // listings of the queue's work pass it by; the file's own text stays
    // what it always was.
    static std::optional<std::filesystem::path> journalFor(std::int64_t serial, const std::string& owner);
    static std::filesystem::path journalBeside(const std::filesystem::path& queueFile);
    // A file the queue keeps beside its work (a batch's journal, the ids
    // learned for events read back): only a regular file is read, never
    // through a link, and one larger than any queue file is refused unread.
    static std::expected<std::string, std::string> readBeside(const std::filesystem::path& file);
    // Deletes the file of a serial (its journal first); false (logged) when that failed.
    static bool removeFile(std::int64_t serial, const std::string& owner);
    // Writes the text atomically when the home volume has room; false (logged) otherwise.
    static bool writeText(const std::filesystem::path& file, std::string_view text);
    // Adds whole lines to the end of a file (made when missing) and flushes
    // them to disk, when the home volume has room; false (logged) otherwise.
    static bool appendText(const std::filesystem::path& file, std::string_view lines);
    // Bytes written to queue files by this process, and the writes (whole
    // files and journal lines).
    static std::uint64_t bytesWritten();
    static std::uint64_t writesDone();

protected:
    BaseWorkItem(std::int64_t serial, std::string owner);
    // Waits for the queue's uploads, then asks the queue whether to stop here
    // (true: the item has been taken back).
    bool check();
    // Called under the lock each time the whole file has been written.
    virtual void wroteFile() {}
    mutable std::recursive_mutex lock_;

private:
    void publish();

    const std::int64_t serial_;
    const std::string owner_;
    State state_ = State::incomplete;
    std::optional<QDateTime> dueAt_;
    int tries_ = 0;
    bool canRetry_ = true;
    bool unavailable_ = false; // the last failure was the backend's absence only
    int unavailableInARow_ = 0;
};

// How each kind's data goes to and from its file.
template <class T> struct WorkItemData;

template <> struct WorkItemData<std::shared_ptr<Collection>> {
    static constexpr std::string_view kind = "moment";
    static constexpr std::string_view typeName = "Collection";
    static velmora::JSON encode(const std::shared_ptr<Collection>& value);
    static std::expected<std::shared_ptr<Collection>, std::string> decode(const velmora::JSON& json);
    static std::string describe(const std::shared_ptr<Collection>& value);
};

template <> struct WorkItemData<std::vector<std::shared_ptr<Event>>> {
    static constexpr std::string_view kind = "event";
    static constexpr std::string_view typeName = "Array<Event>";
    static velmora::JSON encode(const std::vector<std::shared_ptr<Event>>& value);
    static std::expected<std::vector<std::shared_ptr<Event>>, std::string> decode(const velmora::JSON& json);
    static std::string describe(const std::vector<std::shared_ptr<Event>>& value);
};

template <> struct WorkItemData<std::shared_ptr<AudioRecording>> {
    static constexpr std::string_view kind = "audio";
    static constexpr std::string_view typeName = "AudioRecording";
    static velmora::JSON encode(const std::shared_ptr<AudioRecording>& value);
    static std::expected<std::shared_ptr<AudioRecording>, std::string> decode(const velmora::JSON& json);
    static std::string describe(const std::shared_ptr<AudioRecording>& value);
};

// A work item with its data.
template <class T> class WorkItem : public BaseWorkItem {
public:
    using Data = WorkItemData<T>;

    // Guarded by the item's lock.
    T item;

    // The JSON text of the data; none (logged "toStringFailed") when there is none.
    std::optional<std::string> toString() const;
    static std::optional<std::string> toString(const T& data);
    // The text parsed again; none (logged "toJSONFailed") when it holds no element.
    std::optional<velmora::JSON> toJSON() const;
    static std::optional<velmora::JSON> toJSON(const T& data);
    std::optional<velmora::JSON::Dictionary> toDictionary() const;
    static std::optional<velmora::JSON::Dictionary> toDictionary(const T& data);

    bool marshal() override;

    // The data of a serial's file read as this kind; none (logged) when it
    // cannot be read or does not decode.
    static std::optional<T> readData(std::int64_t serial, const std::string& owner);
    // A text read from `file` decoded as this kind; none (logged) otherwise.
    static std::optional<T> decodeText(std::string_view text, const std::filesystem::path& file);
    // The same for the text already parsed (or the parse's failure).
    static std::optional<T> decodeJSON(const std::expected<velmora::JSON, velmora::JSONError>& json,
                                       const std::filesystem::path& file);

protected:
    WorkItem(T data, std::int64_t serial, std::string owner) : BaseWorkItem(serial, std::move(owner)), item(std::move(data)) {}
    // A new item's file: written, unless the item was read from a file
    // that already holds exactly what it encodes to.
    void writeFirst(const std::string* fileText);
    // The file has been written whole at least once by this item (or read from).
    bool everWritten() const { return !written_.isEmpty(); }

private:
    // Digest of what the file holds, so a rewrite with nothing new is skipped.
    QByteArray written_;
};

class MomentWorkItem final : public WorkItem<std::shared_ptr<Collection>> {
public:
    // Writes the item's file at once; a failed write is only logged.
    // `fileText`: the text of its own file it was read from, if so.
    static std::shared_ptr<MomentWorkItem> make(std::shared_ptr<Collection> moment, std::int64_t serial, std::string owner,
                                                 const std::string* fileText = nullptr);
    // Only as a moment; the file is kept when it is something else.
    static std::shared_ptr<MomentWorkItem> unmarshal(std::int64_t serial, const std::string& owner);

    std::string_view className() const override { return "MomentWorkItem"; }
    // Invalid snapshots dropped, then blobs, snapshots, the triggering event, the moment.
    void process() override;
    // Starts the moment over: blob ids, the trigger's ids and the moment's ids forgotten.
    void reset(Completion completion = {}) override;
    // The file, then every snapshot's local files.
    void abandon() override;
    std::vector<std::filesystem::path> localFiles() const override;
    bool holdsAnyOf(const std::unordered_set<const Event*>& events) const override;
    void dropSnapshot(const std::shared_ptr<Snapshot>& snapshot) override;

private:
    using WorkItem::WorkItem;
};

class EventWorkItem final : public WorkItem<std::vector<std::shared_ptr<Event>>> {
public:
    static std::shared_ptr<EventWorkItem> make(std::vector<std::shared_ptr<Event>> events, std::int64_t serial,
                                               std::string owner, const std::string* fileText = nullptr);
    static std::shared_ptr<EventWorkItem> unmarshal(std::int64_t serial, const std::string& owner);

    std::string_view className() const override { return "EventWorkItem"; }
    // Appends under the item's lock; the file is not rewritten.
    void accumulate(const std::shared_ptr<Event>& event);
    void accumulate(const std::vector<std::shared_ptr<Event>>& events);
    // Appends one captured event and keeps it on disk before returning: one
    // line added to the journal, or, once the journal holds `journalLines`
    // lines, the whole file written and the journal gone. False (logged)
    // when neither could be written.
    bool keep(const std::shared_ptr<Event>& event);
    // As many as a batch takes: a waiting batch is written whole only when
    // the runner takes it (or when something else rewrites it).
    static constexpr std::size_t journalLines = 100;
    // The events of a journal that follow the `count` events of its file, in
    // order; lines the file already holds, and a last line cut short, are
    // passed by.
    static std::vector<std::shared_ptr<Event>> journaled(const std::filesystem::path& journal, std::size_t count);
    // The journal's events added to those read from the file; true when
    // there was a journal, so the file is to be written whole again.
    static bool addJournaled(std::vector<std::shared_ptr<Event>>& events, std::int64_t serial, const std::string& owner);
    std::size_t count() const;
    // The events' snapshots (blobs, then the snapshots), then the batch in one request.
    void process() override;
    // Forgets the events' backend ids; their snapshot ids stay.
    void reset(Completion completion = {}) override;
    // The file, then the local files of the events' snapshots.
    void abandon() override;
    std::vector<std::filesystem::path> localFiles() const override;
    bool holdsAnyOf(const std::unordered_set<const Event*>& events) const override;
    void dropSnapshot(const std::shared_ptr<Snapshot>& snapshot) override;

protected:
    void wroteFile() override;

private:
    using WorkItem::WorkItem;
    std::size_t journaled_ = 0; // lines in the journal since the file was last written
};

class AudioRecordingWorkItem final : public WorkItem<std::shared_ptr<AudioRecording>> {
public:
    static std::shared_ptr<AudioRecordingWorkItem> make(std::shared_ptr<AudioRecording> recording, std::int64_t serial,
                                                        std::string owner, Completion onComplete,
                                                        const std::string* fileText = nullptr);
    // Only as a recording; the item read back has a completion that does nothing.
    static std::shared_ptr<AudioRecordingWorkItem> unmarshal(std::int64_t serial, const std::string& owner);

    // Called once the recording is uploaded and its local files deleted.
    const Completion onComplete;

    std::string_view className() const override { return "AudioRecordingWorkItem"; }
    void process() override;
    // After success the audio file is deleted. A recording given up is never
    // deleted: it is moved to the "failed" folder beside the queue and the
    // user is told where.
    void abandon() override;
    std::vector<std::filesystem::path> localFiles() const override;

    // Where given-up recordings are kept.
    static std::optional<std::filesystem::path> failedDirectory();
    // Moves the audio file there and tells the user.
    static void keepAside(const AudioRecording& recording);

private:
    AudioRecordingWorkItem(std::shared_ptr<AudioRecording> recording, std::int64_t serial, std::string owner,
                           Completion onComplete)
        : WorkItem(std::move(recording), serial, std::move(owner)), onComplete(std::move(onComplete)) {}
};

} // namespace zudevoz
