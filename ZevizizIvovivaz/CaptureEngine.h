#pragma once
// Records the audio one application plays (or every application on the first
// display but our own) into an AIFF file, through the platform's screen capture.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelmoraKit/core/DispatchQueue.h"
#include "ZevizizIvovivaz/Basics.h"

namespace velmora::audio {

class CaptureEngineStreamOutput;

class CaptureEngine {
public:
    // `contentTimeout`: how long start waits for the shareable content.
    explicit CaptureEngine(std::shared_ptr<LoggerProtocol> logger,
                           std::chrono::milliseconds contentTimeout = std::chrono::seconds(30));
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Blocks until the stream runs. Returns without an error, recording
    // nothing, when the file cannot be created or there is no display.
    // `onWriteFailed` is called once, on the audio queue, when the file takes
    // no more (a full disk): from then on nothing more is written to it.
    std::expected<void, Error> start(const std::filesystem::path& destination, const std::optional<std::string>& bundleID,
                                     std::function<void(double)> peakCallback,
                                     std::function<void(const Error&)> onWriteFailed = {});
    // Blocks until the stream has stopped; the file is complete afterwards.
    std::expected<void, Error> stop();

private:
    std::shared_ptr<LoggerProtocol> logger_;
    std::chrono::milliseconds contentTimeout_;
    std::unique_ptr<platform::CaptureStream> stream_;
    DispatchQueue videoSampleBufferQueue_;
    DispatchQueue audioSampleBufferQueue_;
    std::shared_ptr<CaptureEngineStreamOutput> streamOutput_;
};

} // namespace velmora::audio
