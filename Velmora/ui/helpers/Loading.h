#pragma once
// Placeholders for content still on its way, a view that follows a loading
// state, and an image fetched from a web address.
#include <functional>
#include <optional>

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "VelmoraKit/accounts/GenericLoadingState.h"

class QPainter;
class QStackedLayout;

namespace velmora::app {

class AnimationView;

// A shimmering grey area cut to a shape. A missing width or height takes
// what the parent offers; given ones are the most it takes.
class LoadingShape : public QWidget {
public:
    using Shape = std::function<QPainterPath(QSizeF)>;
    LoadingShape(std::optional<double> width, std::optional<double> height, Shape clipShape,
                 QWidget* parent = nullptr);
    static Shape roundedRectangle(double cornerRadius);
    static Shape circle();
    AnimationView* animation() const { return animation_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<double> width_;
    std::optional<double> height_;
    AnimationView* animation_;
};

// The same shimmer for views that paint their cells themselves (item
// delegates), which move its frame on with one timer of their own. Frames
// are rendered once per size, pixel ratio and frame. Main thread only.
class ShimmerFrames {
public:
    // Frames in one loop (0 without the animation), and seconds per frame.
    static int count();
    static double interval();
    // Frame `frame` covering `rect` on the shimmer's ground, cut to `clip`.
    static void paint(QPainter& p, const QRectF& rect, const QPainterPath& clip, int frame);
    static std::size_t cachedBytes();
    static constexpr std::size_t capacityBytes = 24u * 1024 * 1024;
};

// Shows one of four fixed views by the case of a loading state: content on
// success and background loading, loading, error, idle.
class LoadingStateManager : public QWidget {
public:
    enum class Shown { content, loading, error, idle };
    LoadingStateManager(QWidget* content, QWidget* loading, QWidget* idleView, QWidget* error,
                        QWidget* parent = nullptr);

    template <class T, class E> void setState(const GenericLoadingState<T, E>& state) {
        using S = GenericLoadingState<T, E>;
        if (state.template is<typename S::Success>() || state.template is<typename S::BackgroundLoading>()) {
            show(Shown::content);
        } else if (state.template is<typename S::Loading>()) {
            show(Shown::loading);
        } else if (state.template is<typename S::Error>()) {
            show(Shown::error);
        } else {
            show(Shown::idle);
        }
    }
    Shown shown() const { return shown_; }
    QWidget* currentView() const;

private:
    void show(Shown shown);
    QStackedLayout* stack_;
    QWidget* views_[4];
    Shown shown_ = Shown::idle;
};

// An image at a web address, fetched each time either branch comes on
// screen; the placeholder stays until the bytes decode into an image.
class RemoteImage : public QWidget {
public:
    using Content = std::function<QWidget*(const QImage&)>;
    RemoteImage(QUrl url, QWidget* placeholder, Content content, QWidget* parent = nullptr);
    const std::optional<QImage>& imageData() const { return imageData_; }
    QWidget* placeholder() const { return placeholder_; }
    QWidget* content() const { return content_; }
    void load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void received(const QImage& image);
    QUrl url_;
    QWidget* placeholder_;
    Content makeContent_;
    QPointer<QWidget> content_;
    std::optional<QImage> imageData_;
    QStackedLayout* stack_;
};

} // namespace velmora::app
