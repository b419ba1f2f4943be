#pragma once
// Plays a meeting's recording: downloads it into a file of its own in the
// temporary folder, plays it, publishes the position four times a second
// while it plays, seeks for the slider and the transcript, and changes speed.
// The file goes with the model, and on every path where loading fails.
//
//   auto audio = AudioPlayerViewModel::make();
//   audio->fetchAudio("blob-id");           // main thread, once
//   audio->togglePlayback();
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QUrl>

#include "Platform/AudioPlayer.h"
#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/accounts/GenericLoadingState.h"
#include "VelmoraKit/cloud/UploadRequest.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class AudioPlayerViewModel : public std::enable_shared_from_this<AudioPlayerViewModel> {
public:
    struct NoError {};
    using LoadingState = GenericLoadingState<void, NoError>;

    // The rates, in cycling order.
    class PlaybackSpeed {
    public:
        enum Case { zero_point_eight, one, one_point_two, one_point_five, two, three };
        constexpr PlaybackSpeed(Case value = one) : value_(value) {}
        Case value() const { return value_; }
        float rawValue() const;
        // The case after this one; three wraps to zero_point_eight.
        void next();
        // "0.8x", "1x", "1.2x", ...
        std::string label() const;
        friend bool operator==(PlaybackSpeed a, PlaybackSpeed b) { return a.rawValue() == b.rawValue(); }

    private:
        Case value_;
    };

    static constexpr double tickInterval = 0.25;

    static std::shared_ptr<AudioPlayerViewModel> make();
    ~AudioPlayerViewModel();

    CurrentValueSubject<LoadingState> loadingState{LoadingState::idle()};
    CurrentValueSubject<double> displayTime{0.0};
    // 0 until the file's length is known, and when it is not a finite number.
    CurrentValueSubject<double> duration{0.0};
    CurrentValueSubject<PlaybackSpeed> playbackSpeed{PlaybackSpeed::one};
    CurrentValueSubject<std::optional<QUrl>> url{std::nullopt};
    // Why the last play() could not start (no output device, say); cleared by one that starts.
    CurrentValueSubject<std::optional<std::string>> playbackProblem{std::nullopt};

    platform::AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    bool isClockRunning() const { return audioTimer_.isValid(); }

    // Starts the download of the recording; only from idle.
    void fetchAudio(const std::string& id);
    void play();
    void pause();
    bool isPlaying() const;
    void togglePlayback();
    void playIfNotPlaying();
    void pauseIfPlaying();
    // The slider: jumps there; a drag's start stops the clock, its end restarts it while playing.
    void seek(double seconds, bool isScrubbing);
    // A transcript message: jumps to its start (whole seconds after the
    // meeting's start, toward zero); nothing without a player or a start.
    void seek(std::optional<double> startOffset);
    void cyclePlaybackSpeed();
    void recordFirstUse(telemetry::MDValues value);

    AudioPlayerViewModel(const AudioPlayerViewModel&) = delete;
    AudioPlayerViewModel& operator=(const AudioPlayerViewModel&) = delete;

private:
    AudioPlayerViewModel();
    void audioDownloaded(const cloud::DownloadRequest::Result& result, const std::string& id);
    void fail(const std::string& message);
    void tick();

    // The recording on disk while the model has one: removed with the model.
    std::optional<QString> file_;
    std::unique_ptr<platform::AudioPlayer> audioPlayer_;
    // The playback clock; valid while it runs.
    ClockTimer audioTimer_;
    std::set<telemetry::MDValues> hasPlayed_;
    Debouncer<PlaybackSpeed> speedTelemetry_;
    std::vector<Cancellable> cancellables_;
};

} // namespace velmora::app
