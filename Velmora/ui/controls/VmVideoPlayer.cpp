#include "Velmora/ui/controls/VmVideoPlayer.h"

#include <QBoxLayout>
#include <QPainter>
#include <QSlider>

#include "Platform/VideoPlayer.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace {

constexpr int kControlsHeight = 28;
constexpr int kControlsPadding = 6;
constexpr int kPlayIconSize = 16;
constexpr double kControlsOpacity = 0.55;

} // namespace

VmVideoPlayer::VmVideoPlayer(std::optional<QUrl> url, QWidget* parent) : QWidget(parent), url_(std::move(url)) {
    setFixedSize(defaultSize);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (auto made = platform::VideoPlayer::make()) {
        player_ = std::move(*made);
    } else {
        Log::error("mediaUnavailable", [&] { return "no video player: " + made.error(); });
    }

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

    if (player_) {
        player_->observe({
            .frame = [this](const QImage& frame) {
                frame_ = frame;
                update();
            },
            .duration = [this](std::int64_t duration) { position_->setRange(0, int(duration)); },
            .position = [this](std::int64_t position) {
                if (!seeking_) position_->setValue(int(position));
            },
            .state = [this](platform::VideoPlayer::State) { renderState(); },
        });
    }
    connect(position_, &QSlider::sliderPressed, this, [this] { seeking_ = true; });
    connect(position_, &QSlider::sliderReleased, this, [this] {
        seeking_ = false;
        if (player_) player_->setPosition(position_->value());
    });
    connect(position_, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the track and keyboard steps seek at once.
        if (action != QAbstractSlider::SliderMove) {
            QMetaObject::invokeMethod(this, [this] {
                if (player_) player_->setPosition(position_->sliderPosition());
            }, Qt::QueuedConnection);
        }
    });
    renderState();
    if (url_ && player_) player_->setSource(*url_);
}

// The player goes before the widgets its observer reaches.
VmVideoPlayer::~VmVideoPlayer() { player_.reset(); }

void VmVideoPlayer::togglePlayback() {
    if (!player_) return;
    if (player_->state() == platform::VideoPlayer::State::playing) player_->pause(); else player_->play();
}

void VmVideoPlayer::renderState() {
    const bool playing = player_ && player_->state() == platform::VideoPlayer::State::playing;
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
