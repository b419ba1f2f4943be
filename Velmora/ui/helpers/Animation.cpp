#include "Velmora/ui/helpers/Animation.h"

#include <cmath>
#include <cstdio>
#include <map>

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <mutex>

#include "Platform/Bundle.h"
#include "Platform/Lottie.h"
#include "VelmoraKit/core/Log.h"
#include "Velmora/ui/helpers/OnScreen.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr std::pair<AnimationFileName, std::string_view> fileNames[] = {
    {AnimationFileName::ask_loading, "ask_loading"},
    {AnimationFileName::shimmer, "shimmer"},
    {AnimationFileName::rotating_dots, "rotating_dots"},
    {AnimationFileName::wave, "wave"},
};
constexpr int waveLeadingPadding = -4;

} // namespace

// ---- Animation ----

std::shared_ptr<VectorAnimation> VectorAnimation::fromFile(const std::string& path) {
    const platform::Lottie* lottie = platform::Lottie::get();
    if (!lottie) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            Log::error("lottieUnavailable", [] { return "rlottie is unavailable: " + platform::Lottie::unavailableReason(); });
        });
        return nullptr;
    }
    Lottie_Animation_S* animation = lottie->lottie_animation_from_file(path.c_str());
    if (!animation) return nullptr;
    return std::shared_ptr<VectorAnimation>(new VectorAnimation(*lottie, animation));
}

VectorAnimation::~VectorAnimation() { lottie_.lottie_animation_destroy(animation_); }

std::size_t VectorAnimation::totalFrame() const { return lottie_.lottie_animation_get_totalframe(animation_); }

double VectorAnimation::frameRate() const { return lottie_.lottie_animation_get_framerate(animation_); }

void VectorAnimation::size(std::size_t& width, std::size_t& height) const {
    lottie_.lottie_animation_get_size(animation_, &width, &height);
}

void VectorAnimation::render(std::size_t frame, std::uint32_t* pixels, std::size_t width, std::size_t height,
                             std::size_t bytesPerLine) {
    lottie_.lottie_animation_render(animation_, frame, pixels, width, height, bytesPerLine);
}

std::string_view rawValue(AnimationFileName name) {
    for (const auto& [n, raw] : fileNames) {
        if (n == name) return raw;
    }
    return {};
}

std::optional<AnimationFileName> animationFileNameFromRaw(std::string_view raw) {
    for (const auto& [n, r] : fileNames) {
        if (r == raw) return n;
    }
    return std::nullopt;
}

// ---- Player ----

AnimationPlayerView::AnimationPlayerView(QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)), screen_(new OnScreenWatch(this, [this](bool) { followScreen(); })) {
    setAttribute(Qt::WA_TranslucentBackground);
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { advance(); });
}

AnimationPlayerView::~AnimationPlayerView() = default;

std::shared_ptr<VectorAnimation> AnimationPlayerView::load(std::string_view name) {
    // Main thread only, like every view.
    static std::map<std::string, std::shared_ptr<VectorAnimation>, std::less<>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto dir = platform::Bundle::resourcesDirectory();
    if (!dir || name.empty() || name.find('/') != std::string_view::npos) return nullptr;
    std::shared_ptr<VectorAnimation> animation =
        VectorAnimation::fromFile((*dir / "animations" / (std::string(name) + ".json")).string());
    if (!animation || animation->totalFrame() == 0) return nullptr;
    cache.emplace(std::string(name), animation);
    return animation;
}

void AnimationPlayerView::setAnimation(std::shared_ptr<VectorAnimation> animation) {
    animation_ = std::move(animation);
    frame_ = 0;
    update();
}

void AnimationPlayerView::setContentMode(AnimationContentMode mode) {
    contentMode_ = mode;
    update();
}

void AnimationPlayerView::setSpeed(double speed) { speed_ = speed; }
void AnimationPlayerView::setLoopMode(AnimationLoopMode mode) { loopMode_ = mode; }

std::size_t AnimationPlayerView::totalFrames() const { return animation_ ? animation_->totalFrame() : 0; }

void AnimationPlayerView::play() {
    if (!animation_) return;
    if (!style::animationsEnabled()) {
        playing_ = false;
        followScreen();
        if (loopMode_ == AnimationLoopMode::playOnce) frame_ = static_cast<double>(totalFrames() - 1);
        update();
        return;
    }
    playing_ = true;
    followScreen();
}

void AnimationPlayerView::stop() {
    playing_ = false;
    followScreen();
    frame_ = 0;
    update();
}

bool AnimationPlayerView::isTicking() const { return timer_->isActive(); }

void AnimationPlayerView::followScreen() {
    // A view nobody sees (a stacked-away page, a minimised or covered
    // window) would wake the main thread at the frame rate for nothing.
    if (playing_ && animation_ && screen_->onScreen()) {
        if (!timer_->isActive()) timer_->start(static_cast<int>(std::max(1.0, 1000.0 / animation_->frameRate())));
    } else {
        timer_->stop();
    }
}

