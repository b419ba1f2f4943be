#include "VelmoraKit/ui/ImageHelpers.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QRegion>
#include <QStyleFactory>
#include <QTextEdit>
#include <QWidget>

#include "Platform/Bundle.h"
#include "Platform/Workspace.h"
#include "VelmoraKit/cloud/NetworkModule.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/System.h"

namespace velmora {
namespace {

Atomic<std::map<std::string, NSImage>>& iconCache() {
    static Atomic<std::map<std::string, NSImage>> cache;
    return cache;
}

NSImage loadShippedImage(const char* name) {
    auto dir = platform::Bundle::resourcesDirectory();
    if (!dir) return {};
    return NSImage(QImage(QString::fromStdString((*dir / "images" / (std::string(name) + ".png")).string())));
}

} // namespace

NSImage::NSImage(QImage bitmap) : bitmap_(std::move(bitmap)), size_(bitmap_.deviceIndependentSize()) {}

std::optional<NSImage> NSImage::getIconFor(const std::string& bundleIdentifier) {
    // The whole look-up holds the cache, so one icon is never loaded twice.
    return iconCache().mutate([&](std::map<std::string, NSImage>& cache) -> std::optional<NSImage> {
        if (auto it = cache.find(bundleIdentifier); it != cache.end()) return it->second;
        auto workspace = platform::Workspace::shared();
        auto app = workspace->urlForApplication(bundleIdentifier);
        if (!app) return std::nullopt;
        auto data = workspace->iconForFile(*app);
        QImage image;
        if (data) image.loadFromData(*data);
        if (image.isNull()) {
            cache.erase(bundleIdentifier);
            return std::nullopt;
        }
        NSImage icon(std::move(image));
        cache[bundleIdentifier] = icon;
        return icon;
    });
}

const NSImage& NSImage::defaultAppIcon() {
    static const NSImage image = loadShippedImage("default-app-icon");
    return image;
}

const NSImage& NSImage::avatar() {
    static const NSImage image = loadShippedImage("default-avatar");
    return image;
}

const std::string& NSImage::defaultAppIconBase64Encoded() {
    // A function-local static: the first read is safe against concurrent readers.
    static const std::string text = [] {
        std::ifstream in(System::getVelmoraKitDirectory() / "Resources" / "defaultAppIconBase64Encoded.txt",
                         std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return QString::fromUtf8(out.str()).toStdString();
    }();
    return text;
}

void NSImage::downloadFromURL(const QUrl& url, DownloadCompletion completion, qint64 maxBytes) {
    auto finish = [completion](std::optional<NSImage> image) {
        if (completion) completion(std::move(image));
    };
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == "127.0.0.1" || host == "localhost" || host == "::1";
    if (!url.isValid() || !(scheme == "https" || (scheme == "http" && loopback))) {
        Log::warn("imageDownloadRefused", [&] { return "refusing to download an image over " + scheme.toStdString(); });
        QTimer::singleShot(0, [finish] { finish(std::nullopt); });
        return;
    }
    auto module = cloud::NetworkModule::shared();
    if (!module) {
        Log::warn("imageDownloadFailed", [&] { return module.error(); });
        QTimer::singleShot(0, [finish] { finish(std::nullopt); });
        return;
    }
    (*module)->download(url, maxBytes, [finish](std::expected<QByteArray, std::string> data) {
        std::optional<NSImage> result;
        if (data) {
            QImage image;
            if (image.loadFromData(*data)) result = NSImage(std::move(image));
        } else {
            Log::warn("imageDownloadFailed", [&] { return data.error(); });
        }
        finish(std::move(result));
    });
}

void NSImage::getAvatar(const std::optional<QUrl>& url, DownloadCompletion completion) {
    if (!url) {
        QTimer::singleShot(0, [completion] {
            if (completion) completion(std::nullopt);
        });
        return;
    }
    downloadFromURL(*url, std::move(completion));
}

NSImage NSImage::roundCorners(double width, double height) const {
    const QSize pixels = bitmap_.size();
    QImage target(pixels, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // Points to pixels of the receiver.
        const double sx = size_.width() > 0 ? pixels.width() / size_.width() : 1.0;
        const double sy = size_.height() > 0 ? pixels.height() / size_.height() : 1.0;
        QPainterPath clip;
        clip.setFillRule(Qt::OddEvenFill);
        clip.addEllipse(QRectF(0, 0, width * sx, height * sy));
        painter.setClipPath(clip);
        painter.drawImage(QPointF(0, 0), bitmap_);
    }
    NSImage result(std::move(target));
    result.setSize(size_);
    return result;
}

void NSImage::resizeToFit(int desiredWidth, int desiredHeight) {
    const double w0 = size_.width();
    const double h0 = size_.height();
    double d = 1.0;
    // Repeated addition, as the divisors are defined; a box of 0 ends once both parts reach 0.
    while (std::trunc(w0 / d) > desiredWidth || std::trunc(h0 / d) > desiredHeight) d += 0.1;
    size_ = QSizeF(w0 / d, h0 / d);
}

NSImage NSImage::resized(double w, double h) const {
    QImage target(QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))),
                  QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, w, h), bitmap_, QRectF(QPointF(0, 0), bitmap_.size()));
    }
    NSImage result(std::move(target));
    result.setSize(QSizeF(w, h));
    return result;
}

