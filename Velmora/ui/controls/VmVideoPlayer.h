#pragma once
// A short video in a fixed 274 by 160 area with playback controls drawn over
// its bottom edge. Nothing plays until the user presses play.
#include <memory>
#include <optional>

#include <QImage>
#include <QUrl>
#include <QWidget>

class QSlider;

namespace velmora::platform {
class VideoPlayer;
}

namespace velmora::app {

class ImageView;
class VmButton;

class VmVideoPlayer : public QWidget {
public:
    explicit VmVideoPlayer(std::optional<QUrl> url, QWidget* parent = nullptr);
    ~VmVideoPlayer() override;

    static constexpr QSize defaultSize{274, 160};

    // The player made with the view, kept for the view's lifetime; null when
    // none can be made here (the view then shows no picture).
    platform::VideoPlayer* player() const { return player_.get(); }
    const std::optional<QUrl>& url() const { return url_; }
    VmButton* playButton() const { return play_; }
    QSlider* positionSlider() const { return position_; }
    // The frame shown now (null before the first one).
    const QImage& currentFrame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void togglePlayback();
    void renderState();

    std::optional<QUrl> url_;
    std::unique_ptr<platform::VideoPlayer> player_;
    QWidget* controls_ = nullptr;
    VmButton* play_ = nullptr;
    ImageView* playIcon_ = nullptr;
    QSlider* position_ = nullptr;
    QImage frame_;
    bool seeking_ = false;
};

} // namespace velmora::app