void AnimationPlayerView::advance() {
    const double last = static_cast<double>(totalFrames()) - 1;
    if (last < 0) {
        playing_ = false;
        followScreen();
        return;
    }
    frame_ += speed_;
    if (frame_ > last || frame_ < 0) {
        if (loopMode_ == AnimationLoopMode::loop) {
            frame_ = std::fmod(frame_ + last + 1, last + 1);
        } else {
            frame_ = std::clamp(frame_, 0.0, last);
            playing_ = false;
            followScreen();
        }
    }
    update();
}

QImage renderAnimationFrame(VectorAnimation& animation, std::size_t frame, QSize box, AnimationContentMode mode) {
    if (box.isEmpty()) return {};
    std::size_t aw = 0, ah = 0;
    animation.size(aw, ah);
    QSizeF target = box;
    if (mode == AnimationContentMode::aspectFill && aw > 0 && ah > 0) {
        // Rendered large enough to cover the box, then cropped to it.
        target = QSizeF(aw, ah).scaled(QSizeF(box), Qt::KeepAspectRatioByExpanding);
    }
    const QSize pixels = target.toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    animation.render(frame, reinterpret_cast<std::uint32_t*>(image.bits()), static_cast<std::size_t>(pixels.width()),
                     static_cast<std::size_t>(pixels.height()), static_cast<std::size_t>(image.bytesPerLine()));
    if (pixels != box) {
        const QPoint offset((pixels.width() - box.width()) / 2, (pixels.height() - box.height()) / 2);
        image = image.copy(QRect(offset, box));
    }
    return image;
}

QImage AnimationPlayerView::renderedFrame() const {
    if (!animation_ || size().isEmpty()) return {};
    const qreal dpr = devicePixelRatioF();
    QImage image = renderAnimationFrame(*animation_, static_cast<std::size_t>(frame_), (QSizeF(size()) * dpr).toSize(), contentMode_);
    image.setDevicePixelRatio(dpr);
    return image;
}

void AnimationPlayerView::setClip(Clip clip) {
    clip_ = std::move(clip);
    update();
}

void AnimationPlayerView::paintEvent(QPaintEvent*) {
    const QImage frame = renderedFrame();
    if (frame.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (clip_) painter.setClipPath(clip_(size()));
    painter.drawImage(QPointF(), frame);
}

// ---- View ----

AnimationView::AnimationView(const AnimationSettings& settings, QWidget* parent)
    : QWidget(parent), player_(new AnimationPlayerView(this)), background_(settings.backgroundColor) {
    setFixedSize(settings.size.toSize());
    player_->setGeometry(rect());
    if (auto animation = AnimationPlayerView::load(rawValue(settings.fileName))) {
        player_->setAnimation(std::move(animation));
        player_->setContentMode(settings.contentMode);
        player_->setSpeed(settings.speed);
        player_->setLoopMode(settings.loopMode);
        if (settings.play) player_->play();
        else player_->stop();
    } else {
        std::printf("Could not load the JSON animation file %s\n", std::string(rawValue(settings.fileName)).c_str());
        std::fflush(stdout);
    }
}

void AnimationView::updateAnimation(bool play, double speed, AnimationLoopMode loopMode) {
    if (play) player_->play();
    else player_->stop();
    player_->setSpeed(speed);
    player_->setLoopMode(loopMode);
}

void AnimationView::resizeTo(QSize size) {
    setFixedSize(size);
    player_->setGeometry(rect());
}

void AnimationView::setClip(AnimationPlayerView::Clip clip) {
    clip_ = clip;
    player_->setClip(std::move(clip));
    update();
}

void AnimationView::paintEvent(QPaintEvent*) {
    if (!background_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (clip_) painter.fillPath(clip_(size()), *background_);
    else painter.fillRect(rect(), *background_);
}

LoadingIndicator::LoadingIndicator(QSizeF size, QWidget* parent)
    : AnimationView({AnimationFileName::ask_loading, AnimationLoopMode::loop, AnimationContentMode::aspectFit, 1, size,
                     std::nullopt, true},
                    parent) {}

RotatingLoadingView::RotatingLoadingView(QSizeF size, QWidget* parent)
    : AnimationView({AnimationFileName::rotating_dots, AnimationLoopMode::loop, AnimationContentMode::aspectFit, 1,
                     size, std::nullopt, true},
                    parent) {}

TranscriptWaveView::TranscriptWaveView(std::optional<bool> stopped, QSizeF size, QWidget* parent)
    : QWidget(parent) {
    animation_ = new AnimationView({AnimationFileName::wave,
                                    stopped.value_or(false) ? AnimationLoopMode::playOnce : AnimationLoopMode::loop,
                                    AnimationContentMode::aspectFit, 1, size, std::nullopt, !stopped.has_value()},
                                   this);
    // A negative leading padding: the frame is 4 narrower and the wave
    // reaches 4 past its leading edge.
    setFixedSize(std::max(0, static_cast<int>(size.width()) + waveLeadingPadding), static_cast<int>(size.height()));
    animation_->move(waveLeadingPadding, 0);
}

void TranscriptWaveView::setStopped(std::optional<bool> stopped) {
    animation_->updateAnimation(!stopped.has_value(), 1,
                       stopped.value_or(false) ? AnimationLoopMode::playOnce : AnimationLoopMode::loop);
}

} // namespace velmora::app
