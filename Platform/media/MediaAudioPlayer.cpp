#include "Platform/media/MediaPlayers.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <mutex>

#include "Platform/AdtsDuration.h"
#include "Platform/Clock.h"

namespace velmora::platform {

namespace {

double clockSeconds() { return Clock::shared()->nowMilliseconds() / 1000.0; }

// The machine's player: Qt Multimedia, which streams the file from disk.
// AVAudioPlayer's `stop()` keeps the position, so ours pauses.
//
// Qt's renderer writes to whatever output it is given, and crashes on a
// default output that names no device (no sound server): an output is only
// attached once the machine has a device. Without one, a desktop that has an
// output device of its own (the simulated desktop's speakers) plays the file
// silently, its position moving with the platform clock; with neither,
// play() says so.
class MediaAudioPlayer final : public AudioPlayer {
public:
    explicit MediaAudioPlayer(const QUrl& file) : url_(file) {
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
    std::expected<void, std::string> play() override {
        prepareToPlay();
        const QAudioDevice machine = QMediaDevices::defaultAudioOutput();
        if (!machine.isNull()) {
            if (silent_) leaveSilence();
            output_.setDevice(machine);
            if (player_.audioOutput() != &output_) player_.setAudioOutput(&output_);
            player_.play();
            return {};
        }
        if (player_.playbackState() == QMediaPlayer::PlayingState) player_.pause();
        if (!AudioPlayer::desktopOutputDevice()) {
            if (silent_) silentPause();
            return std::unexpected(std::string(AudioPlayer::noOutputDevice));
        }
        if (!silent_) {
            silent_ = true;
            base_ = player_.position() / 1000.0;
        }
        settleSilence();
        if (silentPlaying_) return {};
        // A file played to its end starts again.
        if (length() && base_ >= *length()) base_ = 0;
        silentPlaying_ = true;
        startedAt_ = clockSeconds();
        return {};
    }
    void stop() override {
        if (silent_) silentPause();
        player_.pause();
    }
    bool isPlaying() const override {
        if (silent_) return silentPlaying_ && !(length() && silentPosition() >= *length());
        return player_.playbackState() == QMediaPlayer::PlayingState;
    }
    double currentTime() const override {
        if (silent_) return length() ? std::min(silentPosition(), *length()) : silentPosition();
        return player_.position() / 1000.0;
    }
    void setCurrentTime(double seconds) override {
        prepareToPlay();
        const double to = std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
        if (silent_) {
            settleSilence();
            base_ = length() ? std::min(to, *length()) : to;
            startedAt_ = clockSeconds();
        }
        player_.setPosition(static_cast<qint64>(std::llround(to * 1000)));
    }
    void setEnableRate(bool enabled) override { rateEnabled_ = enabled; }
    void setRate(float rate) override {
        if (!rateEnabled_) return;
        if (silent_) {
            settleSilence();
            base_ = currentTime();
            startedAt_ = clockSeconds();
        }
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
    // The file's length once known and finite.
    std::optional<double> length() const {
        std::lock_guard guard(lock_);
        if (reported_ && reported_->status == Duration::Status::loaded && std::isfinite(reported_->seconds)) return reported_->seconds;
        return std::nullopt;
    }
    double silentPosition() const { return silentPlaying_ ? base_ + (clockSeconds() - startedAt_) * player_.playbackRate() : base_; }
    // Playing past the end stops there.
    void settleSilence() {
        if (silentPlaying_ && length() && silentPosition() >= *length()) {
            silentPlaying_ = false;
            base_ = *length();
        }
    }
    void silentPause() {
        base_ = currentTime();
        silentPlaying_ = false;
    }
    // The machine's output takes over where the silent playback stands.
    void leaveSilence() {
        const double at = currentTime();
        silent_ = silentPlaying_ = false;
        player_.setPosition(static_cast<qint64>(std::llround(at * 1000)));
    }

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
    // Playing without the machine's output: the position is the clock's.
    bool silent_ = false;
    bool silentPlaying_ = false;
    double base_ = 0;
    double startedAt_ = 0;
    mutable std::mutex lock_;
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
