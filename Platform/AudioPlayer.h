#pragma once
// Plays one audio file: a meeting's recording. The player of the machine
// (Qt Multimedia) by default; the simulated desktop's follows its clock.
//
//   auto player = platform::AudioPlayer::open(file);     // main thread
//   if (!player) ... player.error() ...
//   (*player)->prepareToPlay();
//   if (auto played = (*player)->play(); !played) ... played.error() ...
//   (*player)->loadDuration([](platform::AudioPlayer::Duration d) { ... });  // any thread
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QUrl>

namespace velmora::platform {

class AudioPlayer {
public:
    // What loading the file's length gave.
    struct Duration {
        enum class Status { loaded, failed, cancelled };
        Status status;
        double seconds = 0;               // loaded: may be NaN or infinite
        std::optional<std::string> error; // failed: why, when known
    };

    virtual ~AudioPlayer() = default;

    virtual QUrl url() const = 0;
    // Readies the file for a quick start.
    virtual void prepareToPlay() = 0;
    // Starts or resumes at the current position, or says why nothing can play
    // (no output device); the player is then left stopped.
    virtual std::expected<void, std::string> play() = 0;
    // Stops, keeping the position for the next play().
    virtual void stop() = 0;
    // False once the end of the file is reached.
    virtual bool isPlaying() const = 0;
    // Seconds from the start.
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    // The rate only changes once rate changes are enabled.
    virtual void setEnableRate(bool enabled) = 0;
    virtual void setRate(float rate) = 0;
    virtual float rate() const = 0;
    // Reports the file's length once, later, on a thread of the player's choosing.
    virtual void loadDuration(std::function<void(Duration)> done) = 0;

    // A player for the file (main thread), or why the file cannot be played.
    static std::expected<std::unique_ptr<AudioPlayer>, std::string> open(const QUrl& file);

    // The desktop's default output device, by name; none when it has none.
    static std::optional<std::string> desktopOutputDevice();
    // What play() answers when no output can take the sound.
    static constexpr const char* noOutputDevice = "no sound output device";

    // What makes players: the machine's unless another is installed.
    class Factory {
    public:
        virtual ~Factory() = default;
        virtual std::expected<std::unique_ptr<AudioPlayer>, std::string> open(const QUrl& file) = 0;
    };
    static std::shared_ptr<Factory> factory();
    // Null brings the machine's back.
    static void install(std::shared_ptr<Factory> factory);
};

} // namespace velmora::platform