std::optional<std::string> NSImage::base64encoded() const {
    if (bitmap_.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap_.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
    return "data:image/png;base64," + png.toBase64().toStdString();
}

namespace {

// Keeps a widget's mask rounded at the chosen corners as it is resized.
class CornerMasker final : public QObject {
public:
    CornerMasker(QWidget* view, std::uint32_t corners) : QObject(view), view_(view), corners_(corners) {
        view->installEventFilter(this);
        apply();
    }
    void setCorners(std::uint32_t corners) {
        corners_ = corners;
        apply();
    }
    static constexpr double radius = 10.0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Resize) apply();
        return false;
    }

private:
    void apply() {
        const QRectF r = view_->rect();
        if (r.isEmpty()) return;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Corners not asked for stay square.
        const double d = radius * 2;
        if (!(corners_ & CACornerMask::minXMaxY)) path.addRect(QRectF(r.left(), r.top(), d, d));
        if (!(corners_ & CACornerMask::maxXMaxY)) path.addRect(QRectF(r.right() + 1 - d, r.top(), d, d));
        if (!(corners_ & CACornerMask::minXMinY)) path.addRect(QRectF(r.left(), r.bottom() + 1 - d, d, d));
        if (!(corners_ & CACornerMask::maxXMinY)) path.addRect(QRectF(r.right() + 1 - d, r.bottom() + 1 - d, d, d));
        path.setFillRule(Qt::WindingFill);
        view_->setMask(QRegion(path.simplified().toFillPolygon().toPolygon()));
    }
    QWidget* view_;
    std::uint32_t corners_;
};

class NoFocusRingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Hidden characters as the desktop's password fields show them: a bullet,
    // not the large filled circle a fallback font draws for the default.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return u'\u2022';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (qobject_cast<QLineEdit*>(widget)) widget->setAttribute(Qt::WA_MacShowFocusRect, false);
    }
};

// Set on one field whose caret is painted by a CaretPainter: Qt draws the caret
// with the text pen, so the field's own caret is given no width. It keeps the
// rule that text fields draw no focus ring.
class NoCaretStyle final : public NoFocusRingStyle {
public:
    using NoFocusRingStyle::NoFocusRingStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) return 0;
        return NoFocusRingStyle::pixelMetric(metric, option, widget);
    }
};

// A fresh instance of the style the widget follows (a proxy owns its base);
// null leaves the proxy to the platform's default style.
QStyle* freshStyleLike(const QWidget& widget) {
    for (const QStyle* style : {widget.style(), QApplication::style()}) {
        while (auto* proxy = qobject_cast<const QProxyStyle*>(style)) style = proxy->baseStyle();
        if (style && !style->name().isEmpty()) {
            if (QStyle* fresh = QStyleFactory::create(style->name())) return fresh;
        }
    }
    return nullptr;
}

// Paints the caret of a field (whose own caret is hidden) in its colour, after
// the surface the field paints on has painted itself, while the field has
// focus and is editable, blinking at the application's cursor flash time.
class CaretPainter final : public QObject {
public:
    CaretPainter(QWidget& field, QWidget& surface, int width, QColor color)
        : QObject(&field), field_(&field), surface_(&surface), width_(std::max(width, 1)), color_(color) {
        connect(&blink_, &QTimer::timeout, this, [this] {
            visible_ = !visible_;
            updateCaret();
        });
        field.installEventFilter(this);
        if (&surface != &field) surface.installEventFilter(this);
        if (field.hasFocus()) restartBlink();
        updateCaret();
    }

