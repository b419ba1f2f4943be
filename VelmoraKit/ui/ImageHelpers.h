#pragma once
// Images with a size in points (which may differ from their pixels), the
// application icons of installed applications with a process-wide cache,
// fitting, redrawing, elliptical crops and PNG data URLs; and the styling of
// views and text fields.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <functional>

#include <QImage>
#include <QSizeF>
#include <QUrl>

#include "VelmoraKit/system/AppKitHelpers.h"

class QWidget;
class QLineEdit;
class QTextEdit;
class QColor;
class QApplication;

namespace velmora {

class NSImage {
public:
    NSImage() = default;
    // Sized in points by the bitmap's pixels and device pixel ratio.
    explicit NSImage(QImage bitmap);

    const QImage& bitmap() const { return bitmap_; }
    bool isNull() const { return bitmap_.isNull(); }
    QSizeF size() const { return size_; }
    void setSize(QSizeF size) { size_ = size; }
    double width() const { return size_.width(); }
    double height() const { return size_.height(); }

    // The icon of the installed application, cached for the process; absent
    // when it is not installed (a later call finds it once it is).
    static std::optional<NSImage> getIconFor(const std::string& bundleIdentifier);
    // Shipped images "default-app-icon" and "default-avatar" (null when missing).
    static const NSImage& defaultAppIcon();
    static const NSImage& avatar();
    // The default icon as a data URL, from the framework's own resources ("" when missing).
    static const std::string& defaultAppIconBase64Encoded();

    // Fetches an image without blocking: https only (plain http only to this
    // machine), at most `maxBytes`, never to a less safe redirect. The
    // completion runs later on the calling thread (which needs an event loop);
    // absent on any failure or when the data is no image.
    static constexpr qint64 maxDownloadBytes = 10 * 1024 * 1024;
    using DownloadCompletion = std::function<void(std::optional<NSImage>)>;
    static void downloadFromURL(const QUrl& url, DownloadCompletion completion, qint64 maxBytes = maxDownloadBytes);
    static void getAvatar(const std::optional<QUrl>& url, DownloadCompletion completion);

    // The receiver drawn into the ellipse inscribed in (0, 0, width, height).
    NSImage roundCorners(double width, double height) const;
    // Shrinks the size in points (not the pixels) by the first divisor
    // 1.0, 1.1, 1.2, ... that fits both whole parts into the box.
    void resizeToFit(int desiredWidth, int desiredHeight);
    // A new bitmap of w by h with the receiver drawn into it.
    NSImage resized(double w, double h) const;
    // "data:image/png;base64,..." of the PNG form; absent for an empty image.
    std::optional<std::string> base64encoded() const;

private:
    QImage bitmap_;
    QSizeF size_;
};

class NSView {
public:
    // Fills the widget's background with the colour.
    static void setBackgroundColor(QWidget& view, const QColor& color);
    // Rounds the listed corners with a radius of 10 points (`radius` is not
    // used), following the widget's size.
    static void setCornerStyle(QWidget& view, double radius, const std::vector<CACornerMask::Corners>& corners);
};

class NSTextField {
public:
    enum class FocusRingType { defaultType = 0, none = 1, exterior = 2 };
    // No text field draws a focus ring: reading gives none, setting changes nothing.
    static FocusRingType focusRingType(const QLineEdit& field);
    static void setFocusRingType(QLineEdit& field, FocusRingType type);
    // Makes the application's style draw no focus ring for any widget; the
    // application calls it once after creating its QApplication.
    static void installNoFocusRingStyle(QApplication& app);
    // Paints the field's caret in the colour while it has focus, when the
    // field is in a shown window; otherwise nothing happens. Calling it again
    // changes the colour.
    static void customizeCaretColor(QLineEdit& field, const QColor& caretColor);
};

class NSTextView {
public:
    // Paints the view's caret in the colour while it has focus; calling it
    // again changes the colour.
    static void customizeCaretColor(QTextEdit& view, const QColor& caretColor);
};

} // namespace velmora
