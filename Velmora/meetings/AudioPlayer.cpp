#include "Velmora/meetings/AudioPlayer.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/meetings/SaveAudioPanel.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmSlider.h"
#include "Velmora/ui/helpers/KeyPress.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/NumberExtensions.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace audio_player {
namespace {

constexpr int contentHeight = 40;
constexpr int paddingH = 56;
constexpr int paddingV = 19;
constexpr int groupSpacing = 35;
constexpr int timeSpacing = 16;
constexpr int buttonPadding = 16;
constexpr int labelSpacing = 8;
constexpr int playCircle = 25;
constexpr int pauseGlyph = 17;
constexpr int playGlyph = 14;
constexpr int actionIcon = 24;
constexpr int speedLabelWidth = 30;

// The play button's face: the circle and the glyph over it.
class PlayFace : public QWidget {
public:
    explicit PlayFace(ImageView* glyph, QWidget* parent = nullptr) : QWidget(parent), glyph_(glyph) {
        setFixedSize(playCircle, playCircle);
        glyph_->setParent(this);
    }
    void place(int side) {
        glyph_->setFixedSize(side, side);
        glyph_->move((playCircle - side) / 2, (playCircle - side) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::color("links"));
        p.drawEllipse(QRectF(rect()));
    }

private:
    ImageView* glyph_;
};

QLabel* text(const QString& value, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*label, "dark-headings");
    return label;
}

// What the bar says when the recording cannot be played.
QString problemText(const std::string& reason) {
    if (reason == platform::AudioPlayer::noOutputDevice) {
        return localized("No sound output device: connect speakers or headphones to play this recording.");
    }
    return localized("This recording can't be played: %@", {QString::fromStdString(reason)});
}

QString clock(double seconds) { return QString::fromStdString(prettyDescription(std::isfinite(seconds) ? seconds : 0)); }

} // namespace
} // namespace audio_player

AudioPlayerLoadingView::AudioPlayerLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName("audioPlayerLoadingView");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(audio_player::groupSpacing);
    row->addWidget(new LoadingShape(25.0, 25.0, LoadingShape::circle(), this));
    row->addWidget(new LoadingShape(std::nullopt, 25.0, LoadingShape::roundedRectangle(4), this), 1);
    row->addWidget(new LoadingShape(64.0, 25.0, LoadingShape::roundedRectangle(4), this));
    row->addWidget(new LoadingShape(104.0, 25.0, LoadingShape::roundedRectangle(4), this));
}

