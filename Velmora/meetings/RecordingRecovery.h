#pragma once
// At start, the meeting recordings that the end of an earlier run cut off (a
// crash, a kill): every journal a session left in the blobs folder is
// finished from what is on disk. The microphone's file is cut after its last
// whole frame; the application-audio recorder's segments go through the
// finishing pipeline once more. The recording is then handed to the upload
// queue with what the session knew (platform, start, name, notes, calendar
// event, account) and the user is told. One that cannot be finished is kept
// aside for the user, never deleted; one too short to keep is dropped, as it
// would have been had the meeting ended normally.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

class RecordingRecovery {
public:
    enum class Outcome {
        enqueued,        // handed to the upload queue
        alreadyEnqueued, // its work item was written before the end: only the journal went
        tooShort,        // dropped: no longer than the minimum length
        nothingRecorded, // no sound had reached the disk
        keptAside,       // could not be finished; its files are in the "failed" folder
    };
    struct Result {
        std::string id;
        Outcome outcome;
        std::optional<std::filesystem::path> keptAt;
    };

    // Runs recover() once per process, on the caller's thread (never the main one).
    static void start();
    // Every unfinished recording in `folder` (default: the blobs folder) but
    // those of this process's own sessions, in the order of their ids.
    static std::vector<Result> recover(std::optional<std::filesystem::path> folder = std::nullopt);

    // The titles of what the user is told.
    static constexpr std::string_view recoveredTitle = "A meeting recording was recovered";
    static constexpr std::string_view lostTitle = "A meeting recording could not be recovered";
};

} // namespace velmora::app
