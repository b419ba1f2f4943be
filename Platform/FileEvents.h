#pragma once
// Streams of the changes below a folder of the file system. Each stream
// collects changes for its latency, so that a burst arrives as one batch, and
// delivers its batches on the facility's own thread, which runs a loop for
// that purpose alone.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::platform {

// Flags of one change, by their raw values.
enum : std::uint32_t {
    kFileEventMustScanSubDirs = 0x1,
    kFileEventItemCreated = 0x100,
    kFileEventItemRemoved = 0x200,
    kFileEventItemInodeMetaMod = 0x400,
    kFileEventItemRenamed = 0x800,
    kFileEventItemModified = 0x1000,
    kFileEventItemIsFile = 0x10000,
    kFileEventItemIsDir = 0x20000,
    kFileEventItemCloned = 0x400000,
};

// Flags a stream is created with, by their raw values.
enum : std::uint32_t {
    kFileEventStreamUseCFTypes = 0x1,
    kFileEventStreamIgnoreSelf = 0x8,
    kFileEventStreamFileEvents = 0x10,
};

struct FileEvent {
    std::string path;
    std::uint32_t flags = 0;
    std::uint64_t id = 0;
};

class FileEventStream {
public:
    virtual ~FileEventStream() = default;
    // No batch is delivered once this returns (unless called from a delivery).
    virtual void stop() = 0;
};

class FileEvents {
public:
    using Callback = std::function<void(const std::vector<FileEvent>& batch)>;
    // Whether a folder below the stream's folder is watched at all.
    using Descend = std::function<bool(const std::filesystem::path& folder)>;

    virtual ~FileEvents() = default;

    // A started stream of the changes from now on, or null when the folder
    // cannot be watched. `descend` empty: every folder below is watched.
    virtual std::shared_ptr<FileEventStream> createStream(const std::filesystem::path& folder, double latencySeconds,
                                                          std::uint32_t createFlags, Descend descend, Callback callback) = 0;

    // The facility in use: the system's file notifications unless another is installed.
    static std::shared_ptr<FileEvents> shared();
    static void install(std::shared_ptr<FileEvents> events);
};

} // namespace velmora::platform
