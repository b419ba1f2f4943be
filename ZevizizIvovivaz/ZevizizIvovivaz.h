#pragma once
// Records one meeting: the meeting application's audio and the microphone,
// each into its own AIFF segment file beside the destination, and on stop
// turns the segments into one echo-cancelled AAC file at the destination.
//
// A recording is cut into segments: whenever the default input device or its
// sample rate changes, the open pair of files is closed and the next opened.
//
// Threads: start, stop, mute and the restarts that the device listeners ask
// for run one at a time on the module's serial queue ("<bid>.ZevizizIvovivaz");
// start and stop wait for their work there, including the whole finishing
// pipeline. Listeners reach the recorder through a token, so a device change
// after the recorder is gone finds nothing to touch.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelmoraKit/core/Subject.h"
#include "ZevizizIvovivaz/Basics.h"
#include "ZevizizIvovivaz/FinishingPipeline.h"

namespace velmora::audio {

class CaptureEngine;

class ZevizizIvovivaz : public std::enable_shared_from_this<ZevizizIvovivaz> {
public:
    // None when the destination is not an "aac" file, already exists, or the
    // microphone is not authorised; each case is logged.
    static std::shared_ptr<ZevizizIvovivaz> create(const std::filesystem::path& destination,
                                                   const std::optional<std::string>& bundleID,
                                                   std::shared_ptr<LoggerProtocol> logger);
    ~ZevizizIvovivaz();
    ZevizizIvovivaz(const ZevizizIvovivaz&) = delete;
    ZevizizIvovivaz& operator=(const ZevizizIvovivaz&) = delete;

    // Opens the first segment and the device listeners.
    std::expected<void, Error> start();
    // Closes capture and the listeners (only once the start is published on
    // the main queue; before that it logs and does nothing); then either makes the destination
    // through the finishing pipeline (whose failure is returned, the segment
    // files kept) or deletes every temporary file.
    std::expected<void, Error> stop(bool discard);

    // Called once, on a thread of the recorder's, when a segment file takes no
    // more sound (a full disk): from then on nothing more is written to it, and
    // stop() finishes the recording from what was written until then. Set before start().
    void setOnWriteFailed(std::function<void(const Error&)> onWriteFailed);

    bool muteMicrophone() const;
    void setMuteMicrophone(bool muted);
    // Published on the main queue. A start is refused while the recorder's own
    // state is recording; a stop also needs this value to have turned true.
    CurrentValueSubject<bool> isRecording{false};

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& directory() const { return directory_; }
    const std::string& basename() const { return basename_; }
    const std::filesystem::path& finalMerged() const { return finalMerged_; }

    using Files = RecordingFiles;
    // The temporary files made so far, in segment order.
    Files temporaryFiles() const;

private:
    ZevizizIvovivaz() = default;

    std::expected<void, Error> startCapture();
    std::expected<void, Error> stopCapture();
    std::expected<void, Error> deleteTemporaryFiles();
    std::expected<void, Error> addDefaultInputListener();
    std::expected<void, Error> removeDefaultInputListener();
    std::expected<void, Error> addSampleRateListener();
    std::expected<void, Error> removeSampleRateListener();
    void restartCapture();
    static platform::OSStatus deviceChanged(platform::AudioObjectID, std::uint32_t, const platform::AudioObjectPropertyAddress*,
                                            void* clientData);

    std::shared_ptr<LoggerProtocol> logger_;
    std::filesystem::path destination_;
    std::filesystem::path directory_;
    std::string basename_;
    std::optional<std::string> bundleID_;
    std::filesystem::path finalMerged_;

    // Owned by the module's queue.
    bool muteMicrophone_ = false;
    bool recording_ = false;
    std::unique_ptr<CaptureEngine> captureEngine_;
    void* audioWriter_ = nullptr;
    Files files_;
    std::uint64_t token_ = 0;
    bool defaultInputListening_ = false;
    // The device the sample-rate listener was added on, to remove it there.
    std::optional<std::uint32_t> sampleRateDevice_;
    mutable std::mutex filesLock_;
    // Shared with the writers' threads, which may still report as the recorder goes.
    struct WriteFailure;
    std::shared_ptr<WriteFailure> writeFailure_;
};

} // namespace velmora::audio
