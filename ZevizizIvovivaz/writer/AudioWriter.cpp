#include "ZevizizIvovivaz/writer/AudioWriter.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "ZevizizIvovivaz/AudioFile.h"
#include "ZevizizIvovivaz/FFmpeg.h"

#include "Platform/Sndfile.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "ZevizizIvovivaz/writer/SpscRing.h"

namespace velmora::audio::writer {

using namespace platform;

namespace {

// The status of a file that cannot be created, written or completed.
constexpr OSStatus kAudioFileUnspecifiedError = fourCharCode("wht?");
constexpr const char* kStatusLookup = "https://www.osstatus.com/search/results?platform=all&framework=all&search=";
constexpr double kFileRate = 48000;

std::atomic<LogCallback> logCallback{nullptr};

void emit(const std::string& line) {
    if (auto cb = logCallback.load()) {
        cb(line.c_str());
    } else {
        std::fputs(("RecordingSession: " + line).c_str(), stdout);
        std::fflush(stdout);
    }
}

std::string address(const void* p) { return fmt::format("{}", fmt::ptr(p)); }

// The 48 kHz, 24-bit big-endian mono AIFF file, fed float samples at the
// device's rate and converting them on the way.
class AiffSink {
public:
    ~AiffSink() { dispose(); }

    bool create(const std::filesystem::path& path) {
        error_.reset();
        sf_ = soundFiles();
        if (!sf_) return false;
        SF_INFO info{};
        info.samplerate = int(kFileRate);
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24; // AIFF samples are big-endian
        file_ = sf_->sf_open(path.c_str(), SFM_WRITE, &info); // replaces a file already there
        if (!file_) return false;
        sf_->sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    // The rate at which samples arrive.
    bool setClientRate(double rate) {
        if (!file_ || rate <= 0) return false;
        clientRate_ = rate;
        if (rate == kFileRate) return true;
        const FFmpeg* ffmpeg = FFmpeg::get();
        if (!ffmpeg) return false;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (ffmpeg->swr_alloc_set_opts2(&resampler_, &mono, AV_SAMPLE_FMT_FLT, int(kFileRate), &mono, AV_SAMPLE_FMT_FLT, int(rate), 0,
                                        nullptr) < 0 ||
            ffmpeg->swr_init(resampler_) < 0) {
            ffmpeg->swr_free(&resampler_);
            return false;
        }
        return true;
    }

    // False when not every sample went into the file; error() tells why.
    // After a failure nothing more is written.
    bool write(const float* samples, std::size_t count) {
        if (!file_ || error_) return false;
        if (!resampler_) return put(samples, sf_count_t(count));
        const int room = FFmpeg::get()->swr_get_out_samples(resampler_, int(count));
        if (room < 0) return failed(Error::runtimeError("the sample rate converter failed"));
        converted_.resize(std::size_t(room));
        auto* out = reinterpret_cast<std::uint8_t*>(converted_.data());
        const auto* in = reinterpret_cast<const std::uint8_t*>(samples);
        const int got = FFmpeg::get()->swr_convert(resampler_, &out, room, &in, int(count));
        if (got < 0) return failed(Error::runtimeError("the sample rate converter failed"));
        return put(converted_.data(), got);
    }
    const std::optional<Error>& error() const { return error_; }

    // The header's lengths brought up to date, so the file reads back whole
    // up to here if the process dies before dispose().
    void checkpoint() {
        if (file_) sf_->sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }

    // Flushes the converter and completes the file.
    bool dispose() {
        if (!file_) return true;
        bool ok = true;
        if (resampler_) {
            const int room = error_ ? 0 : FFmpeg::get()->swr_get_out_samples(resampler_, 0);
            if (room > 0) {
                converted_.resize(std::size_t(room));
                auto* out = reinterpret_cast<std::uint8_t*>(converted_.data());
                const int got = FFmpeg::get()->swr_convert(resampler_, &out, room, nullptr, 0);
                if (got > 0) ok = sf_->sf_writef_float(file_, converted_.data(), got) == got;
            }
            FFmpeg::get()->swr_free(&resampler_);
        }
        ok = sf_->sf_close(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

private:
    bool put(const float* samples, sf_count_t frames) {
        errno = 0;
        if (sf_->sf_writef_float(file_, samples, frames) == frames) return true;
        // The disk's own words for it (a full disk, say), when the disk said no.
        const int cause = errno;
        if (cause != 0 && sf_->sf_error(file_) == SF_ERR_SYSTEM) return failed(posixError(cause));
        return failed(libraryError("libsndfile", sf_->sf_error(file_), sf_->sf_strerror(file_)));
    }
    bool failed(Error error) {
        error_ = std::move(error);
        return false;
    }

    const Sndfile* sf_ = nullptr;
    SNDFILE* file_ = nullptr;
    SwrContext* resampler_ = nullptr;
    double clientRate_ = kFileRate;
    std::vector<float> converted_;
    std::optional<Error> error_;
};

// What the real-time thread reports; logged by the writer's thread.
struct Event {
    enum class Kind : std::uint8_t { renderFailed, overflow, tooManyFrames } kind;
    OSStatus status = 0;
    std::uint32_t flags = 0;
    std::uint32_t frames = 0;
};

const std::array<std::pair<std::uint32_t, const char*>, 8> kActionFlags = {{
    {kAudioUnitRenderAction_PreRender, "kAudioUnitRenderAction_PreRender"},
    {kAudioUnitRenderAction_PostRender, "kAudioUnitRenderAction_PostRender"},
    {kAudioUnitRenderAction_OutputIsSilence, "kAudioUnitRenderAction_OutputIsSilence"},
    {kAudioOfflineUnitRenderAction_Preflight, "kAudioOfflineUnitRenderAction_Preflight"},
    {kAudioOfflineUnitRenderAction_Render, "kAudioOfflineUnitRenderAction_Render"},
    {kAudioOfflineUnitRenderAction_Complete, "kAudioOfflineUnitRenderAction_Complete"},
    {kAudioUnitRenderAction_PostRenderError, "kAudioUnitRenderAction_PostRenderError"},
    {kAudioUnitRenderAction_DoNotCheckRenderArgs, "kAudioUnitRenderAction_DoNotCheckRenderArgs"},
}};

class AudioWriter {
public:
    AudioWriter(std::filesystem::path url, std::string name, std::string uid)
        : fileURL_(std::move(url)), inputAudioDeviceUID_(std::move(uid)), name_(std::move(name)) {}

    ~AudioWriter() { release(); }

    void log(const std::string& function, const std::string& message, OSStatus status = noErr) const {
        std::string line = "AudioWriter: " + address(this) + " | " + name_ + " | " + function + " | " + message;
        if (status != noErr) line += " error: " + statusText(status);
        emit(line + "\n");
    }

    OSStatus start() {
        if (running_.load()) {
            log("start", "AudioWriter already running. Bailing.");
            return noErr;
        }
        const OSStatus status = startSteps();
        if (status != noErr) {
            emit("AudioWriter: " + address(this) + " | " + name_ + " | start error: " + statusText(status) + "\n");
            release(); // nothing of a failed start stays open; its file stays, complete and empty
        }
        return status;
    }

    OSStatus stop() {
        if (!running_.load()) {
            log("stop", "AudioWriter not running. Bailing AudioWriter::stop.");
            return noErr;
        }
        if (OSStatus s = unit_->stop(); s != noErr) {
            log("stop", "AudioOutputUnitStop", s);
            return s;
        }
        // No callback runs any more: the rest of the ring goes to the file.
        stopDraining();
        const bool disposed = sink_.dispose();
        renderBuffer_.buffers.clear();
        renderStorage_.clear();
        monoBuffer_.clear();
        if (!disposed) {
            log("stop", "ExtAudioFileDispose", kAudioFileUnspecifiedError);
            return kAudioFileUnspecifiedError;
        }
        if (OSStatus s = unit_->uninitialize(); s != noErr) {
            log("stop", "AudioUnitUninitialize", s);
            return s;
        }
        unit_.reset();
        running_.store(false);
        return noErr;
    }

    void setVolume(float v) { volume_.store(v > 1 ? 1.0f : v < 0 ? 0.0f : v, std::memory_order_relaxed); }
    void setOnWriteFailed(std::function<void(const Error&)> onWriteFailed) { onWriteFailed_ = std::move(onWriteFailed); }

    // On the real-time thread: no lock, no wait, no allocation.
    OSStatus newAudioData(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t bus, std::uint32_t frames) {
        if (!running_.load(std::memory_order_acquire)) {
            // Only a call from outside the unit gets here: the unit is stopped before `running_` clears.
            log("newAudioData", "AudioWriter not running. Bailing newAudioData.");
            return noErr;
        }
        if (frames > monoBuffer_.size()) {
            report({Event::Kind::tooManyFrames, noErr, 0, frames});
            return kAudio_ParamError;
        }
        std::uint32_t flags = actionFlags ? *actionFlags : 0;
        for (auto& b : renderBuffer_.buffers) b.dataByteSize = frames * sizeof(float);
        const OSStatus s = unit_->render(&flags, timeStamp ? *timeStamp : AudioTimeStamp{}, bus, frames, renderBuffer_);
        if (s != noErr) {
            report({Event::Kind::renderFailed, s, flags});
            return s;
        }
        const float volume = volume_.load(std::memory_order_relaxed);
        const float* first = renderBuffer_.buffers[0].data;
        for (std::uint32_t i = 0; i < frames; ++i) monoBuffer_[i] = first[i] * volume;
        if (const auto written = ring_.write(monoBuffer_.data(), frames); written < frames) {
            report({Event::Kind::overflow, noErr, 0, std::uint32_t(frames - written)});
        }
        return noErr;
    }

private:
    OSStatus startSteps() {
        // createAudioFile
        if (!sink_.create(fileURL_)) {
            log("createAudioFile", "ExtAudioFileCreateWithURL", kAudioFileUnspecifiedError);
            return kAudioFileUnspecifiedError;
        }
        auto hal = AudioHardware::shared();
        // getAudioDeviceID
        auto id = hal->propertyData(kAudioObjectSystemObject, {kAudioHardwarePropertyTranslateUIDToDevice, 0, 0}, inputAudioDeviceUID_);
        if (!id || !std::holds_alternative<std::uint32_t>(*id)) {
            log("getAudioDeviceID", "AudioObjectGetPropertyData", id ? kAudioHardwareBadPropertySizeError : id.error());
            return id ? kAudioHardwareBadPropertySizeError : id.error();
        }
        inputAudioDeviceID_ = std::get<std::uint32_t>(*id);
        // getAudioStreamDescription
        auto streams = hal->propertyData(inputAudioDeviceID_, {kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput, 0});
        if (!streams) {
            log("getAudioStreamDescription", "AudioObjectGetPropertyData", streams.error());
            return streams.error();
        }
        const auto* ids = std::get_if<std::vector<AudioObjectID>>(&*streams);
        const AudioObjectID stream = ids && !ids->empty() ? ids->front() : kAudioObjectUnknown;
        auto format = hal->propertyData(stream, {kAudioStreamPropertyVirtualFormat, kAudioObjectPropertyScopeGlobal, 0});
        if (!format || !std::holds_alternative<AudioStreamBasicDescription>(*format)) {
            const OSStatus s = format ? kAudioHardwareBadPropertySizeError : format.error();
            log("getAudioStreamDescription", "AudioObjectGetPropertyData", s);
            return s;
        }
        inputStreamFormat_ = std::get<AudioStreamBasicDescription>(*format);
        printAudioStreamDescription();
        if (OSStatus s = createAudioUnit(); s != noErr) return s;
        if (OSStatus s = setAudioUnitSampleRate(); s != noErr) return s;
        // getBufferFrameSize
        auto frames = unit_->property(kAudioDevicePropertyBufferFrameSize, kAudioUnitScope_Global, 0);
        if (!frames || !std::holds_alternative<std::uint32_t>(*frames)) {
            const OSStatus s = frames ? kAudioUnitErr_InvalidPropertyValue : frames.error();
            log("getBufferFrameSize", "AudioUnitGetProperty", s);
            return s;
        }
        allocateBuffers(std::get<std::uint32_t>(*frames));
        if (OSStatus s = unit_->initialize(); s != noErr) {
            log("start", "AudioUnitInitialize", s);
            return s;
        }
        // setAudioFileSampleRate
        if (!sink_.setClientRate(inputStreamFormat_.mSampleRate)) {
            log("setAudioFileSampleRate", "ExtAudioFileSetProperty", kAudioFileUnspecifiedError);
            return kAudioFileUnspecifiedError;
        }
        startDraining();
        running_.store(true, std::memory_order_release);
        if (OSStatus s = unit_->start(); s != noErr) {
            running_.store(false);
            log("start", "AudioOutputUnitStart", s);
            return s;
        }
        return noErr;
    }

    void printAudioStreamDescription() const {
        const auto& f = inputStreamFormat_;
        std::ostringstream rate;
        rate << f.mSampleRate;
        const std::pair<const char*, std::string> lines[] = {
            {"inputAudioDeviceUID=", inputAudioDeviceUID_},
            {"inputAudioDeviceID=", std::to_string(inputAudioDeviceID_)},
            {"mBitsPerChannel=", std::to_string(f.mBitsPerChannel)},
            {"mChannelsPerFrame=", std::to_string(f.mChannelsPerFrame)},
            {"mBytesPerFrame=", std::to_string(f.mBytesPerFrame)},
            {"mFramesPerPacket=", std::to_string(f.mFramesPerPacket)},
            {"mBytesPerPacket=", std::to_string(f.mBytesPerPacket)},
            {"mSampleRate=", rate.str()},
            {"mFormatID=", std::to_string(f.mFormatID)},
            {"mFormatFlags=", std::to_string(f.mFormatFlags)},
        };
        for (const auto& [label, value] : lines) log("printAudioStreamDescription", label + value);
    }

    OSStatus createAudioUnit() {
        auto units = AudioUnits::shared();
        const AudioComponentDescription description{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0};
        if (!units->findComponent(description)) {
            log("createAudioUnit", "AudioComponentFindNext", kAudioUnitErr_FailedInitialization);
            return kAudioUnitErr_FailedInitialization;
        }
        auto instance = units->newInstance(description);
        if (!instance) {
            log("createAudioUnit", "AudioComponentInstanceNew", instance.error());
            return instance.error();
        }
        unit_ = std::move(*instance);
        const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, AudioUnitPropertyValue> settings[] = {
            {kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, std::uint32_t(1)},
            {kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, std::uint32_t(0)},
            {kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, std::uint32_t(inputAudioDeviceID_)},
            {kAudioOutputUnitProperty_StartTimestampsAtZero, kAudioUnitScope_Global, 0, std::uint32_t(0)},
            {kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global, 0, AURenderCallbackStruct{&inputProc, this}},
        };
        for (const auto& [property, scope, element, value] : settings) {
            if (OSStatus s = unit_->setProperty(property, scope, element, value); s != noErr) {
                log("createAudioUnit", "AudioUnitSetProperty", s);
                return s;
            }
        }
        return noErr;
    }

    OSStatus setAudioUnitSampleRate() {
        auto current = unit_->property(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0);
        if (!current || !std::holds_alternative<AudioStreamBasicDescription>(*current)) {
            const OSStatus s = current ? kAudioUnitErr_InvalidPropertyValue : current.error();
            log("setAudioUnitSampleRate", "AudioUnitGetProperty", s);
            return s;
        }
        auto format = std::get<AudioStreamBasicDescription>(*current);
        format.mSampleRate = inputStreamFormat_.mSampleRate;
        format.mChannelsPerFrame = inputStreamFormat_.mChannelsPerFrame;
        for (auto [scope, element] : {std::pair{kAudioUnitScope_Input, 0u}, std::pair{kAudioUnitScope_Output, 1u}}) {
            if (OSStatus s = unit_->setProperty(kAudioUnitProperty_StreamFormat, scope, element, format); s != noErr) {
                log("setAudioUnitSampleRate", "AudioUnitSetProperty", s);
                return s;
            }
        }
        return noErr;
    }

    void allocateBuffers(std::uint32_t frames) {
        const std::uint32_t channels = std::max<std::uint32_t>(1, inputStreamFormat_.mChannelsPerFrame);
        renderStorage_.assign(channels, std::vector<float>(frames));
        renderBuffer_.buffers.clear();
        for (auto& c : renderStorage_) renderBuffer_.buffers.push_back({1, frames * std::uint32_t(sizeof(float)), c.data()});
        monoBuffer_.assign(frames, 0.0f);
    }

    void report(const Event& e) { events_.write(&e, 1); }

    // The writer's thread: from the ring into the file, and the real-time
    // thread's reports into the log.
    void startDraining() {
        draining_.store(true);
        drainer_ = std::thread([this] {
            std::vector<float> block(8192);
            // About once a second of sound, counted at the device's rate.
            const auto checkpoint = std::size_t(std::max(1.0, inputStreamFormat_.mSampleRate) * kCheckpointSeconds);
            std::size_t sinceCheckpoint = 0;
            bool failed = false;
            for (;;) {
                const bool more = draining_.load();
                std::size_t got;
                while ((got = ring_.read(block.data(), block.size())) > 0) {
                    // Once the file takes no more, the ring is still emptied: its sound goes nowhere.
                    if (failed) continue;
                    if (!sink_.write(block.data(), got)) {
                        failed = true;
                        const auto why = sink_.error().value_or(Error::runtimeError("the file is closed"));
                        log("newAudioData", "ExtAudioFileWriteAsync: " + why.printed() + "; nothing more is written to the file",
                            kAudioFileUnspecifiedError);
                        if (onWriteFailed_) onWriteFailed_(why);
                        continue;
                    }
                    sinceCheckpoint += got;
                    if (sinceCheckpoint >= checkpoint) {
                        sinceCheckpoint = 0;
                        sink_.checkpoint();
                    }
                }
                logEvents();
                if (!more) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    void stopDraining() {
        draining_.store(false);
        if (drainer_.joinable()) drainer_.join();
        logEvents();
    }

    void logEvents() {
        Event e;
        while (events_.read(&e, 1) == 1) {
            switch (e.kind) {
            case Event::Kind::renderFailed:
                for (const auto& [bit, flagName] : kActionFlags) {
                    if (e.flags & bit) emit("AudioWriter: " + address(this) + " | " + name_ + " | printIOActionFlags | newAudioData | " + flagName + "\n");
                }
                break;
            case Event::Kind::overflow: log("newAudioData", fmt::format("dropped {} frames: the file fell behind", e.frames)); break;
            case Event::Kind::tooManyFrames:
                log("newAudioData", fmt::format("dropped {} frames: more than the buffer holds", e.frames), kAudio_ParamError);
                break;
            }
        }
    }

    // Everything start made, in reverse order.
    void release() {
        if (unit_) unit_->stop();
        stopDraining();
        sink_.dispose();
        if (unit_) {
            unit_->uninitialize();
            unit_.reset();
        }
        renderBuffer_.buffers.clear();
        renderStorage_.clear();
        monoBuffer_.clear();
        running_.store(false);
    }

    std::filesystem::path fileURL_;
    AiffSink sink_;
    std::vector<float> monoBuffer_;
    AudioBufferList renderBuffer_;
    std::vector<std::vector<float>> renderStorage_;
    std::unique_ptr<AudioInputUnit> unit_;
    AudioObjectID inputAudioDeviceID_ = kAudioObjectUnknown;
    std::string inputAudioDeviceUID_;
    std::string name_;
    AudioStreamBasicDescription inputStreamFormat_;
    std::atomic<bool> running_{false};
    std::atomic<float> volume_{1.0f};
    SpscRing<float> ring_{kRingFrames};
    SpscRing<Event> events_{256};
    std::atomic<bool> draining_{false};
    std::thread drainer_;
    // Set before start, called on the writer's thread.
    std::function<void(const Error&)> onWriteFailed_;
};

// Live writers. Commands change it on the writer queue; the input callback
// only reads it, without a lock.
class Registry {
public:
    bool add(AudioWriter* w) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            AudioWriter* expected = nullptr;
            if (slots_[i].compare_exchange_strong(expected, w)) {
                auto high = used_.load();
                while (high < i + 1 && !used_.compare_exchange_weak(high, i + 1)) {}
                return true;
            }
        }
        return false;
    }
    bool contains(const void* w) const {
        if (!w) return false; // free slots hold null
        const auto n = used_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
            if (slots_[i].load(std::memory_order_acquire) == w) return true;
        return false;
    }
    void remove(const void* w) {
        for (auto& s : slots_) {
            if (s.load() == w) s.store(nullptr);
        }
    }

private:
    std::array<std::atomic<AudioWriter*>, 1024> slots_{};
    std::atomic<std::size_t> used_{0};
};

Registry& registry() {
    static auto* r = new Registry();
    return *r;
}

DispatchQueue& writerQueue() {
    static auto* q = new DispatchQueue(DispatchQueue::FullLabel{"AudioWriterQueue"});
    return *q;
}

void destroyedLine(const void* handle, const char* function) {
    emit("AudioWriter: " + address(handle) + " | (key is unsafe to get) | " + function + " | AudioWriter has already been destroyed\n");
}

} // namespace

std::string statusText(OSStatus status) {
    static const std::map<OSStatus, const char*> names = {
        {0, "noErr"},
        {560947818, "kAudioHardwareBadObjectError"},
        {1852797029, "kAudioHardwareIllegalOperationError"},
        {-50, "kAudio_ParamError"},
        {-10879, "kAudioUnitErr_InvalidProperty"},
        {-10878, "kAudioUnitErr_InvalidParameter"},
        {-10877, "kAudioUnitErr_InvalidElement"},
        {-10876, "kAudioUnitErr_NoConnection"},
        {-10875, "kAudioUnitErr_FailedInitialization"},
        {-10874, "kAudioUnitErr_TooManyFramesToProcess"},
        {-10871, "kAudioUnitErr_InvalidFile"},
        {-10870, "kAudioUnitErr_UnknownFileType"},
        {-10869, "kAudioUnitErr_FileNotSpecified"},
        {-10868, "kAudioUnitErr_FormatNotSupported"},
        {-10867, "kAudioUnitErr_Uninitialized"},
        {-10866, "kAudioUnitErr_InvalidScope"},
        {-10865, "kAudioUnitErr_PropertyNotWritable"},
        {-10863, "kAudioUnitErr_CannotDoInCurrentContext"},
        {-10851, "kAudioUnitErr_InvalidPropertyValue"},
        {-10850, "kAudioUnitErr_PropertyNotInUse"},
        {-10849, "kAudioUnitErr_Initialized"},
        {-10848, "kAudioUnitErr_InvalidOfflineRender"},
        {-10847, "kAudioUnitErr_Unauthorized"},
        {-66741, "kAudioUnitErr_MissingKey"},
        {-66742, "kAudioUnitErr_InvalidFilePath"},
        {-66743, "kAudioUnitErr_InvalidParameterValue"},
        {-66744, "kAudioUnitErr_ExtensionNotFound"},
        {-66745, "kAudioUnitErr_RenderTimeout"},
        {-66749, "kAudioComponentErr_InstanceInvalidated"},
        {-66753, "kAudioUnitErr_MIDIOutputBufferFull"},
        {-66754, "kAudioComponentErr_InstanceTimedOut"},
    };
    if (auto it = names.find(status); it != names.end()) return it->second;
    return fmt::format("unknown error code: {} lookup here: {}{}", status, kStatusLookup, status);
}

Handle create(const std::filesystem::path& fileURL, const std::string& name, const std::string& deviceUID) {
    auto* writer = new AudioWriter(fileURL, name, deviceUID);
    writerQueue().sync([&] {
        if (!registry().add(writer)) writer->log("create", "too many live writers; this one stays unregistered");
    });
    return writer;
}

OSStatus start(Handle handle) {
    return writerQueue().sync([&] {
        if (!registry().contains(handle)) {
            destroyedLine(handle, "start_block_invoke");
            return noErr;
        }
        return static_cast<AudioWriter*>(handle)->start();
    });
}

OSStatus stop(Handle handle) {
    return writerQueue().sync([&] {
        if (!registry().contains(handle)) {
            destroyedLine(handle, "stop_block_invoke");
            return noErr;
        }
        return static_cast<AudioWriter*>(handle)->stop();
    });
}

void setVolume(Handle handle, float volume) {
    writerQueue().sync([&] {
        if (!registry().contains(handle)) {
            destroyedLine(handle, "setVolume_block_invoke");
            return;
        }
        static_cast<AudioWriter*>(handle)->setVolume(volume);
    });
}

void setOnWriteFailed(Handle handle, std::function<void(const Error&)> onWriteFailed) {
    writerQueue().sync([&] {
        if (!registry().contains(handle)) {
            destroyedLine(handle, "setOnWriteFailed_block_invoke");
            return;
        }
        static_cast<AudioWriter*>(handle)->setOnWriteFailed(std::move(onWriteFailed));
    });
}

void destroy(Handle handle) {
    writerQueue().sync([&] {
        if (!registry().contains(handle)) {
            destroyedLine(handle, "destroy_block_invoke");
            return;
        }
        auto* writer = static_cast<AudioWriter*>(handle);
        writer->log("destroy_block_invoke", "Deleted writer");
        writer->stop();
        // Freeing releases the unit first, so no callback of it runs once the writer is unregistered.
        delete writer;
        registry().remove(handle);
    });
}

void setLogger(LogCallback callback) {
    if (callback) callback(("AudioWriter: " + std::string(" | ") + "setting logger " + " | " + address(reinterpret_cast<const void*>(callback)) + "\n").c_str());
    logCallback.store(callback);
}

OSStatus inputProc(void* handle, std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t busNumber,
                   std::uint32_t frameCount, AudioBufferList*) {
    // A real callback's writer is alive: its unit is stopped before it is freed.
    if (!registry().contains(handle)) {
        destroyedLine(handle, "inputProc_block_invoke");
        return noErr;
    }
    static_cast<AudioWriter*>(handle)->newAudioData(actionFlags, timeStamp, busNumber, frameCount);
    return noErr;
}

} // namespace velmora::audio::writer
