#include "Platform/media/MediaPlayers.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <mutex>

#include "Platform/AdtsDuration.h"

namespace velmora::platform {

namespace {

// The machine's player: Qt Multimedia, which streams the file from disk.
// AVAudioPlayer's `stop()` keeps the position, so ours pauses.
class MediaAudioPlayer final : public AudioPlayer {
public:
    explicit MediaAudioPlayer(const QUrl& file) : url_(file) {
        player_.setAudioOutput(&output_);
        // Reported once: the length when the file has loaded, or the failure.
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &context_, [this](qint64 ms) {
            if (ms > 0) backendReported({Duration::Status::loaded, ms / 1000.0, std::nullopt});
        });
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::InvalidMedia) backendReported({Duration::Status::failed, 0, player_.errorString().toStdString()});
            if (status == QMediaPlayer::LoadedMedia && player_.duration() <= 0) backendReported({Duration::Status::loaded, NAN, std::nullopt});
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_, [this](QMediaPlayer::Error, const QString& text) {
            backendReported({Duration::Status::failed, 0, text.toStdString()});
        });
        // Our recordings are raw ADTS streams, whose length the back end only
        // estimates from the bit rate: the frames are counted on a worker and
        // their length replaces the estimate.
        frameCount_->context = &context_;
        QThreadPool::globalInstance()->start([count = frameCount_, path = std::filesystem::path(file.toLocalFile().toStdString()), this] {
            const auto seconds = adtsDuration(path);
            std::lock_guard guard(count->lock);
            // Once the player went, its context is gone and `this` with it.
            if (!count->context) return;
            QMetaObject::invokeMethod(count->context, [this, seconds] { framesCounted(seconds); }, Qt::QueuedConnection);
        });
    }
    ~MediaAudioPlayer() override {
        {
            std::lock_guard guard(frameCount_->lock);
            frameCount_->context = nullptr;
        }
        // A pending duration report is never delivered after the player went.
        std::lock_guard guard(lock_);
        pending_ = nullptr;
    }

    QUrl url() const override { return url_; }
    void prepareToPlay() override {
        if (player_.source().isEmpty()) player_.setSource(url_);
    }
    void play() override {
        prepareToPlay();
        player_.play();
    }
    void stop() override { player_.pause(); }
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    double currentTime() const override { return player_.position() / 1000.0; }
    void setCurrentTime(double seconds) override {
        prepareToPlay();
        player_.setPosition(static_cast<qint64>(std::llround(std::max(0.0, seconds) * 1000)));
    }
    void setEnableRate(bool enabled) override { rateEnabled_ = enabled; }
    void setRate(float rate) override {
        if (!rateEnabled_) return;
        player_.setPlaybackRate(rate);
    }
    float rate() const override { return static_cast<float>(player_.playbackRate()); }
    void loadDuration(std::function<void(Duration)> done) override {
        std::optional<Duration> ready;
        {
            std::lock_guard guard(lock_);
            if (reported_) ready = reported_;
            else pending_ = std::move(done);
        }
        if (ready) done(*ready);
        prepareToPlay();
    }

private:
    // The counting of the file's frames, shared with the worker that counts them.
    struct FrameCount {
        std::mutex lock;
        QObject* context = nullptr; // null once the player went
    };

    // The back end's first word on the file, and the frames' length once
    // counted: the counted length wins for an ADTS file the back end loaded.
    void backendReported(const Duration& d) {
        if (backend_) return;
        backend_ = d;
        settle();
    }
    void framesCounted(std::optional<double> seconds) {
        counted_ = seconds;
        settle();
    }
    void settle() {
        if (!backend_) return;
        if (backend_->status == Duration::Status::failed) return report(*backend_);
        if (!counted_) return;
        if (*counted_) return report({Duration::Status::loaded, **counted_, std::nullopt});
        report(*backend_);
    }

    void report(Duration d) {
        std::function<void(Duration)> done;
        {
            std::lock_guard guard(lock_);
            if (reported_) return;
            reported_ = d;
            done = std::move(pending_);
        }
        if (done) done(d);
    }

    QUrl url_;
    QObject context_;
    QAudioOutput output_;
    QMediaPlayer player_;
    bool rateEnabled_ = false;
    std::mutex lock_;
    std::optional<Duration> reported_;
    std::function<void(Duration)> pending_;
    // Main thread only.
    std::optional<Duration> backend_;
    std::optional<std::optional<double>> counted_;
    std::shared_ptr<FrameCount> frameCount_ = std::make_shared<FrameCount>();
};

} // namespace

std::unique_ptr<AudioPlayer> makeMediaAudioPlayer(const QUrl& file) { return std::make_unique<MediaAudioPlayer>(file); }

} // namespace velmora::platform
