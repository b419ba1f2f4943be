#include "Velmora/meetings/AudioPlayerViewModel.h"

#include <array>
#include <cmath>

#include <QFile>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/StringHelpers.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace audio_player_view_model {
namespace {

constexpr FileId logFile{"Velmora/AudioPlayerViewModel"};
constexpr double speedTelemetryDelay = 2;
// Saved recordings' extension.
constexpr const char* fileExtension = "aac";

constexpr std::array<float, 6> rates{0.8f, 1.0f, 1.2f, 1.5f, 2.0f, 3.0f};

} // namespace
} // namespace audio_player_view_model

float AudioPlayerViewModel::PlaybackSpeed::rawValue() const { return audio_player_view_model::rates[static_cast<std::size_t>(value_)]; }

void AudioPlayerViewModel::PlaybackSpeed::next() { value_ = value_ == three ? zero_point_eight : static_cast<Case>(value_ + 1); }

std::string AudioPlayerViewModel::PlaybackSpeed::label() const { return clean(rawValue()) + "x"; }

std::shared_ptr<AudioPlayerViewModel> AudioPlayerViewModel::make() {
    std::shared_ptr<AudioPlayerViewModel> model(new AudioPlayerViewModel());
    // The value at subscription is no change.
    auto first = std::make_shared<bool>(true);
    model->cancellables_.push_back(model->playbackSpeed.sink([m = model.get(), first](const PlaybackSpeed& speed) {
        if (std::exchange(*first, false)) return;
        m->speedTelemetry_.send(speed);
    }));
    return model;
}

AudioPlayerViewModel::AudioPlayerViewModel()
    : speedTelemetry_(audio_player_view_model::speedTelemetryDelay, [](const PlaybackSpeed& speed) {
          Telemetry::record(telemetry::Command::meeting_detail_audio_speed_changed, {{telemetry::MDKeys::value, JSON(speed.rawValue())}});
      }) {}

AudioPlayerViewModel::~AudioPlayerViewModel() {
    if (audioPlayer_ && audioPlayer_->isPlaying()) audioPlayer_->stop();
    audioPlayer_.reset();
    audioTimer_.invalidate();
    if (file_) QFile::remove(*file_);
}

void AudioPlayerViewModel::fetchAudio(const std::string& id) {
    if (!loadingState.value().is<LoadingState::Idle>()) return;
    loadingState.send(LoadingState::loading());
    Cloud::downloadBLOB(id).intoUniqueFile().callAsync([self = shared_from_this(), id](cloud::DownloadRequest::Result result) {
        DispatchQueue::main().async([self, id, result = std::move(result)] { self->audioDownloaded(result, id); });
    });
}

void AudioPlayerViewModel::fail(const std::string& message) {
    loadingState.send(LoadingState::error());
    Log::error("failCreateAudioPlayer", [&] { return "failed to create audio player " + message; }, audio_player_view_model::logFile);
}

void AudioPlayerViewModel::audioDownloaded(const cloud::DownloadRequest::Result& result, const std::string& id) {
    if (!result) {
        Log::error("failFetchAudioFile", [&] { return "failed to fetch audio file " + id + " " + result.error().description(); }, audio_player_view_model::logFile);
        loadingState.send(LoadingState::error());
        return;
    }
    // The download is a file of this model's own; only the extension is added.
    const QString downloaded = result->toLocalFile();
    const QString moved = downloaded + "." + audio_player_view_model::fileExtension;
    QFile::remove(moved);
    if (!QFile::rename(downloaded, moved)) {
        QFile::remove(downloaded);
        fail("could not move " + downloaded.toStdString() + " to " + moved.toStdString());
        return;
    }
    file_ = moved;
    const QUrl movedUrl = QUrl::fromLocalFile(moved);
    url.send(movedUrl);
    auto player = platform::AudioPlayer::open(movedUrl);
    if (!player) {
        QFile::remove(moved);
        file_.reset();
        fail(player.error());
        return;
    }
    audioPlayer_ = std::move(*player);
    audioPlayer_->prepareToPlay();
    audioPlayer_->setEnableRate(true);
    // The player holds this callback: it must not hold the model.
    std::weak_ptr<AudioPlayerViewModel> weak = weak_from_this();
    audioPlayer_->loadDuration([weak, movedUrl](platform::AudioPlayer::Duration d) {
        using Status = platform::AudioPlayer::Duration::Status;
        if (d.status == Status::failed) {
            Log::error("failGetDurationFromAVAsset", [&] {
                return "failed to get duration for " + movedUrl.toString().toStdString() + ": " + d.error.value_or("no_description");
            }, audio_player_view_model::logFile);
            return;
        }
        if (d.status != Status::loaded) return;
        // A length that is not a number of seconds would break the clock texts.
        const double seconds = std::isfinite(d.seconds) && d.seconds > 0 ? d.seconds : 0.0;
        DispatchQueue::main().async([weak, seconds] {
            if (auto self = weak.lock()) self->duration.send(seconds);
        });
    });
    loadingState.send(LoadingState::success());
}

