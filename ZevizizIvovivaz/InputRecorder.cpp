#include "ZevizizIvovivaz/InputRecorder.h"

#include <chrono>
#include <system_error>

#include "ZevizizIvovivaz/FFmpeg.h"

namespace velmora::audio {

// From the device's rate to the file's, one channel.
struct InputRecorder::Converter {
    SwrContext* resampler = nullptr;
    std::vector<float> out;
    ~Converter() {
        if (resampler) FFmpeg::get()->swr_free(&resampler);
    }

    bool open(double from, double to) {
        if (from == to) return true;
        const FFmpeg* ffmpeg = FFmpeg::get();
        if (!ffmpeg) return false;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (ffmpeg->swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, int(to), &mono, AV_SAMPLE_FMT_FLT, int(from), 0, nullptr) < 0 ||
            ffmpeg->swr_init(resampler) < 0) {
            ffmpeg->swr_free(&resampler);
            return false;
        }
        return true;
    }
    // The samples at the file's rate; `in` null flushes.
    std::pair<const float*, int> convert(const float* in, int count) {
        if (!resampler) return {in, count};
        const int room = FFmpeg::get()->swr_get_out_samples(resampler, count);
        if (room <= 0) return {nullptr, 0};
        out.resize(std::size_t(room));
        auto* o = reinterpret_cast<std::uint8_t*>(out.data());
        const auto* i = reinterpret_cast<const std::uint8_t*>(in);
        const int got = FFmpeg::get()->swr_convert(resampler, &o, room, in ? &i : nullptr, in ? count : 0);
        return {out.data(), got < 0 ? 0 : got};
    }
};

std::expected<std::unique_ptr<InputRecorder>, Error> InputRecorder::create(const std::filesystem::path& url,
                                                                          const AudioFileSettings& settings) {
    std::error_code ec;
    const auto folder = url.parent_path();
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        return std::unexpected(Error::framework({"NSOSStatusErrorDomain", 2003334207, "The folder of " + url.string() + " does not exist"}));
    }
    auto recorder = std::unique_ptr<InputRecorder>(new InputRecorder());
    recorder->url_ = url;
    recorder->settings_ = settings;
    return recorder;
}

InputRecorder::~InputRecorder() { stop(); }

bool InputRecorder::prepareToRecord() {
    if (writer_) return true;
    // Written in place: what was recorded up to a crash stays readable.
    auto writer = AudioFileWriter::create(url_, settings_, false);
    if (!writer) return false;
    writer_ = std::move(*writer);
    return true;
}

bool InputRecorder::record() {
    if (recording_.load()) return true;
    if (!prepareToRecord()) return false;
    if (!openDefaultInput()) {
        release();
        return false;
    }
    converter_ = std::make_unique<Converter>();
    if (!converter_->open(inputRate_, settings_.sampleRate)) {
        release();
        return false;
    }
    draining_.store(true);
    drainer_ = std::thread([this] { drain(); });
    recording_.store(true, std::memory_order_release);
    if (unit_->start() != platform::noErr) {
        recording_.store(false);
        release();
        return false;
    }
    return true;
}

bool InputRecorder::openDefaultInput() {
    auto hal = platform::AudioHardware::shared();
    auto device = hal->propertyData(platform::kAudioObjectSystemObject, {platform::kAudioHardwarePropertyDefaultInputDevice});
    if (!device || !std::holds_alternative<std::uint32_t>(*device) || std::get<std::uint32_t>(*device) == platform::kAudioObjectUnknown) return false;
    const platform::AudioObjectID deviceID = std::get<std::uint32_t>(*device);
    auto streams = hal->propertyData(deviceID, {platform::kAudioDevicePropertyStreams, platform::kAudioObjectPropertyScopeInput, 0});
    const auto* ids = streams ? std::get_if<std::vector<platform::AudioObjectID>>(&*streams) : nullptr;
    if (!ids || ids->empty()) return false;
    auto format = hal->propertyData(ids->front(), {platform::kAudioStreamPropertyVirtualFormat});
    if (!format || !std::holds_alternative<platform::AudioStreamBasicDescription>(*format)) return false;
    const auto streamFormat = std::get<platform::AudioStreamBasicDescription>(*format);
    if (streamFormat.mSampleRate <= 0) return false;
    inputRate_ = streamFormat.mSampleRate;

    auto units = platform::AudioUnits::shared();
    const platform::AudioComponentDescription description{platform::kAudioUnitType_Output, platform::kAudioUnitSubType_HALOutput, platform::kAudioUnitManufacturer_Apple, 0, 0};
    if (!units->findComponent(description)) return false;
    auto instance = units->newInstance(description);
    if (!instance) return false;
    unit_ = std::move(*instance);
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, platform::AudioUnitPropertyValue> properties[] = {
        {platform::kAudioOutputUnitProperty_EnableIO, platform::kAudioUnitScope_Input, 1, std::uint32_t(1)},
        {platform::kAudioOutputUnitProperty_EnableIO, platform::kAudioUnitScope_Output, 0, std::uint32_t(0)},
        {platform::kAudioOutputUnitProperty_CurrentDevice, platform::kAudioUnitScope_Global, 0, std::uint32_t(deviceID)},
        {platform::kAudioOutputUnitProperty_SetInputCallback, platform::kAudioUnitScope_Global, 0, platform::AURenderCallbackStruct{&inputProc, this}},
    };
    for (const auto& [property, scope, element, value] : properties) {
        if (unit_->setProperty(property, scope, element, value) != platform::noErr) return false;
    }
    auto frames = unit_->property(platform::kAudioDevicePropertyBufferFrameSize, platform::kAudioUnitScope_Global, 0);
    if (!frames || !std::holds_alternative<std::uint32_t>(*frames)) return false;
    const auto frameCount = std::get<std::uint32_t>(*frames);
    const std::uint32_t channels = std::max<std::uint32_t>(1, streamFormat.mChannelsPerFrame);
    renderStorage_.assign(channels, std::vector<float>(frameCount));
    renderBuffer_.buffers.clear();
    for (auto& c : renderStorage_) renderBuffer_.buffers.push_back({1, frameCount * std::uint32_t(sizeof(float)), c.data()});
    return unit_->initialize() == platform::noErr;
}

