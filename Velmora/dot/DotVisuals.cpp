#include "Velmora/dot/DotVisuals.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>

#include <QPainter>
#include <QPainterPathStroker>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Rotating.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace dot_visuals {
namespace {

constexpr double kRingWidth = 4;
constexpr double kDiscSide = 40;
constexpr double kHaloSide = 48;
constexpr double kHaloWidth = 4;
constexpr double kHaloBlur = 5;
constexpr double kBlobBlur = 7;
constexpr double kIconSide = 20;
constexpr double kIconTrailingPadding = 2;
// The glowing dot is drawn into a 72-point square and shown in 74 points.
constexpr double kGlowRenderSide = 72;
constexpr double kGlowShownSide = 74;
constexpr double kGlowTurnSeconds = 6.5;
// Blobs reach beyond the disc; they are blurred on a larger canvas, then cut.
constexpr double kBlobCanvasMargin = 20;

struct Blob {
    const char* color;
    double diameter;
    double x;
    double y;
};
// Later blobs lie on top. Each is placed at the top-leading corner of the
// stack (as wide as the largest blob), moved by its offset, and the stack is
// centred on the disc.
constexpr std::array<Blob, 5> kBlobs{{
    {"oink", 24, 28, -12},
    {"peach", 44, -11, 7},
    {"links", 36, 9, -5},
    {"orchid", 36, 18, 15},
    {"frost", 31, -7, -4},
}};
constexpr double kBlobStackSide = 44;

struct Shadow {
    double opacity;
    double radius;
    double offsetY;
};
constexpr std::array<Shadow, 2> kDotShadows{{{0.20, 2, 2}, {0.10, 3, 6}}};

QPainterPath circle(QPointF centre, double radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// The disc (and halo) on a square of `side` points, centred.
QImage drawDisc(bool withGlow, double side, qreal ratio) {
    QImage image((QSizeF(side, side) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPointF centre(side / 2, side / 2);

    if (withGlow) {
        // The gradient's start and end are the same point, so every point lies
        // past its end and takes the end colour.
        QPainterPathStroker stroker;
        stroker.setWidth(kHaloWidth);
        const QPainterPath ring = stroker.createStroke(circle(centre, kHaloSide / 2));
        painter.drawImage(QPointF(0, 0), painting::shadow(ring, QSizeF(side, side), kHaloBlur, style::color("peach"), ratio));
    }

    // The blobs, blurred on a canvas with room around the disc.
    const double canvas = kDiscSide + 2 * kBlobCanvasMargin;
    const QPointF stackOrigin(kBlobCanvasMargin + (kDiscSide - kBlobStackSide) / 2,
                              kBlobCanvasMargin + (kDiscSide - kBlobStackSide) / 2);
    QImage blobs((QSizeF(canvas, canvas) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    blobs.fill(Qt::transparent);
    blobs.setDevicePixelRatio(ratio);
    {
        QPainter blobPainter(&blobs);
        for (const Blob& blob : kBlobs) {
            const QRectF rect(stackOrigin + QPointF(blob.x, blob.y), QSizeF(blob.diameter, blob.diameter));
            QPainterPath path;
            path.addEllipse(rect);
            blobPainter.drawImage(QPointF(0, 0),
                                  painting::shadow(path, QSizeF(canvas, canvas), kBlobBlur, style::color(blob.color), ratio));
        }
    }
    painter.save();
    painter.setClipPath(circle(centre, kDiscSide / 2));
    painter.drawImage(centre - QPointF(canvas / 2, canvas / 2), blobs);
    painter.restore();
    return image;
}

const QImage& discImage(bool withGlow, qreal ratio) {
    static std::map<std::pair<bool, qreal>, QImage> cache;
    auto& image = cache[{withGlow, ratio}];
    if (image.isNull()) image = drawDisc(withGlow, kGlowRenderSide, ratio);
    return image;
}

void paintRing(QPainter& painter, QPointF centre) {
    QPen pen(Qt::white, kRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, style::dotSize / 2.0, style::dotSize / 2.0);
}

const QImage& shadowImage(double side, qreal ratio) {
    static std::map<qreal, QImage> cache;
    auto& image = cache[ratio];
    // The ring's outer edge casts the shadow.
    if (image.isNull()) {
        image = dotShadows(circle(QPointF(side / 2, side / 2), (style::dotSize + kRingWidth) / 2), QSizeF(side, side), ratio);
    }
    return image;
}

} // namespace
} // namespace dot_visuals

QImage dotShadows(const QPainterPath& shape, QSizeF canvas, qreal devicePixelRatio) {
    QImage image((canvas * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    for (const dot_visuals::Shadow& s : dot_visuals::kDotShadows) {
        painter.drawImage(QPointF(0, 0), painting::shadow(shape.translated(0, s.offsetY), canvas, s.radius,
                                                          QColor::fromRgbF(0, 0, 0, s.opacity), devicePixelRatio));
    }
    return image;
}

// ---- InvokedDotView ----

InvokedDotView::InvokedDotView(bool withGlow, QWidget* parent) : QWidget(parent), withGlow_(withGlow) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(dot_visuals::kGlowRenderSide), int(dot_visuals::kGlowRenderSide));
}

void InvokedDotView::paintDisc(QPainter& painter, QPointF centre, bool withGlow, qreal devicePixelRatio) {
    const QImage& image = dot_visuals::discImage(withGlow, devicePixelRatio);
    painter.drawImage(centre - QPointF(dot_visuals::kGlowRenderSide / 2, dot_visuals::kGlowRenderSide / 2), image);
}

void InvokedDotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintDisc(painter, QRectF(rect()).center(), withGlow_, devicePixelRatioF());
}

// ---- InvokedDotGlowView ----

QImage InvokedDotGlowView::render(qreal devicePixelRatio) {
    QImage image((QSizeF(dot_visuals::kGlowRenderSide, dot_visuals::kGlowRenderSide) * devicePixelRatio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QPointF centre(dot_visuals::kGlowRenderSide / 2, dot_visuals::kGlowRenderSide / 2);
    InvokedDotView::paintDisc(painter, centre, true, devicePixelRatio);
    dot_visuals::paintRing(painter, centre);
    return image;
}

InvokedDotGlowView::InvokedDotGlowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(dot_visuals::kGlowShownSide), int(dot_visuals::kGlowShownSide));
    const qreal ratio = parent ? parent->devicePixelRatioF() : devicePixelRatioF();
    image_ = render(ratio);
    if (image_.isNull()) return;
    auto* picture = new QWidget;
    picture->setAttribute(Qt::WA_TranslucentBackground);
    picture->setFixedSize(int(dot_visuals::kGlowShownSide), int(dot_visuals::kGlowShownSide));
    // The image view shows the rendering centred at its own size.
    class ImageBox : public QWidget {
    public:
        ImageBox(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {}
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSizeF size = image_.deviceIndependentSize();
            painter.drawImage(QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2), image_);
        }
        QImage image_;
    };
    auto* box = new ImageBox(image_, picture);
    box->setGeometry(picture->rect());
    rotating_ = new RotatingNSView(picture, dot_visuals::kGlowShownSide, dot_visuals::kGlowShownSide, dot_visuals::kGlowTurnSeconds, this);
    rotating_->setObjectName("glow");
}

// ---- DotMainView ----

namespace dot_visuals {
namespace {

// The ring and the brand icon, above the disc or the turning glow.
class DotFace : public QWidget {
public:
    explicit DotFace(QWidget* parent) : QWidget(parent) {
        setObjectName("face");
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        paintRing(painter, centre);
        const qreal ratio = devicePixelRatioF();
        if (icon_.isNull() || iconRatio_ != ratio) {
            icon_ = style::icon("velmora-brand-icon", QSizeF(kIconSide, kIconSide), QColor(Qt::white), ratio);
            iconRatio_ = ratio;
        }
        // Padded on the trailing edge: the icon sits a point left of the centre.
        const QPointF topLeft(centre.x() - (kIconSide + kIconTrailingPadding) / 2, centre.y() - kIconSide / 2);
        painter.drawPixmap(topLeft, icon_);
    }

private:
    QPixmap icon_;
    qreal iconRatio_ = 0;
};

} // namespace
} // namespace dot_visuals

DotMainView::DotMainView(bool animate, QWidget* parent) : QWidget(parent) {
    setObjectName("dotMain");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(style::dotSize + 2 * outset, style::dotSize + 2 * outset);
    face_ = new dot_visuals::DotFace(this);
    face_->setGeometry(rect());
    setAnimate(animate);
}

QRect DotMainView::dotFrame() const { return QRect(outset, outset, style::dotSize, style::dotSize); }

void DotMainView::setAnimate(bool animate) {
    if (animate == animate_ && (glow_ != nullptr) == animate) return;
    animate_ = animate;
    if (animate_) {
        glow_ = new InvokedDotGlowView(this);
        glow_->move((width() - glow_->width()) / 2, (height() - glow_->height()) / 2);
        glow_->show();
        face_->raise();
    } else {
        delete glow_;
        glow_ = nullptr;
    }
    update();
}

void DotMainView::setShadowed(bool shadowed) {
    if (shadowed_ == shadowed) return;
    shadowed_ = shadowed;
    update();
}

void DotMainView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const qreal ratio = devicePixelRatioF();
    const QPointF centre = QRectF(dotFrame()).center();
    if (!style::windowsBlend()) {
        // The window is cut round the ring: every pixel of the cut is painted
        // (the ring is white), none is left half see-through, no shadow.
        const double cut = style::dotSize / 2.0 + dot_visuals::kRingWidth / 2 + 1;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, cut, cut);
        painter.restore();
    } else if (shadowed_) {
        const QImage& shadow = dot_visuals::shadowImage(width(), ratio);
        painter.drawImage(QPointF(0, 0), shadow);
    }
    // The turning glow is a child drawn over this; the still disc is painted here.
    if (!animate_) InvokedDotView::paintDisc(painter, centre, false, ratio);
}

} // namespace velmora::app
