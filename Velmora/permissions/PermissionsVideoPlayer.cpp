#include "Velmora/permissions/PermissionsVideoPlayer.h"

#include <cmath>

#include <QBoxLayout>
#include <QPainter>

#include "Platform/VideoPlayer.h"
#include "Velmora/permissions/PermissionsVideoPlayerViewModel.h"
#include "Velmora/ui/controls/VmVideoPlayer.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Rotating.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {

constexpr double kOverlayCornerRadius = 8;
constexpr double kOverlayOpacity = 0.2;
constexpr double kRingLineWidth = 2;

// The dimmed, rounded area the spinner turns in.
class LoadingOverlay : public QWidget {
public:
    explicit LoadingOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName("loadingOverlay");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* ring = new RotatingRing(kRingLineWidth, Qt::white);
        ring->setObjectName("spinner");
        layout->addWidget(ring, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor dim(Qt::black);
        dim.setAlphaF(kOverlayOpacity);
        p.fillPath(painting::roundedRect(QRectF(rect()), kOverlayCornerRadius), dim);
    }
};

std::optional<QUrl> fileURL(const std::optional<std::filesystem::path>& file) {
    if (!file) return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(file->string()));
}

} // namespace

PermissionsVideoPlayer::PermissionsVideoPlayer(std::shared_ptr<PermissionsVideoPlayerViewModel> viewModel,
                                               Permission permission, QSizeF size, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    const QSize frame(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The cached copy by the view model's permission, the stream by the one given.
    auto source = fileURL(viewModel_->downloadedVideoURL());
    if (!source) source = videoURL(permission);
    if (source) {
        vmPlayer_ = new VmVideoPlayer(source);
        vmPlayer_->setObjectName("vmPlayer");
        layout->addWidget(vmPlayer_, 0, 0, Qt::AlignCenter);
    }
    overlay_ = new LoadingOverlay(this);
    overlay_->setFixedSize(frame);
    layout->addWidget(overlay_, 0, 0, Qt::AlignCenter);
    setMinimumSize(vmPlayer_ ? vmPlayer_->size().expandedTo(frame) : frame);
    shouldShowLoading_ = viewModel_->isVideoDownloading.value();
    overlay_->setVisible(shouldShowLoading_);
    overlay_->raise();
    subscription_ = viewModel_->isVideoDownloading.sink(DispatchQueue::main(), [this, first = true](bool downloading) mutable {
        // The current value was read above.
        if (std::exchange(first, false)) return;
        updatePlayer(downloading);
    });
}

PermissionsVideoPlayer::~PermissionsVideoPlayer() = default;

void PermissionsVideoPlayer::updatePlayer(bool isDownloading) {
    if (auto cached = fileURL(viewModel_->downloadedVideoURL()); cached && vmPlayer_ && vmPlayer_->player()) {
        vmPlayer_->player()->setSource(*cached);
        vmPlayer_->player()->play();
    }
    shouldShowLoading_ = isDownloading;
    overlay_->setVisible(shouldShowLoading_);
}

void PermissionsVideoPlayer::pause() {
    if (vmPlayer_ && vmPlayer_->player()) vmPlayer_->player()->pause();
}

void PermissionsVideoPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->raise();
}

} // namespace velmora::app
