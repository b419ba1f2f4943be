#pragma once
// What a recording session knows of its recording, kept on disk beside the
// audio ("<id>.recording" in the same folder) from the moment its recorder has
// started until the recording is handed to the upload queue or thrown away.
// A recording that a crash cut off is found by it at the next start and
// finished from what is on disk (RecordingRecovery).
//
// Writes are small and rare (the start, a pause in the user's typing, every
// half minute of the clock past the minimum length); each replaces the file
// whole, on a queue of the journals', never the caller's thread.
//
//   auto journal = std::make_shared<RecordingJournal>(folder, id);
//   journal->write(content);   // later, on the journals' queue
//   journal->close();          // the file and the recorder's working files go
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace velmora::app {

class RecordingJournal {
public:
    enum class Recorder { microphone, application };
    static std::string_view rawValue(Recorder recorder);

    struct Content {
        std::string id;
        MeetingPlatform platform{MeetingPlatform::zoom};
        std::string startType;  // "manual" or "automatic"
        Recorder recorder = Recorder::microphone;
        std::string startTime;  // ISO 8601 with its offset, as the upload carries it
        double duration = 0;    // seconds the session's clock had counted when written
        std::optional<std::string> owner; // the account signed in when it started
        std::string name;
        std::string notes;      // what the notes file would hold
        std::optional<std::string> calendarEventId;
        bool operator==(const Content&) const = default;
    };

    static JSON toJSON(const Content& content);
    // Fails on a missing or mistyped key or an unknown platform; the text says which.
    static std::expected<Content, std::string> fromJSON(const JSON& json);
    static std::expected<Content, std::string> decode(std::string_view text);
    // Only a regular file (not a link, a pipe or a folder) of at most
    // `maxFileBytes` is read: a journal is written whole at a size the notes
    // set, far below that.
    static std::expected<Content, std::string> read(const std::filesystem::path& file);
    static constexpr std::size_t maxFileBytes = std::size_t(4) << 20;
    static std::filesystem::path fileFor(const std::filesystem::path& folder, const std::string& id);
    // Removes every file the recorder worked in for the recording `id`: those
    // named "<id>-..." and the hidden temporaries of the recording's files.
    // The audio ("<id>.aac"), the notes ("<id>.txt") and the journal stay.
    static void removeWorkingFiles(const std::filesystem::path& folder, const std::string& id);

    RecordingJournal(std::filesystem::path folder, std::string id);

    // Replaces the file with `content`, later; dropped once closed.
    void write(Content content);
    // Later, after the writes before it: the journal file and the recorder's
    // working files are removed, and nothing is written again.
    void close();
    bool closed() const;

    // Waits until every journal's writes and closes made so far have run (tests).
    static void waitUntilWritten();

private:
    const std::filesystem::path folder_;
    const std::string id_;
    mutable std::mutex lock_;
    bool closed_ = false; // under lock_, set on the caller's thread so later writes are dropped at once
};

} // namespace velmora::app