AudioPlayer::AudioPlayer(std::shared_ptr<AudioPlayerViewModel> audioVM, std::string title, QWidget* parent)
    : QWidget(parent), audioVM_(std::move(audioVM)), title_(std::move(title)) {
    setObjectName("audioPlayer");
    setFixedHeight(barHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(audio_player::paddingH, audio_player::paddingV, audio_player::paddingH, audio_player::paddingV);
    outer->setSpacing(0);

    auto* content = new QWidget(this);
    content->setObjectName("audioPlayerContent");
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(audio_player::groupSpacing);

    glyph_ = new ImageView(QImage(), ImageView::ContentMode::fit);
    auto* face = new audio_player::PlayFace(glyph_);
    play_ = new VmButton(face, nullptr, [this] { audioVM_->togglePlayback(); }, std::nullopt, std::nullopt, content);
    play_->setObjectName("playButton");
    row->addWidget(play_);

    auto* times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(audio_player::timeSpacing);
    elapsed_ = audio_player::text({}, content);
    elapsed_->setObjectName("elapsedTime");
    // Digits of one width, so the slider does not shift as the time runs.
    elapsed_->setMinimumWidth(QFontMetrics(elapsed_->font()).horizontalAdvance(QStringLiteral("00:00:00")));
    times->addWidget(elapsed_);
    slider_ = new VmSlider([this] { return audioVM_->displayTime.value(); }, [this](double v) { audioVM_->displayTime.send(v); }, 0,
                           audioVM_->duration.value(),
                           VmSliderStyle{style::color("links"), style::color("light-body"), 3},
                           [this](bool scrubbing) { audioVM_->seek(audioVM_->displayTime.value(), scrubbing); }, content);
    slider_->setObjectName("slider");
    times->addWidget(slider_, 1);
    total_ = audio_player::text({}, content);
    total_->setObjectName("totalTime");
    times->addWidget(total_);
    problem_ = audio_player::text({}, content);
    problem_->setObjectName("playbackMessage");
    problem_->setWordWrap(true);
    problem_->hide();
    times->addWidget(problem_, 1);
    row->addLayout(times, 1);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(0);
    auto* speedFace = new QWidget;
    auto* speedRow = new QHBoxLayout(speedFace);
    speedRow->setContentsMargins(audio_player::buttonPadding, 0, audio_player::buttonPadding, 0);
    speedRow->setSpacing(audio_player::labelSpacing);
    speedIcon_ = new ImageView(style::image("speed-fast", {audio_player::actionIcon, audio_player::actionIcon}, devicePixelRatioF()), ImageView::ContentMode::fit, speedFace);
    speedIcon_->setFixedSize(audio_player::actionIcon, audio_player::actionIcon);
    speedRow->addWidget(speedIcon_);
    speedLabel_ = audio_player::text({}, speedFace);
    speedLabel_->setObjectName("speedLabel");
    speedLabel_->setFixedWidth(audio_player::speedLabelWidth);
    speedLabel_->setAlignment(Qt::AlignCenter);
    speedRow->addWidget(speedLabel_);
    speed_ = new VmButton(speedFace, nullptr, [this] { audioVM_->cyclePlaybackSpeed(); }, std::nullopt, std::nullopt, content);
    speed_->setObjectName("speedButton");
    speed_->onHoverChanged = [this](bool h) { renderSpeedHover(h); };
    actions->addWidget(speed_);
    actions->addSpacing(audio_player::buttonPadding);
    auto* downloadFace = new QWidget;
    auto* downloadRow = new QHBoxLayout(downloadFace);
    downloadRow->setContentsMargins(0, 0, 0, 0);
    downloadRow->setSpacing(audio_player::labelSpacing);
    downloadIcon_ = new ImageView(style::image("file-download", {audio_player::actionIcon, audio_player::actionIcon}, devicePixelRatioF()), ImageView::ContentMode::fit,
                                  downloadFace);
    downloadIcon_->setFixedSize(audio_player::actionIcon, audio_player::actionIcon);
    downloadRow->addWidget(downloadIcon_);
    downloadLabel_ = audio_player::text(localized("Download Audio"), downloadFace);
    downloadLabel_->setObjectName("downloadLabel");
    downloadRow->addWidget(downloadLabel_);
    download_ = new VmButton(downloadFace, nullptr, [this] { downloadAudio(); }, std::nullopt, std::nullopt, content);
    download_->setObjectName("downloadButton");
    download_->onHoverChanged = [this](bool h) { renderDownloadHover(h); };
    actions->addWidget(download_);
    row->addLayout(actions);
    renderSpeedHover(false);
    renderDownloadHover(false);

    auto* failed = new QLabel(localized("Something went wrong :("), this);
    failed->setObjectName("audioPlayerError");
    states_ = new LoadingStateManager(content, new AudioPlayerLoadingView, new QWidget, failed, this);
    states_->setFixedHeight(audio_player::contentHeight);
    outer->addWidget(states_);

    new HandleKeyPress(Qt::Key_Space, Qt::NoModifier, [this] { audioVM_->togglePlayback(); }, this);

    render();
    auto redraw = [this](const auto&) { render(); };
    subscriptions_.push_back(audioVM_->loadingState.sink(DispatchQueue::main(), redraw));
    subscriptions_.push_back(audioVM_->displayTime.sink(DispatchQueue::main(), redraw));
    subscriptions_.push_back(audioVM_->duration.sink(DispatchQueue::main(), redraw));
    subscriptions_.push_back(audioVM_->playbackSpeed.sink(DispatchQueue::main(), redraw));
    subscriptions_.push_back(audioVM_->playbackProblem.sink(DispatchQueue::main(), redraw));
}

void AudioPlayer::render() {
    states_->setState(audioVM_->loadingState.value());
    showsPause_ = audioVM_->isPlaying();
    const qreal ratio = devicePixelRatioF();
    auto* face = static_cast<audio_player::PlayFace*>(play_->content());
    if (showsPause_) {
        glyph_->setImage(style::image("audio-pause", {audio_player::pauseGlyph, audio_player::pauseGlyph}, ratio));
        glyph_->setTemplateTint(std::nullopt);
        face->place(audio_player::pauseGlyph);
    } else {
        glyph_->setImage(style::image("audio-play", {audio_player::playGlyph, audio_player::playGlyph}, ratio));
        glyph_->setTemplateTint(style::color("light-body"));
        face->place(audio_player::playGlyph);
    }
    play_->setAccessibleName(showsPause_ ? QStringLiteral("Pause") : QStringLiteral("Play"));
    elapsed_->setText(audio_player::clock(audioVM_->displayTime.value()));
    total_->setText(audio_player::clock(audioVM_->duration.value()));
    slider_->setRange(0, audioVM_->duration.value());
    speedLabel_->setText(QString::fromStdString(audioVM_->playbackSpeed.value().label()));
    const auto& problem = audioVM_->playbackProblem.value();
    for (QWidget* time : {static_cast<QWidget*>(elapsed_), static_cast<QWidget*>(slider_), static_cast<QWidget*>(total_)}) time->setVisible(!problem);
    problem_->setVisible(bool(problem));
    if (problem) problem_->setText(audio_player::problemText(*problem));
    speed_->setAccessibleName(QStringLiteral("Playback speed ") + speedLabel_->text());
}

void AudioPlayer::renderSpeedHover(bool hovered) {
    speedIcon_->setTemplateTint(hovered ? style::color("links") : QColor(Qt::black));
    style::setTextColor(*speedLabel_, hovered ? "links" : "dark-headings");
}

void AudioPlayer::renderDownloadHover(bool hovered) {
    const char* colour = hovered ? "links" : "dark-headings";
    downloadIcon_->setTemplateTint(style::color(colour));
    style::setTextColor(*downloadLabel_, colour);
}

void AudioPlayer::downloadAudio() {
    if (const auto& url = audioVM_->url.value()) {
        SaveAudioPanel::make(url->toLocalFile().toStdString(), title_)->show();
    }
    Telemetry::record(telemetry::Command::meeting_detail_audio_download_clicked, {});
}

void AudioPlayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), style::color("neutral-50"));
}

void AudioPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QObject* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
}

bool AudioPlayer::eventFilter(QObject* watched, QEvent* event) {
    // Only the main window's closing pauses; the bar only ever sits in it.
    if (watched == watchedWindow_ && event->type() == QEvent::Close && watched->objectName() == QStringLiteral("mainWindow")) {
        audioVM_->pauseIfPlaying();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora::app
