#include "ZevizizIvovivaz/CaptureEngine.h"

#include <algorithm>
#include <condition_variable>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <mutex>

#include "Platform/Bundle.h"
#include "ZevizizIvovivaz/AudioFile.h"

namespace velmora::audio {

using platform::FrameworkError;
using platform::SampleBuffer;
using platform::StreamOutputType;

// Writes the stream's audio buffers into the AIFF file, on the audio queue.
class CaptureEngineStreamOutput final : public platform::StreamOutput {
public:
    static std::shared_ptr<CaptureEngineStreamOutput> make(std::shared_ptr<LoggerProtocol> logger,
                                                          const std::filesystem::path& destination,
                                                          std::function<void(double)> peakCallback,
                                                          std::function<void(const Error&)> onWriteFailed) {
        auto file = AudioFileWriter::create(destination, aiffSettings, false);
        if (!file) {
            logger->error("failed to create avaudiofile at " + urlDescription(destination) + ": " + file.error().printed());
            return nullptr;
        }
        auto output = std::shared_ptr<CaptureEngineStreamOutput>(new CaptureEngineStreamOutput());
        output->destination_ = destination;
        output->logger_ = std::move(logger);
        output->peakCallback_ = std::move(peakCallback);
        output->onWriteFailed_ = std::move(onWriteFailed);
        output->file_ = std::move(*file);
        return output;
    }

    void didOutputSampleBuffer(const SampleBuffer& buffer, StreamOutputType type) override {
        if (!buffer.isValid || type == StreamOutputType::screen) return;
        if (!buffer.formatDescription) {
            logger_->error("failed to get format description for sample buffer");
            return;
        }
        if (!buffer.formatDescription->streamDescription) {
            logger_->error("failed to get audio stream basic description for format description");
            return;
        }
        const auto& asbd = *buffer.formatDescription->streamDescription;
        if (asbd.mSampleRate <= 0 || asbd.mChannelsPerFrame == 0) {
            logger_->error("failed to create av audio format for sample rate " + doubleDescription(asbd.mSampleRate) +
                           " and channels per frame " + std::to_string(asbd.mChannelsPerFrame));
            return;
        }
        if (buffer.bufferListError) {
            logger_->error("failed to write to sample buffer: " + buffer.bufferListError->printed());
            return;
        }
        if (buffer.channels.size() != asbd.mChannelsPerFrame ||
            std::any_of(buffer.channels.begin(), buffer.channels.end(),
                        [&](const auto& c) { return c.size() < buffer.frameCount; })) {
            logger_->error(fmt::format("failed to get avaudiopcmbuffer for format <AVAudioFormat: {} ch, {} Hz, Float32, deinterleaved>",
                                       asbd.mChannelsPerFrame, doubleDescription(asbd.mSampleRate)));
            return;
        }
        write(buffer, asbd);
        if (!buffer.channels.empty() && buffer.frameCount > 0) {
            const auto& first = buffer.channels[0];
            const float peak = *std::max_element(first.begin(), first.begin() + buffer.frameCount);
            if (peakCallback_) peakCallback_(double(peak));
        }
    }

    // Completes the file; later buffers are dropped.
    void close() {
        std::lock_guard guard(lock_);
        if (!file_) return;
        if (auto r = file_->finish(); !r) {
            logger_->error("failed to write to avaudiofile " + urlDescription(destination_) + ": " + r.error().printed());
        }
        file_.reset();
    }

private:
    CaptureEngineStreamOutput() = default;

    void write(const SampleBuffer& buffer, const platform::AudioStreamBasicDescription& asbd) {
        std::lock_guard guard(lock_);
        // After a failed write nothing more goes to the file: a later one that
        // found room again would leave a gap in the sound the file cannot show.
        if (!file_ || writeFailed_) return;
        const auto& format = file_->processingFormat();
        // A buffer in another format than the file's processing format cannot be written.
        if (asbd.mSampleRate != format.sampleRate || int(asbd.mChannelsPerFrame) != format.channels) {
            logger_->error("failed to write to avaudiofile " + urlDescription(destination_));
            return;
        }
        pointers_.clear();
        for (const auto& c : buffer.channels) pointers_.push_back(c.data());
        if (auto r = file_->write(pointers_.data(), buffer.frameCount); !r) {
            writeFailed_ = true;
            logger_->error("failed to write to avaudiofile " + urlDescription(destination_) + ": " + r.error().printed() +
                           "; nothing more is written to it");
            if (onWriteFailed_) onWriteFailed_(r.error());
            return;
        }
        // About once a second of sound the file is made readable as it stands, for a crash.
        framesSinceCheckpoint_ += buffer.frameCount;
        if (double(framesSinceCheckpoint_) >= format.sampleRate * kCheckpointSeconds) {
            framesSinceCheckpoint_ = 0;
            (void)file_->flush();
        }
    }

