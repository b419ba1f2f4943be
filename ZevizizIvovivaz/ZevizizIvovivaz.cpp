#include "ZevizizIvovivaz/ZevizizIvovivaz.h"

#include <atomic>
#include <map>
#include <system_error>

#include "HalAudio/AudioSystem.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "ZevizizIvovivaz/CaptureEngine.h"
#include "ZevizizIvovivaz/writer/AudioWriter.h"

namespace velmora::audio {

namespace {

DispatchQueue& recorderQueue() {
    static auto* q = new DispatchQueue("ZevizizIvovivaz");
    return *q;
}

// Listener client data is a token, not the recorder: a notification for a
// recorder that is gone finds no entry.
std::mutex tokensLock;
std::map<std::uint64_t, std::weak_ptr<ZevizizIvovivaz>>& tokens() {
    static auto* t = new std::map<std::uint64_t, std::weak_ptr<ZevizizIvovivaz>>();
    return *t;
}
std::uint64_t nextToken = 1;

void forwardWriterLine(const char* line) {
    auto logger = moduleLogger();
    if (!logger) return;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    logger->debug(text);
}

Error halError(const std::string& text, platform::OSStatus status) { return Error::runtimeError(text + std::to_string(status)); }

const platform::AudioObjectPropertyAddress kDefaultInputAddress{platform::kAudioHardwarePropertyDefaultInputDevice, platform::kAudioObjectPropertyScopeGlobal,
                                                      platform::kAudioObjectPropertyElementMain};
const platform::AudioObjectPropertyAddress kSampleRateAddress{platform::kAudioDevicePropertyNominalSampleRate, platform::kAudioObjectPropertyScopeGlobal,
                                                    platform::kAudioObjectPropertyElementMain};

std::filesystem::path segmentFile(const std::filesystem::path& directory, const std::string& basename, const char* kind,
                                  std::size_t n, std::string_view extension) {
    return directory / (basename + kind + std::to_string(n) + "." + std::string(extension));
}

std::optional<platform::AudioObjectID> deviceObject(const AudioDevice& device) {
    auto id = platform::AudioHardware::shared()->propertyData(platform::kAudioObjectSystemObject, {platform::kAudioHardwarePropertyTranslateUIDToDevice, 0, 0},
                                                    device.uniqueID());
    if (!id) return std::nullopt;
    const auto* value = std::get_if<std::uint32_t>(&*id);
    if (!value || *value == platform::kAudioObjectUnknown) return std::nullopt;
    return *value;
}

} // namespace

// The first failed write of any segment file is told, once, whichever file it was.
struct ZevizizIvovivaz::WriteFailure {
    std::shared_ptr<LoggerProtocol> logger;
    std::function<void(const Error&)> callback;
    std::atomic<bool> told{false};

