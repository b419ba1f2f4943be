#include "Velmora/ui/controls/VmVideoPlayer.h"

#include <QBoxLayout>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QVideoFrame>
#include <QVideoSink>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr int kControlsHeight = 28;
constexpr int kControlsPadding = 6;
constexpr int kPlayIconSize = 16;
constexpr double kControlsOpacity = 0.55;

// Qt's FFmpeg backend decodes on every machine the application runs on; the
// GStreamer one depends on plugins a system may lack. Chosen before the first
// player is made, unless the user chose already.
void chooseMediaBackend() {
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)chosen;
}

} // namespace

VmVideoPlayer::VmVideoPlayer(std::optional<QUrl> url, QWidget* parent) : QWidget(parent), url_(std::move(url)) {
    chooseMediaBackend();
    setFixedSize(defaultSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    player_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        frame_ = frame.toImage();
        update();
    });

    // The inline controls: play or pause, and the position.
    controls_ = new QWidget(this);
    controls_->setObjectName("controls");
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(kControlsPadding, 0, kControlsPadding, 0);
    row->setSpacing(style::defaultSpacing);
    playIcon_ = new ImageView({}, ImageView::ContentMode::fit);
    playIcon_->setFixedSize(kPlayIconSize, kPlayIconSize);
    playIcon_->setTemplateTint(style::color("light-headings"));
    play_ = new VmButton(playIcon_, nullptr, [this] { togglePlayback(); }, kControlsHeight, kControlsHeight);
    play_->setObjectName("play");
    position_ = new QSlider(Qt::Horizontal);
    position_->setObjectName("position");
    position_->setAccessibleName(QStringLiteral("Position"));
    position_->setRange(0, 0);
    row->addWidget(play_);
    row->addWidget(position_, 1);

    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) { position_->setRange(0, int(duration)); });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!seeking_) position_->setValue(int(position));
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] { renderState(); });
    connect(position_, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
    connect(position_, &QSlider::sliderReleased, this, [this] {
        seeking_ = false;
        player_->setPosition(position_->value());
    });
    connect(position_, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the track and keyboard steps seek at once.
        if (action != QAbstractSlider::SliderMove) {
            QMetaObject::invokeMethod(this, [this] { player_->setPosition(position_->sliderPosition()); },
                                      Qt::QueuedConnection);
        }
    });
    renderState();
    if (url_) player_->setSource(*url_);
}

VmVideoPlayer::~VmVideoPlayer() {
    // The sink goes before the player stops feeding it.
    player_->stop();
    player_->setVideoSink(nullptr);
}

void VmVideoPlayer::togglePlayback() {
    if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause(); else player_->play();
}

void VmVideoPlayer::renderState() {
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    playIcon_->setImage(style::image(playing ? "audio-pause" : "audio-play", QSizeF(kPlayIconSize, kPlayIconSize), 2));
    play_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void VmVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    controls_->setGeometry(0, height() - kControlsHeight, width(), kControlsHeight);
}

void VmVideoPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), style::color("neutral-100"));
    if (!frame_.isNull()) {
        // Fitted, centred.
        const QSizeF size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame_);
    }
    QColor shade = style::color("woodsmoke");
    shade.setAlphaF(kControlsOpacity);
    p.fillRect(controls_->geometry(), shade);
}

} // namespace velmora::app