bool AudioPlayerViewModel::isPlaying() const { return audioPlayer_ && audioPlayer_->isPlaying(); }

void AudioPlayerViewModel::play() {
    if (audioPlayer_) {
        if (auto played = audioPlayer_->play(); !played) {
            Log::error("failPlayAudio", [&] { return "failed to play audio: " + played.error(); }, audio_player_view_model::logFile);
            playbackProblem.send(played.error());
            tick();
            return;
        }
        if (playbackProblem.value()) playbackProblem.send(std::nullopt);
    }
    if (!audioTimer_.isValid()) {
        std::weak_ptr<AudioPlayerViewModel> weak = weak_from_this();
        audioTimer_ = ClockTimer::scheduled(tickInterval, true, DispatchQueue::main(), [weak] {
            if (auto self = weak.lock()) self->tick();
        });
    }
    tick();
}

void AudioPlayerViewModel::tick() {
    if (!audioPlayer_) {
        audioTimer_.invalidate();
        return;
    }
    displayTime.send(audioPlayer_->currentTime());
}

void AudioPlayerViewModel::pause() {
    if (audioPlayer_) {
        displayTime.send(audioPlayer_->currentTime());
        audioPlayer_->stop();
    }
    audioTimer_.invalidate();
}

void AudioPlayerViewModel::togglePlayback() {
    if (!audioPlayer_) return;
    if (audioPlayer_->isPlaying()) {
        pause();
        return;
    }
    play();
    recordFirstUse(telemetry::MDValues::play_button);
}

void AudioPlayerViewModel::playIfNotPlaying() {
    if (!audioPlayer_ || !audioPlayer_->isPlaying()) play();
}

void AudioPlayerViewModel::pauseIfPlaying() {
    if (audioPlayer_ && audioPlayer_->isPlaying()) pause();
}

void AudioPlayerViewModel::seek(double seconds, bool isScrubbing) {
    if (audioPlayer_) audioPlayer_->setCurrentTime(seconds);
    if (isScrubbing) {
        audioTimer_.invalidate();
    } else if (audioPlayer_ && audioPlayer_->isPlaying()) {
        play();
    }
}

void AudioPlayerViewModel::seek(std::optional<double> startOffset) {
    if (!audioPlayer_ || !startOffset || !std::isfinite(*startOffset)) return;
    audioPlayer_->setCurrentTime(std::trunc(*startOffset));
    recordFirstUse(telemetry::MDValues::text);
}

void AudioPlayerViewModel::cyclePlaybackSpeed() {
    auto speed = playbackSpeed.value();
    speed.next();
    playbackSpeed.send(speed);
    if (audioPlayer_) audioPlayer_->setRate(speed.rawValue());
}

void AudioPlayerViewModel::recordFirstUse(telemetry::MDValues value) {
    if (!hasPlayed_.insert(value).second) return;
    Telemetry::recordV2(telemetry::Command::meeting_detail_audio_first_played, {{telemetry::MDKeys::source, value}});
}

} // namespace velmora::app
