#include "Velmora/ui/helpers/Loading.h"

#include <list>

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QStackedLayout>

#include "Velmora/ui/helpers/Animation.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace {
constexpr std::string_view shimmerGround = "#CCCCD0";
}

// ---- Loading shape ----

LoadingShape::LoadingShape(std::optional<double> width, std::optional<double> height, Shape clipShape,
                           QWidget* parent)
    : QWidget(parent), width_(width), height_(height) {
    const QSizeF start(width.value_or(0), height.value_or(0));
    animation_ = new AnimationView({AnimationFileName::shimmer, AnimationLoopMode::loop,
                                    AnimationContentMode::aspectFill, 1, start, style::hex(shimmerGround), true},
                                   this);
    animation_->setClip(std::move(clipShape));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMaximumSize(width ? static_cast<int>(*width) : QWIDGETSIZE_MAX, height ? static_cast<int>(*height) : QWIDGETSIZE_MAX);
    if (width) setMinimumWidth(static_cast<int>(*width));
    if (height) setMinimumHeight(static_cast<int>(*height));
}

LoadingShape::Shape LoadingShape::roundedRectangle(double cornerRadius) {
    return [cornerRadius](QSizeF size) { return painting::roundedRect(QRectF(QPointF(), size), cornerRadius); };
}

LoadingShape::Shape LoadingShape::circle() {
    return [](QSizeF size) {
        QPainterPath path;
        const double d = std::min(size.width(), size.height());
        path.addEllipse(QRectF((size.width() - d) / 2, (size.height() - d) / 2, d, d));
        return path;
    };
}

void LoadingShape::resizeEvent(QResizeEvent*) {
    // The shimmer takes the given sizes, or the space offered where one is missing.
    const QSize size(width_ ? static_cast<int>(*width_) : width(), height_ ? static_cast<int>(*height_) : height());
    animation_->resizeTo(size);
    animation_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

// ---- Shimmer frames for painters ----

namespace {

std::shared_ptr<VectorAnimation> shimmerAnimation() {
    return AnimationPlayerView::load(rawValue(AnimationFileName::shimmer));
}

// Composed frames (ground and shimmer), least recently used first.
struct ShimmerCache {
    std::list<std::pair<QString, QImage>> frames;
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> index;
    std::size_t bytes = 0;
};

ShimmerCache& shimmerCache() {
    static ShimmerCache cache;
    return cache;
}

} // namespace

int ShimmerFrames::count() {
    auto animation = shimmerAnimation();
    return animation ? static_cast<int>(animation->totalFrame()) : 0;
}

double ShimmerFrames::interval() {
    auto animation = shimmerAnimation();
    return animation && animation->frameRate() > 0 ? 1.0 / animation->frameRate() : 1.0 / 30;
}

std::size_t ShimmerFrames::cachedBytes() { return shimmerCache().bytes; }

void ShimmerFrames::paint(QPainter& p, const QRectF& rect, const QPainterPath& clip, int frame) {
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    const QSize pixels = (rect.size() * ratio).toSize();
    if (pixels.isEmpty()) return;
    const int frames = count();
    frame = frames > 0 ? ((frame % frames) + frames) % frames : 0;
    auto& cache = shimmerCache();
    const QString key = QStringLiteral("%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(frame);
    auto found = cache.index.find(key);
    if (found != cache.index.end()) {
        cache.frames.splice(cache.frames.end(), cache.frames, *found);
    } else {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(style::hex(shimmerGround));
        if (auto animation = shimmerAnimation()) {
            QPainter painter(&image);
            painter.drawImage(QPoint(), renderAnimationFrame(*animation, static_cast<std::size_t>(frame), pixels, AnimationContentMode::aspectFill));
        }
        cache.bytes += static_cast<std::size_t>(image.sizeInBytes());
        cache.frames.emplace_back(key, std::move(image));
        cache.index.insert(key, std::prev(cache.frames.end()));
        while (cache.bytes > capacityBytes && cache.frames.size() > 1) {
            cache.bytes -= static_cast<std::size_t>(cache.frames.front().second.sizeInBytes());
            cache.index.remove(cache.frames.front().first);
            cache.frames.pop_front();
        }
    }
    QImage& image = cache.frames.back().second;
    image.setDevicePixelRatio(ratio);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(clip, Qt::IntersectClip);
    p.drawImage(rect.topLeft(), image);
    p.restore();
}

// ---- Loading state ----

LoadingStateManager::LoadingStateManager(QWidget* content, QWidget* loading, QWidget* idleView, QWidget* error,
                                         QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), views_{content, loading, error, idleView} {
    stack_->setContentsMargins(0, 0, 0, 0);
    for (QWidget* view : views_) stack_->addWidget(view);
    show(Shown::idle);
}

QWidget* LoadingStateManager::currentView() const { return views_[static_cast<int>(shown_)]; }

void LoadingStateManager::show(Shown shown) {
    shown_ = shown;
    stack_->setCurrentWidget(views_[static_cast<int>(shown)]);
}

// ---- Remote image ----

RemoteImage::RemoteImage(QUrl url, QWidget* placeholder, Content content, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), placeholder_(placeholder), makeContent_(std::move(content)),
      stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(placeholder_);
    placeholder_->installEventFilter(this);
}

bool RemoteImage::eventFilter(QObject* watched, QEvent* event) {
    // Either branch coming on screen fetches the image again.
    if (event->type() == QEvent::Show && (watched == placeholder_ || watched == content_.data())) {
        QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
    }
    return false;
}

void RemoteImage::load() {
    QPointer<RemoteImage> self(this);
    NSImage::downloadFromURL(url_, [self](std::optional<NSImage> image) {
        // Nothing happens for a failed request or bytes that are no image,
        // nor once the view is gone.
        if (!self || !image) return;
        self->received(image->bitmap());
    });
}

void RemoteImage::received(const QImage& image) {
    imageData_ = image;
    QWidget* next = makeContent_ ? makeContent_(image) : nullptr;
    if (!next) return;
    QWidget* previous = content_;
    content_ = next;
    stack_->addWidget(next);
    // Only the content branch's own appearance fetches; a newer answer
    // redraws the branch already on screen without fetching again.
    if (!previous) next->installEventFilter(this);
    stack_->setCurrentWidget(next);
    if (previous) {
        next->installEventFilter(this);
        stack_->removeWidget(previous);
        previous->deleteLater();
    }
}

} // namespace velmora::app