    static CaretPainter* of(QWidget& field) {
        for (auto* child : field.children()) {
            if (auto* painter = dynamic_cast<CaretPainter*>(child)) return painter;
        }
        return nullptr;
    }

    void setColor(const QColor& color) {
        color_ = color;
        updateCaret();
    }

    // Shows the caret at once and blinks from there, as after every move.
    void restartBlink() {
        visible_ = true;
        const int flash = QApplication::cursorFlashTime();
        if (flash > 0 && field_->hasFocus()) {
            blink_.start(flash / 2);
        } else {
            blink_.stop();
        }
        updateCaret();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            restartBlink();
            return false;
        }
        if (watched != surface_ || event->type() != QEvent::Paint || inPaint_) return false;
        // Let the surface (and its other filters) paint first, then draw over it.
        inPaint_ = true;
        QCoreApplication::sendEvent(surface_, event);
        inPaint_ = false;
        painted_ = QRect();
        if (visible_ && field_->hasFocus() && editable()) {
            painted_ = caretRect();
            QPainter painter(surface_);
            painter.fillRect(painted_, color_);
        }
        return true;
    }

private:
    bool editable() const {
        if (auto* line = qobject_cast<QLineEdit*>(field_)) return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(field_)) return !text->isReadOnly();
        return true;
    }

    // The insertion point in the surface's coordinates: the field reports it
    // centred in its cursor rectangle.
    QRect caretRect() const {
        const QRectF area = field_->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
        if (area.isNull()) return {};
        return QRect(qRound(area.center().x()), qRound(area.top()), width_, qRound(area.height()));
    }

    void updateCaret() {
        surface_->update(painted_.united(caretRect()));
    }

    QWidget* field_;
    QWidget* surface_;
    int width_;
    QColor color_;
    QTimer blink_;
    QRect painted_;
    bool visible_ = true;
    bool inPaint_ = false;
};

} // namespace

void NSView::setBackgroundColor(QWidget& view, const QColor& color) {
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(view.backgroundRole(), color);
    view.setPalette(palette);
}

void NSView::setCornerStyle(QWidget& view, double, const std::vector<CACornerMask::Corners>& corners) {
    const auto mask = CACornerMask::mapCorners(corners);
    for (auto* child : view.children()) {
        if (auto* existing = dynamic_cast<CornerMasker*>(child)) {
            existing->setCorners(mask);
            return;
        }
    }
    new CornerMasker(&view, mask);
}

NSTextField::FocusRingType NSTextField::focusRingType(const QLineEdit&) { return FocusRingType::none; }

void NSTextField::setFocusRingType(QLineEdit& field, FocusRingType) {
    field.setAttribute(Qt::WA_MacShowFocusRect, false);
}

void NSTextField::installNoFocusRingStyle(QApplication& app) {
    if (dynamic_cast<NoFocusRingStyle*>(app.style())) return;
    app.setStyle(new NoFocusRingStyle());
}

void NSTextField::customizeCaretColor(QLineEdit& field, const QColor& caretColor) {
    const QWidget* window = field.window();
    if (!window || !window->isVisible()) return;
    if (auto* painter = CaretPainter::of(field)) {
        painter->setColor(caretColor);
        return;
    }
    const int width = field.style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, &field);
    auto* style = new NoCaretStyle(freshStyleLike(field));
    style->setParent(&field);
    field.setStyle(style);
    auto* painter = new CaretPainter(field, field, width, caretColor);
    QObject::connect(&field, &QLineEdit::cursorPositionChanged, painter, &CaretPainter::restartBlink);
}

void NSTextView::customizeCaretColor(QTextEdit& view, const QColor& caretColor) {
    if (auto* painter = CaretPainter::of(view)) {
        painter->setColor(caretColor);
        return;
    }
    const int width = view.cursorWidth();
    view.setCursorWidth(0);
    auto* painter = new CaretPainter(view, *view.viewport(), width, caretColor);
    QObject::connect(&view, &QTextEdit::cursorPositionChanged, painter, &CaretPainter::restartBlink);
}

} // namespace velmora
