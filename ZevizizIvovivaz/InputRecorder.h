#pragma once
// Records the default input device straight into one file, as the desktop's
// stock audio recorder does: made for a file and its settings, prepared (the
// file is created), recording from record() until stop() completes the file.
//
// The device's callback (on its real-time thread) only renders the first
// channel and copies it into a lock-free ring; a thread of the recorder's own
// converts it to the file's rate, spreads it over the file's channels and
// encodes it. The recorder takes the default input at record() and keeps it.
#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/AudioDevices.h"
#include "ZevizizIvovivaz/AudioFile.h"
#include "ZevizizIvovivaz/Basics.h"
#include "ZevizizIvovivaz/writer/SpscRing.h"

namespace velmora::audio {

class InputRecorder {
public:
    // Fails when the file's folder does not exist.
    static std::expected<std::unique_ptr<InputRecorder>, Error> create(const std::filesystem::path& url,
                                                                      const AudioFileSettings& settings);
    ~InputRecorder();
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Creates the file; true when it is ready (also when it already was).
    bool prepareToRecord();
    // Starts capturing the default input; false when there is none or it cannot be opened.
    bool record();
    // Ends capturing and completes the file; does nothing when not recording.
    void stop();
    bool isRecording() const { return recording_.load(); }
    // Called once, on the recorder's thread, when the file takes no more (the
    // disk is full, say): from then on nothing more is written, and stop()
    // keeps the file with the whole frames written until then. Set before record().
    void setOnWriteFailed(std::function<void(const Error&)> onWriteFailed) { onWriteFailed_ = std::move(onWriteFailed); }
    const std::filesystem::path& url() const { return url_; }

    // The input callback; `recorder` is the recorder.
    static platform::OSStatus inputProc(void* recorder, std::uint32_t* actionFlags, const platform::AudioTimeStamp* timeStamp,
                                        std::uint32_t busNumber, std::uint32_t frameCount, platform::AudioBufferList* data);

private:
    InputRecorder() = default;
    platform::OSStatus newAudioData(std::uint32_t* actionFlags, const platform::AudioTimeStamp* timeStamp, std::uint32_t bus,
                                    std::uint32_t frames);
    bool openDefaultInput();
    void drain();
    void release();

    std::filesystem::path url_;
    AudioFileSettings settings_{};
    std::unique_ptr<AudioFileWriter> writer_;
    std::unique_ptr<platform::AudioInputUnit> unit_;
    double inputRate_ = 0;
    platform::AudioBufferList renderBuffer_;
    std::vector<std::vector<float>> renderStorage_;
    writer::SpscRing<float> ring_{std::size_t(1) << 19};
    std::atomic<bool> recording_{false};
    std::atomic<bool> draining_{false};
    std::function<void(const Error&)> onWriteFailed_;
    std::thread drainer_;
    struct Converter;
    std::unique_ptr<Converter> converter_;
};

} // namespace velmora::audio
