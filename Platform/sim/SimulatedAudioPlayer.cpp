#include "Platform/sim/SimulatedAudioPlayer.h"

#include <algorithm>
#include <cmath>

#include <QThreadPool>

#include "Platform/Clock.h"

namespace velmora::platform::sim {

class SimulatedPlayer;

struct SimulatedAudioPlayback::Shared {
    mutable std::mutex lock;
    std::optional<std::string> failNext;
    std::optional<std::string> playFailure;
    double length = 3600;
    std::optional<AudioPlayer::Duration> report;
    bool hold = false;
    std::vector<std::pair<std::function<void(AudioPlayer::Duration)>, AudioPlayer::Duration>> held;
    std::vector<SimulatedPlayer*> live;
    std::vector<QUrl> opened;
};

namespace {
double nowSeconds() { return Clock::shared()->nowMilliseconds() / 1000.0; }
} // namespace

class SimulatedPlayer final : public AudioPlayer {
public:
    SimulatedPlayer(std::shared_ptr<SimulatedAudioPlayback::Shared> shared, QUrl url, double length)
        : shared_(std::move(shared)), url_(std::move(url)), length_(length) {
        std::lock_guard guard(shared_->lock);
        shared_->live.push_back(this);
    }
    ~SimulatedPlayer() override {
        std::lock_guard guard(shared_->lock);
        std::erase(shared_->live, this);
    }

    QUrl url() const override { return url_; }
    void prepareToPlay() override {}
    std::expected<void, std::string> play() override {
        {
            std::lock_guard guard(shared_->lock);
            if (shared_->playFailure) return std::unexpected(*shared_->playFailure);
        }
        settle();
        if (playing_) return {};
        // A file played to its end starts again.
        base_ = currentTime() >= length_ ? 0 : currentTime();
        playing_ = true;
        startedAt_ = nowSeconds();
        return {};
    }
    void stop() override {
        settle();
        base_ = currentTime();
        playing_ = false;
    }
    bool isPlaying() const override { return playing_ && position() < length_; }
    double currentTime() const override { return std::min(position(), length_); }
    void setCurrentTime(double seconds) override {
        settle();
        base_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, length_);
        startedAt_ = nowSeconds();
    }
    void setEnableRate(bool enabled) override { rateEnabled_ = enabled; }
    void setRate(float rate) override {
        if (!rateEnabled_) return;
        settle();
        base_ = currentTime();
        startedAt_ = nowSeconds();
        rate_ = rate;
    }
    float rate() const override { return rate_; }
    void loadDuration(std::function<void(Duration)> done) override {
        Duration report{Duration::Status::loaded, length_, std::nullopt};
        {
            std::lock_guard guard(shared_->lock);
            if (shared_->report) report = *shared_->report;
            if (shared_->hold) {
                shared_->held.emplace_back(std::move(done), report);
                return;
            }
        }
        QThreadPool::globalInstance()->start([done = std::move(done), report] { done(report); });
    }

private:
    // Playing past the end stops the player there.
    void settle() {
        if (playing_ && position() >= length_) {
            playing_ = false;
            base_ = length_;
        }
    }
    double position() const { return playing_ ? base_ + (nowSeconds() - startedAt_) * rate_ : base_; }

    std::shared_ptr<SimulatedAudioPlayback::Shared> shared_;
    QUrl url_;
    double length_;
    bool playing_ = false;
    bool rateEnabled_ = false;
    float rate_ = 1.0f;
    double base_ = 0;
    double startedAt_ = 0;
};

SimulatedAudioPlayback::SimulatedAudioPlayback() : shared_(std::make_shared<Shared>()) {}

std::shared_ptr<SimulatedAudioPlayback> SimulatedAudioPlayback::install() {
    auto playback = std::make_shared<SimulatedAudioPlayback>();
    AudioPlayer::install(playback);
    return playback;
}

std::expected<std::unique_ptr<AudioPlayer>, std::string> SimulatedAudioPlayback::open(const QUrl& file) {
    double length = 0;
    {
        std::lock_guard guard(shared_->lock);
        shared_->opened.push_back(file);
        if (auto reason = std::exchange(shared_->failNext, std::nullopt)) return std::unexpected(*reason);
        length = shared_->length;
    }
    return std::make_unique<SimulatedPlayer>(shared_, file, length);
}

void SimulatedAudioPlayback::failNextOpen(std::string reason) {
    std::lock_guard guard(shared_->lock);
    shared_->failNext = std::move(reason);
}

void SimulatedAudioPlayback::failPlay(std::optional<std::string> reason) {
    std::lock_guard guard(shared_->lock);
    shared_->playFailure = std::move(reason);
}

void SimulatedAudioPlayback::setLength(double seconds) {
    std::lock_guard guard(shared_->lock);
    shared_->length = seconds;
}

double SimulatedAudioPlayback::length() const {
    std::lock_guard guard(shared_->lock);
    return shared_->length;
}

void SimulatedAudioPlayback::setDurationReport(std::optional<AudioPlayer::Duration> report) {
    std::lock_guard guard(shared_->lock);
    shared_->report = std::move(report);
}

void SimulatedAudioPlayback::holdDurationReports(bool hold) {
    std::lock_guard guard(shared_->lock);
    shared_->hold = hold;
}

void SimulatedAudioPlayback::releaseDurationReports() {
    decltype(shared_->held) held;
    {
        std::lock_guard guard(shared_->lock);
        held.swap(shared_->held);
    }
    for (auto& [done, report] : held) done(report);
}

std::size_t SimulatedAudioPlayback::livePlayers() const {
    std::lock_guard guard(shared_->lock);
    return shared_->live.size();
}

std::vector<QUrl> SimulatedAudioPlayback::openedFiles() const {
    std::lock_guard guard(shared_->lock);
    return shared_->opened;
}

std::optional<float> SimulatedAudioPlayback::lastRate() const {
    std::lock_guard guard(shared_->lock);
    if (shared_->live.empty()) return std::nullopt;
    return shared_->live.back()->rate();
}

} // namespace velmora::platform::sim