    void operator()(const Error& why) {
        if (told.exchange(true)) return;
        logger->error("a segment file takes no more sound: " + why.printed());
        if (callback) callback(why);
    }
};

// Runs on the hardware's notification thread: hands the restart to the
// module's queue and returns at once.
platform::OSStatus ZevizizIvovivaz::deviceChanged(platform::AudioObjectID, std::uint32_t, const platform::AudioObjectPropertyAddress*, void* clientData) {
    std::shared_ptr<ZevizizIvovivaz> recorder;
    {
        std::lock_guard guard(tokensLock);
        auto it = tokens().find(reinterpret_cast<std::uintptr_t>(clientData));
        if (it != tokens().end()) recorder = it->second.lock();
    }
    if (!recorder) return platform::noErr;
    std::weak_ptr<ZevizizIvovivaz> weak = recorder;
    recorderQueue().async([weak] {
        if (auto r = weak.lock()) r->restartCapture();
    });
    return platform::noErr;
}

std::shared_ptr<ZevizizIvovivaz> ZevizizIvovivaz::create(const std::filesystem::path& destination,
                                                        const std::optional<std::string>& bundleID,
                                                        std::shared_ptr<LoggerProtocol> logger) {
    auto recorder = std::shared_ptr<ZevizizIvovivaz>(new ZevizizIvovivaz());
    recorder->logger_ = logger;
    recorder->destination_ = destination;
    if (setModuleLoggerIfEmpty(logger)) writer::setLogger(&forwardWriterLine);
    const auto description = urlDescription(destination);
    if (destination.extension() != "." + std::string(kRecordingExtension)) {
        logger->error("destination " + description + " path extension does not match final format " + std::string(kRecordingExtension));
        return nullptr;
    }
    recorder->writeFailure_ = std::make_shared<WriteFailure>();
    recorder->writeFailure_->logger = logger;
    recorder->basename_ = destination.stem().string();
    recorder->directory_ = destination.parent_path();
    recorder->finalMerged_ = recorder->directory_ / (recorder->basename_ + "-merged." + std::string(kPipelineExtension));
    recorder->bundleID_ = bundleID;
    logger->info("initializing ZevizizIvovivaz with dst: " + description + " for application: " + optionalDescription(bundleID));
    std::error_code ec;
    if (std::filesystem::exists(destination, ec)) {
        logger->error(description + " already exists. failing to create ZevizizIvovivaz");
        return nullptr;
    }
    const auto status = platform::MicrophoneAuthorization::shared()->status();
    if (status != platform::MicrophoneAuthorizationStatus::authorized) {
        logger->error("user has invalid microphone permission status: " + std::to_string(int(status)));
        return nullptr;
    }
    {
        std::lock_guard guard(tokensLock);
        recorder->token_ = nextToken++;
        tokens()[recorder->token_] = recorder;
    }
    logger->info("initialized ZevizizIvovivaz with dst: " + description + " for application: " + optionalDescription(bundleID));
    return recorder;
}

ZevizizIvovivaz::~ZevizizIvovivaz() {
    if (!logger_ || token_ == 0) return; // creation failed: nothing was registered
    {
        std::lock_guard guard(tokensLock);
        tokens().erase(token_);
    }
    logger_->info("deiniting ventura recorder");
    (void)removeDefaultInputListener();
    (void)removeSampleRateListener();
    // Nothing may go on recording into files that no one owns any more.
    if (audioWriter_ || captureEngine_) (void)stopCapture();
}

std::expected<void, Error> ZevizizIvovivaz::start() {
    return recorderQueue().sync([this]() -> std::expected<void, Error> {
        if (recording_) {
            logger_->error("failed to start - ZevizizIvovivaz is already recording");
            return {};
        }
        logger_->info("starting ZevizizIvovivaz");
        if (auto r = startCapture(); !r) return r;
        for (auto add : {&ZevizizIvovivaz::addDefaultInputListener, &ZevizizIvovivaz::addSampleRateListener}) {
            if (auto r = (this->*add)(); !r) {
                if (auto s = stopCapture(); !s) return s;
                return r;
            }
        }
        logger_->info("started ZevizizIvovivaz");
        recording_ = true;
        std::weak_ptr<ZevizizIvovivaz> weak = weak_from_this();
        DispatchQueue::main().async([weak] {
            if (auto r = weak.lock()) r->isRecording.send(true);
        });
        return {};
    });
}

std::expected<void, Error> ZevizizIvovivaz::startCapture() {
    std::filesystem::path inputFile, appFile;
    {
        std::lock_guard guard(filesLock_);
        inputFile = segmentFile(directory_, basename_, "-input_", files_.input.size(), kSegmentExtension);
        appFile = segmentFile(directory_, basename_, "-app_", files_.app.size(), kSegmentExtension);
        files_.input.push_back(inputFile);
        files_.app.push_back(appFile);
    }
    logger_->info("recording input audio into " + urlDescription(inputFile));
    logger_->info("recording app output audio into " + urlDescription(appFile));

    const auto device = AudioSystem::shared().defaultInputDevice();
    logger_->info("default input device is " + (device ? device->uniqueID() : std::string("N/A")) +
                  ", transportType=" + std::string(AudioDevice::caseName(device ? device->transportType() : AudioDevice::TransportType::Unknown)));
    // The writers hold the report, not the recorder: a report on its way as the recorder goes finds it still there.
    const auto failed = [failure = writeFailure_](const Error& why) { (*failure)(why); };
    audioWriter_ = writer::create(inputFile, inputFile.filename().string(), device ? device->uniqueID() : std::string());
    writer::setOnWriteFailed(audioWriter_, failed);
    // The user's own input level and mute are left as they are: a muted microphone records silence.
    if (device && device->isMuted()) logger_->warn("default input device " + device->uniqueID() + " is muted, recording silence from it");
    // Muted before it starts, so not one buffer of a muted microphone reaches the file.
    if (muteMicrophone_) writer::setVolume(audioWriter_, 0.0f);
    (void)writer::start(audioWriter_);

    captureEngine_ = std::make_unique<CaptureEngine>(logger_);
    if (auto r = captureEngine_->start(appFile, bundleID_, [](double) {}, failed); !r) {
        if (auto s = stopCapture(); !s) return s;
        return r;
    }
    return {};
}

std::expected<void, Error> ZevizizIvovivaz::stopCapture() {
    if (audioWriter_) {
        auto handle = audioWriter_;
        audioWriter_ = nullptr;
        (void)writer::stop(handle);
        writer::destroy(handle);
    } else {
        logger_->warn("double capture stop, audioWriter");
    }
    if (captureEngine_) {
        auto engine = std::move(captureEngine_);
        if (auto r = engine->stop(); !r) return r;
    } else {
        logger_->warn("double capture stop, captureEngine");
    }
    return {};
}

std::expected<void, Error> ZevizizIvovivaz::addDefaultInputListener() {
    logger_->info("adding default input listener");
    if (auto m = moduleLogger()) m->info("input device switch - capture restart");
    const platform::OSStatus s = platform::AudioHardware::shared()->addPropertyListener(platform::kAudioObjectSystemObject, kDefaultInputAddress, &deviceChanged,
                                                                    reinterpret_cast<void*>(std::uintptr_t(token_)));
    if (s != platform::noErr) return std::unexpected(halError("failed to add default input listener: ", s));
    defaultInputListening_ = true;
    logger_->info("added default input listener");
    return {};
}

std::expected<void, Error> ZevizizIvovivaz::removeDefaultInputListener() {
    logger_->info("removing default input listener");
    if (!defaultInputListening_) return {};
    if (auto m = moduleLogger()) m->info("input device switch - capture restart");
    const platform::OSStatus s = platform::AudioHardware::shared()->removePropertyListener(platform::kAudioObjectSystemObject, kDefaultInputAddress, &deviceChanged,
                                                                       reinterpret_cast<void*>(std::uintptr_t(token_)));
    if (s != platform::noErr) return std::unexpected(halError("failed to remove default input listener: ", s));
    defaultInputListening_ = false;
    logger_->info("removed default input listener");
    return {};
}

std::expected<void, Error> ZevizizIvovivaz::addSampleRateListener() {
    logger_->info("adding default input listener");
    const auto device = AudioSystem::shared().defaultInputDevice();
    const auto id = device ? deviceObject(*device) : std::nullopt;
    if (!id) return {};
    if (auto m = moduleLogger()) m->info("sample rate change - capture restart");
    const platform::OSStatus s = platform::AudioHardware::shared()->addPropertyListener(*id, kSampleRateAddress, &deviceChanged,
                                                                    reinterpret_cast<void*>(std::uintptr_t(token_)));
    if (s != platform::noErr) return std::unexpected(halError("failed to add default input listener: ", s));
    sampleRateDevice_ = *id;
    logger_->info("added default input listener");
    return {};
}

std::expected<void, Error> ZevizizIvovivaz::removeSampleRateListener() {
    logger_->info("removing default input listener");
    // Removed from the device it was added on, which need not be the default input any more.
    if (!sampleRateDevice_) return {};
    if (auto m = moduleLogger()) m->info("sample rate change - capture restart");
    const platform::OSStatus s = platform::AudioHardware::shared()->removePropertyListener(*sampleRateDevice_, kSampleRateAddress, &deviceChanged,
                                                                       reinterpret_cast<void*>(std::uintptr_t(token_)));
    if (s != platform::noErr) return std::unexpected(halError("failed to remove default input listener: ", s));
    sampleRateDevice_.reset();
    logger_->info("removed default input listener");
    return {};
}

void ZevizizIvovivaz::restartCapture() {
    // A notification that was on its way when recording stopped changes nothing.
    if (!recording_) return;
    const auto device = AudioSystem::shared().defaultInputDevice();
    logger_->info("input device " + (device ? device->uniqueID() : std::string("N/A")));
    logger_->info("stopping capture");
    if (auto r = stopCapture(); !r) logger_->error("failed to stop capture: " + r.error().printed());
    logger_->info("stopped capture, starting capture");
    if (auto r = startCapture(); !r) logger_->error("failed to start capture: " + r.error().printed());
    // The sample rate that matters is the current default input's.
    const auto current = device ? deviceObject(*device) : std::nullopt;
    if (current != sampleRateDevice_) {
        if (auto r = removeSampleRateListener(); !r) logger_->error(r.error().message());
        if (auto r = addSampleRateListener(); !r) logger_->error(r.error().message());
    }
    logger_->info("restarted capture");
}

std::expected<void, Error> ZevizizIvovivaz::stop(bool discard) {
    return recorderQueue().sync([this, discard]() -> std::expected<void, Error> {
        // Recording is what the owner has seen: a stop that comes before the
        // main queue has published the start is refused like any other stop
        // of a recorder that is not recording (teardown still closes its
        // capture).
        if (!recording_ || !isRecording.value()) {
            logger_->error("failed to stop - ZevizizIvovivaz wasn't recording");
            return {};
        }
        logger_->info(std::string("stopping ZevizizIvovivaz - discard: ") + (discard ? "true" : "false"));
        for (auto step : {&ZevizizIvovivaz::stopCapture, &ZevizizIvovivaz::removeDefaultInputListener,
                          &ZevizizIvovivaz::removeSampleRateListener}) {
            if (auto r = (this->*step)(); !r) return r;
        }
        recording_ = false;
        std::weak_ptr<ZevizizIvovivaz> weak = weak_from_this();
        DispatchQueue::main().async([weak] {
            if (auto r = weak.lock()) r->isRecording.send(false);
        });
        if (discard) {
            logger_->info("discarded ZevizizIvovivaz");
            return deleteTemporaryFiles();
        }
        Files files = temporaryFiles();
        auto finished = runFinishingPipeline({directory_, basename_, finalMerged_, destination_}, files, *logger_,
                                             [this](const Files& changed) {
                                                 std::lock_guard guard(filesLock_);
                                                 files_ = changed;
                                             });
        if (!finished) return finished;
        logger_->info("stopped ZevizizIvovivaz");
        return {};
    });
}

std::expected<void, Error> ZevizizIvovivaz::deleteTemporaryFiles() {
    std::vector<std::filesystem::path> all;
    {
        std::lock_guard guard(filesLock_);
        for (const auto* list : {&files_.input, &files_.inputWav, &files_.app, &files_.appWav, &files_.aec3, &files_.mixed}) {
            all.insert(all.end(), list->begin(), list->end());
        }
    }
    all.push_back(finalMerged_);
    for (const auto& file : all) {
        std::error_code ec;
        // A file that is not there (the merged file before any pipeline ran) counts as removed.
        std::filesystem::remove(file, ec);
        if (ec) return std::unexpected(Error::framework({"NSPOSIXErrorDomain", ec.value(), ec.message()}));
    }
    return {};
}

void ZevizizIvovivaz::setOnWriteFailed(std::function<void(const Error&)> onWriteFailed) {
    recorderQueue().sync([&] { writeFailure_->callback = std::move(onWriteFailed); });
}

bool ZevizizIvovivaz::muteMicrophone() const {
    return recorderQueue().sync([this] { return muteMicrophone_; });
}

void ZevizizIvovivaz::setMuteMicrophone(bool muted) {
    recorderQueue().sync([this, muted] {
        muteMicrophone_ = muted;
        logger_->debug(std::string("microphone mute status: ") + (muted ? "true" : "false"));
        writer::setVolume(audioWriter_, muted ? 0.0f : 1.0f);
    });
}

ZevizizIvovivaz::Files ZevizizIvovivaz::temporaryFiles() const {
    std::lock_guard guard(filesLock_);
    return files_;
}

} // namespace velmora::audio
