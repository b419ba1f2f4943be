#include "Velmora/ui/helpers/Loading.h"

#include <QEvent>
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