    std::filesystem::path destination_;
    std::shared_ptr<LoggerProtocol> logger_;
    std::function<void(double)> peakCallback_;
    std::function<void(const Error&)> onWriteFailed_;
    std::mutex lock_;
    bool writeFailed_ = false;
    std::unique_ptr<AudioFileWriter> file_;
    std::vector<const float*> pointers_;
    std::uint64_t framesSinceCheckpoint_ = 0;
};

namespace {

// A one-shot completion that a caller can wait for, and that may still
// arrive after the caller stopped waiting.
template <class T> class Completion {
public:
    void complete(T value) {
        std::lock_guard guard(lock_);
        if (value_) return;
        value_ = std::move(value);
        done_.notify_all();
    }
    std::optional<T> wait(std::optional<std::chrono::milliseconds> timeout) {
        std::unique_lock guard(lock_);
        if (timeout) done_.wait_for(guard, *timeout, [this] { return value_.has_value(); });
        else done_.wait(guard, [this] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    std::optional<T> value_;
};

using ContentResult = std::pair<std::optional<platform::ShareableContent>, std::optional<FrameworkError>>;

platform::BlockExecutor executor(const DispatchQueue& queue) {
    return [handle = queue.handle()](std::function<void()> block) { handle.async(std::move(block)); };
}

} // namespace

CaptureEngine::CaptureEngine(std::shared_ptr<LoggerProtocol> logger, std::chrono::milliseconds contentTimeout)
    : logger_(std::move(logger)),
      contentTimeout_(contentTimeout),
      videoSampleBufferQueue_(DispatchQueue::FullLabel{platform::Bundle::identifier()}),
      audioSampleBufferQueue_(DispatchQueue::FullLabel{platform::Bundle::identifier()}) {
    logger_->info("capture engine initialized");
}

CaptureEngine::~CaptureEngine() {
    // A stream still running is stopped so that nothing writes after the engine is gone.
    if (streamOutput_) {
        if (stream_) {
            auto done = std::make_shared<Completion<bool>>();
            stream_->stopCapture([done](std::optional<FrameworkError>) { done->complete(true); });
            done->wait(std::nullopt);
        }
        audioSampleBufferQueue_.sync([] {});
        streamOutput_->close();
    }
}

std::expected<void, Error> CaptureEngine::start(const std::filesystem::path& destination,
                                                const std::optional<std::string>& bundleID,
                                                std::function<void(double)> peakCallback,
                                                std::function<void(const Error&)> onWriteFailed) {
    logger_->info("starting capture engine");
    auto output = CaptureEngineStreamOutput::make(logger_, destination, std::move(peakCallback), std::move(onWriteFailed));
    if (!output) {
        logger_->error("failed to create stream output");
        return {};
    }
    streamOutput_ = output;

    auto fail = [this](Error error) -> std::expected<void, Error> {
        logger_->error("failed to start capture engine: " + error.printed());
        return std::unexpected(std::move(error));
    };

    auto capture = platform::ScreenCapture::shared();
    auto content = std::make_shared<Completion<ContentResult>>();
    capture->shareableContent(false, true, [content](std::optional<platform::ShareableContent> c, std::optional<FrameworkError> e) {
        content->complete({std::move(c), std::move(e)});
    });
    auto received = content->wait(contentTimeout_);
    if (!received) return fail(Error::runtimeError("failed to get shareable content in time"));
    if (received->second) return fail(Error::framework(*received->second));
    if (!received->first) return fail(Error::runtimeError("failed to get shareable content and did not throw error"));
    const auto& available = *received->first;

    std::vector<std::uint32_t> ids;
    for (const auto& d : available.displays) ids.push_back(d.displayID);
    logger_->info("got available content with displays: " + std::to_string(available.displays.size()));
    logger_->info(fmt::format("displays: [{}]", fmt::join(ids, ", ")));
    if (available.displays.empty()) {
        logger_->error("failed to get first display in available content");
        return {};
    }

    platform::ContentFilter filter{available.displays.front().displayID, std::nullopt};
    if (bundleID) {
        auto app = std::find_if(available.applications.begin(), available.applications.end(),
                                [&](const auto& a) { return a.bundleIdentifier == *bundleID; });
        if (app != available.applications.end()) {
            logger_->info("found application for given bundle ID " + optionalDescription(bundleID));
            filter.includedApplication = *app;
        }
    }

    platform::StreamConfiguration configuration;
    configuration.capturesAudio = true;
    configuration.excludesCurrentProcessAudio = true;

    stream_ = capture->makeStream(filter, configuration);
    if (auto e = stream_->addStreamOutput(output, StreamOutputType::screen, executor(videoSampleBufferQueue_))) {
        return fail(Error::framework(*e));
    }
    if (auto e = stream_->addStreamOutput(output, StreamOutputType::audio, executor(audioSampleBufferQueue_))) {
        return fail(Error::framework(*e));
    }

    auto started = std::make_shared<Completion<std::optional<FrameworkError>>>();
    stream_->startCapture([started](std::optional<FrameworkError> e) { started->complete(std::move(e)); });
    if (auto e = *started->wait(std::nullopt)) return fail(Error::framework(*e));
    logger_->info("started stream capture for capture engine");
    return {};
}

std::expected<void, Error> CaptureEngine::stop() {
    logger_->info("stopping stream capture for capture engine");
    std::optional<FrameworkError> error;
    if (stream_) {
        auto stopped = std::make_shared<Completion<std::optional<FrameworkError>>>();
        stream_->stopCapture([stopped](std::optional<FrameworkError> e) { stopped->complete(std::move(e)); });
        error = *stopped->wait(std::nullopt);
    }
    if (streamOutput_) {
        // Buffers already queued are written before the file is completed.
        audioSampleBufferQueue_.sync([] {});
        streamOutput_->close();
        streamOutput_.reset();
    }
    if (!error) {
        logger_->info("stopped stream capture for capture engine");
        return {};
    }
    if (error->code == platform::kScreenCaptureErrorAttemptToStopStreamState) {
        logger_->debug("capture engine was already stopped");
        return {};
    }
    logger_->error("failed to stop stream capture for capture engine: " + error->printed());
    return std::unexpected(Error::framework(*error));
}

} // namespace velmora::audio