platform::OSStatus InputRecorder::inputProc(void* recorder, std::uint32_t* actionFlags, const platform::AudioTimeStamp* timeStamp, std::uint32_t busNumber,
                                  std::uint32_t frameCount, platform::AudioBufferList*) {
    return static_cast<InputRecorder*>(recorder)->newAudioData(actionFlags, timeStamp, busNumber, frameCount);
}

// On the real-time thread: no lock, no wait, no allocation.
platform::OSStatus InputRecorder::newAudioData(std::uint32_t* actionFlags, const platform::AudioTimeStamp* timeStamp, std::uint32_t bus, std::uint32_t frames) {
    if (!recording_.load(std::memory_order_acquire) || renderStorage_.empty() || frames > renderStorage_[0].size()) return platform::noErr;
    std::uint32_t flags = actionFlags ? *actionFlags : 0;
    for (auto& b : renderBuffer_.buffers) b.dataByteSize = frames * sizeof(float);
    if (unit_->render(&flags, timeStamp ? *timeStamp : platform::AudioTimeStamp{}, bus, frames, renderBuffer_) != platform::noErr) return platform::noErr;
    ring_.write(renderBuffer_.buffers[0].data, frames); // what does not fit is dropped, never waited for
    return platform::noErr;
}

void InputRecorder::drain() {
    std::vector<float> block(8192);
    const int channels = std::max(1, settings_.channels);
    // The file is brought up to date about once a second of sound, so a crash
    // leaves a readable recording short of that second at most.
    const auto checkpoint = std::int64_t(settings_.sampleRate * kCheckpointSeconds);
    std::int64_t sinceCheckpoint = 0;
    // After a failed write nothing more goes to the file: a later write that
    // found room again would follow a broken frame the stream cannot pass.
    bool failed = false;
    auto fail = [&](const std::expected<void, Error>& result) {
        if (result) return false;
        failed = true;
        if (onWriteFailed_) onWriteFailed_(result.error());
        return true;
    };
    auto write = [&](std::pair<const float*, int> converted) {
        if (failed || converted.second <= 0 || !writer_) return;
        std::vector<const float*> planes(std::size_t(channels), converted.first);
        if (fail(writer_->write(planes.data(), std::uint32_t(converted.second)))) return;
        sinceCheckpoint += converted.second;
        if (sinceCheckpoint < checkpoint) return;
        sinceCheckpoint = 0;
        (void)fail(writer_->flush());
    };
    for (;;) {
        const bool more = draining_.load();
        std::size_t got;
        while ((got = ring_.read(block.data(), block.size())) > 0) write(converter_->convert(block.data(), int(got)));
        if (!more) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    write(converter_->convert(nullptr, 0));
}

void InputRecorder::stop() {
    if (!recording_.load()) return;
    // The unit returns once no callback runs: then the ring holds all there is.
    unit_->stop();
    recording_.store(false);
    release();
}

void InputRecorder::release() {
    if (unit_) unit_->stop();
    draining_.store(false);
    if (drainer_.joinable()) drainer_.join();
    if (unit_) {
        unit_->uninitialize();
        unit_.reset();
    }
    if (writer_) {
        (void)writer_->finish();
        writer_.reset();
    }
    converter_.reset();
    renderBuffer_.buffers.clear();
    renderStorage_.clear();
}

} // namespace velmora::audio
