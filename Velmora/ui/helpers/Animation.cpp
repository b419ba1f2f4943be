#include "Velmora/ui/helpers/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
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

namespace {

// rlottie's path elements; a cubic takes three points, a close none.
enum PathElement : char { moveTo = 0, lineTo = 1, cubicTo = 2, close = 3 };

// `coordinates` holds x, y pairs; a path that runs short of points ends there.
QPainterPath pathOf(const float* coordinates, std::size_t coordinateCount, const char* elements, std::size_t elementCount) {
    QPainterPath path;
    std::size_t next = 0;
    const auto take = [&](int points) { return next + 2 * static_cast<std::size_t>(points) <= coordinateCount; };
    const auto point = [&] {
        const QPointF p(coordinates[next], coordinates[next + 1]);
        next += 2;
        return p;
    };
    for (std::size_t i = 0; i < elementCount; ++i) {
        switch (elements[i]) {
        case moveTo:
            if (!take(1)) return path;
            path.moveTo(point());
            break;
        case lineTo:
            if (!take(1)) return path;
            path.lineTo(point());
            break;
        case cubicTo: {
            if (!take(3)) return path;
            const QPointF c1 = point(), c2 = point(), end = point();
            path.cubicTo(c1, c2, end);
            break;
        }
        case close:
            path.closeSubpath();
            break;
        default:
            return path;
        }
    }
    return path;
}

QBrush brushOf(const LOTNode& node) {
    if (node.mBrushType != BrushGradient) return QColor(node.mColor.r, node.mColor.g, node.mColor.b, node.mColor.a);
    const auto& g = node.mGradient;
    QGradientStops stops;
    for (std::size_t i = 0; i < g.stopCount; ++i) {
        const LOTGradientStop& stop = g.stopPtr[i];
        stops.append({std::clamp<qreal>(stop.pos, 0, 1), QColor(stop.r, stop.g, stop.b, stop.a)});
    }
    if (g.type == GradientRadial) {
        QRadialGradient radial(QPointF(g.center.x, g.center.y), g.cradius, QPointF(g.focal.x, g.focal.y), g.fradius);
        radial.setStops(stops);
        return radial;
    }
    QLinearGradient linear(QPointF(g.start.x, g.start.y), QPointF(g.end.x, g.end.y));
    linear.setStops(stops);
    return linear;
}

void paintNode(QPainter& painter, const LOTNode& node) {
    QPainterPath path = pathOf(node.mPath.ptPtr, node.mPath.ptCount, node.mPath.elmPtr, node.mPath.elmCount);
    if (path.isEmpty()) return;
    const QBrush brush = brushOf(node);
    if (!node.mStroke.enable) {
        path.setFillRule(node.mFillRule == FillEvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        painter.fillPath(path, brush);
        return;
    }
    QPen pen(brush, node.mStroke.width);
    pen.setCapStyle(node.mStroke.cap == CapRound ? Qt::RoundCap : node.mStroke.cap == CapSquare ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(node.mStroke.join == JoinRound ? Qt::RoundJoin : node.mStroke.join == JoinBevel ? Qt::BevelJoin : Qt::MiterJoin);
    pen.setMiterLimit(node.mStroke.miterLimit);
    if (node.mStroke.dashArraySize >= 2 && node.mStroke.width > 0) {
        // Dash lengths count in pen widths for Qt; rlottie gives them in pixels.
        QList<qreal> dashes;
        for (int i = 0; i + 1 < node.mStroke.dashArraySize; ++i) dashes.append(node.mStroke.dashArray[i] / node.mStroke.width);
        if (dashes.size() % 2) dashes.append(dashes.back());
        pen.setDashPattern(dashes);
    }
    painter.strokePath(path, pen);
}

// Node colours already carry the opacity of the layers above them; rlottie
// gives layers back to front, each layer's shapes in drawing order. Masks and
// mattes are not drawn: the bundled animations have none.
void paintLayer(QPainter& painter, const LOTLayerNode& layer) {
    if (!layer.mVisible) return;
    painter.save();
    if (layer.mClipPath.elmCount > 0) {
        painter.setClipPath(pathOf(layer.mClipPath.ptPtr, layer.mClipPath.ptCount, layer.mClipPath.elmPtr, layer.mClipPath.elmCount),
                            Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < layer.mNodeList.size; ++i) paintNode(painter, *layer.mNodeList.ptr[i]);
    for (std::size_t i = 0; i < layer.mLayerList.size; ++i) paintLayer(painter, *layer.mLayerList.ptr[i]);
    painter.restore();
}

} // namespace

void VectorAnimation::render(std::size_t frame, std::uint32_t* pixels, std::size_t width, std::size_t height,
                             std::size_t bytesPerLine) {
    // Drawn here from rlottie's description of the frame rather than by its
    // rasterizer, which would keep a thread per core for the process's life.
    const LOTLayerNode* tree = lottie_.lottie_animation_render_tree(animation_, frame, width, height);
    if (!tree) return;
    QImage target(reinterpret_cast<uchar*>(pixels), static_cast<int>(width), static_cast<int>(height),
                  static_cast<qsizetype>(bytesPerLine), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLayer(painter, *tree);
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
