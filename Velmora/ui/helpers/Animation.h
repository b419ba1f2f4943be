#pragma once
// The four vector animations of the resources, their player, and the
// loading, rotating-dots and wave presets.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>

class QTimer;
struct Lottie_Animation_S;

namespace velmora::platform {
struct Lottie;
}

namespace velmora::app {

class OnScreenWatch;

// A vector animation read by rlottie, which is loaded with the first one.
class VectorAnimation {
public:
    // Null when the file cannot be read, or rlottie cannot be loaded
    // (logged once under "lottieUnavailable").
    static std::shared_ptr<VectorAnimation> fromFile(const std::string& path);
    ~VectorAnimation();
    VectorAnimation(const VectorAnimation&) = delete;
    VectorAnimation& operator=(const VectorAnimation&) = delete;

    std::size_t totalFrame() const;
    double frameRate() const;
    void size(std::size_t& width, std::size_t& height) const;
    // Draws a frame into premultiplied ARGB pixels, fitted with its aspect kept.
    void render(std::size_t frame, std::uint32_t* pixels, std::size_t width, std::size_t height, std::size_t bytesPerLine);

private:
    VectorAnimation(const platform::Lottie& lottie, Lottie_Animation_S* animation) : lottie_(lottie), animation_(animation) {}
    const platform::Lottie& lottie_;
    Lottie_Animation_S* animation_;
};

enum class AnimationFileName { ask_loading, shimmer, rotating_dots, wave };
std::string_view rawValue(AnimationFileName name);
// Exactly one of the four names; another case or an extension gives none.
std::optional<AnimationFileName> animationFileNameFromRaw(std::string_view raw);

enum class AnimationLoopMode { playOnce, loop };
enum class AnimationContentMode { aspectFit, aspectFill };

// One frame drawn into `box` pixels: covering it (cropped, centred) or
// fitted into it, on a transparent ground.
QImage renderAnimationFrame(VectorAnimation& animation, std::size_t frame, QSize box, AnimationContentMode mode);

// The vector-animation player: an empty view until given an animation.
class AnimationPlayerView : public QWidget {
public:
    explicit AnimationPlayerView(QWidget* parent = nullptr);
    ~AnimationPlayerView() override;

    // From resources/animations/<name>.json through a shared cache; null when
    // the file is missing or unreadable.
    static std::shared_ptr<VectorAnimation> load(std::string_view name);

    void setAnimation(std::shared_ptr<VectorAnimation> animation);
    bool hasAnimation() const { return animation_ != nullptr; }
    void setContentMode(AnimationContentMode mode);
    void setSpeed(double speed);
    void setLoopMode(AnimationLoopMode mode);
    AnimationContentMode contentMode() const { return contentMode_; }
    double speed() const { return speed_; }
    AnimationLoopMode loopMode() const { return loopMode_; }

    // Plays on from the current frame. With animations switched off a
    // play-once animation jumps to its last frame and a loop stands still.
    // Frames advance only while the view is on screen (OnScreenWatch).
    void play();
    // Halts and goes back to the first frame.
    void stop();
    bool isPlaying() const { return playing_; }
    // Whether its frame timer runs: playing and on screen.
    bool isTicking() const;
    double currentFrame() const { return frame_; }
    std::size_t totalFrames() const;
    // The frame as drawn now at the view's size.
    QImage renderedFrame() const;
    // Draws only inside the outline made for the view's size (none: all).
    using Clip = std::function<QPainterPath(QSizeF)>;
    void setClip(Clip clip);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void advance();
    // Starts or stops the frame timer to match playing_ and the screen.
    void followScreen();
    std::shared_ptr<VectorAnimation> animation_;
    AnimationContentMode contentMode_ = AnimationContentMode::aspectFit;
    AnimationLoopMode loopMode_ = AnimationLoopMode::playOnce;
    double speed_ = 1;
    double frame_ = 0;
    bool playing_ = false;
    QTimer* timer_;
    OnScreenWatch* screen_;
    Clip clip_;
};

struct AnimationSettings {
    AnimationFileName fileName = AnimationFileName::ask_loading;
    AnimationLoopMode loopMode = AnimationLoopMode::loop;
    AnimationContentMode contentMode = AnimationContentMode::aspectFit;
    double speed = 1;
    QSizeF size;
    std::optional<QColor> backgroundColor;
    bool play = true;
};

// One animation on screen, exactly `size` big. The file, content mode, size
// and background are applied when it is made; play, speed and loop mode
// follow every update().
class AnimationView : public QWidget {
public:
    explicit AnimationView(const AnimationSettings& settings, QWidget* parent = nullptr);
    void updateAnimation(bool play, double speed, AnimationLoopMode loopMode);
    AnimationPlayerView* player() const { return player_; }
    // For containers that size the animation to the space they are given.
    void resizeTo(QSize size);
    void setClip(AnimationPlayerView::Clip clip);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AnimationPlayerView* player_;
    std::optional<QColor> background_;
    AnimationPlayerView::Clip clip_;
};

class LoadingIndicator : public AnimationView {
public:
    explicit LoadingIndicator(QSizeF size, QWidget* parent = nullptr);
};

class RotatingLoadingView : public AnimationView {
public:
    explicit RotatingLoadingView(QSizeF size, QWidget* parent = nullptr);
};

// The wave plays in a loop while `stopped` holds no value; it stands at its
// first frame when stopped (looping when false, play-once when true). It sits
// 4 to the leading side of its frame.
class TranscriptWaveView : public QWidget {
public:
    TranscriptWaveView(std::optional<bool> stopped, QSizeF size, QWidget* parent = nullptr);
    void setStopped(std::optional<bool> stopped);
    AnimationView* animation() const { return animation_; }

private:
    AnimationView* animation_;
};

} // namespace velmora::app
