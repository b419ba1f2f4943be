#include <QImage>
#include <QMediaPlayer>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>

#include "Platform/media/MediaPlayers.h"

namespace velmora::platform {

namespace {

VideoPlayer::State stateOf(QMediaPlayer::PlaybackState state) {
    switch (state) {
    case QMediaPlayer::PlayingState: return VideoPlayer::State::playing;
    case QMediaPlayer::PausedState: return VideoPlayer::State::paused;
    case QMediaPlayer::StoppedState: break;
    }
    return VideoPlayer::State::stopped;
}

VideoPlayer::Status statusOf(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::NoMedia: return VideoPlayer::Status::noMedia;
    case QMediaPlayer::LoadingMedia: return VideoPlayer::Status::loading;
    case QMediaPlayer::LoadedMedia: return VideoPlayer::Status::loaded;
    case QMediaPlayer::StalledMedia: return VideoPlayer::Status::stalled;
    case QMediaPlayer::BufferingMedia: return VideoPlayer::Status::buffering;
    case QMediaPlayer::BufferedMedia: return VideoPlayer::Status::buffered;
    case QMediaPlayer::EndOfMedia: return VideoPlayer::Status::endOfMedia;
    case QMediaPlayer::InvalidMedia: break;
    }
    return VideoPlayer::Status::invalid;
}

// Frames reach a sink of ours and the observer as images.
class MediaVideoPlayer final : public VideoPlayer {
public:
    MediaVideoPlayer() {
        player_.setVideoSink(&sink_);
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_, [this](const QVideoFrame& frame) {
            if (observer_.frame) observer_.frame(frame.toImage());
        });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &context_, [this](qint64 ms) {
            if (observer_.duration) observer_.duration(ms);
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &context_, [this](qint64 ms) {
            if (observer_.position) observer_.position(ms);
        });
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &context_, [this](QMediaPlayer::PlaybackState state) {
            if (observer_.state) observer_.state(stateOf(state));
        });
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus status) {
            if (observer_.status) observer_.status(statusOf(status));
        });
    }
    ~MediaVideoPlayer() override {
        // Nothing reaches the observer while the player winds down, and the
        // sink goes before the player stops feeding it.
        QObject::disconnect(&sink_, nullptr, &context_, nullptr);
        QObject::disconnect(&player_, nullptr, &context_, nullptr);
        player_.stop();
        player_.setVideoSink(nullptr);
    }

    void observe(Observer observer) override { observer_ = std::move(observer); }
    void setSource(const QUrl& url) override { player_.setSource(url); }
    QUrl source() const override { return player_.source(); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void stop() override { player_.stop(); }
    State state() const override { return stateOf(player_.playbackState()); }
    Status status() const override { return statusOf(player_.mediaStatus()); }
    std::int64_t duration() const override { return player_.duration(); }
    std::int64_t position() const override { return player_.position(); }
    void setPosition(std::int64_t ms) override { player_.setPosition(ms); }

private:
    Observer observer_;
    QObject context_;
    QVideoSink sink_;
    QMediaPlayer player_;
};

} // namespace

std::unique_ptr<VideoPlayer> makeMediaVideoPlayer() { return std::make_unique<MediaVideoPlayer>(); }

} // namespace velmora::platform
