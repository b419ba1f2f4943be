#pragma once
// A permission's onboarding video: the cached copy when there is one, else
// the file on the video host, with a spinner over it while the download
// runs. When the download ends the video switches to the cached copy and
// plays; nothing else starts it but the player's own controls.
#include <memory>

#include <QSizeF>
#include <QWidget>

#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class PermissionsVideoPlayerViewModel;
class VmVideoPlayer;

class PermissionsVideoPlayer : public QWidget {
public:
    PermissionsVideoPlayer(std::shared_ptr<PermissionsVideoPlayerViewModel> viewModel, Permission permission, QSizeF size,
                           QWidget* parent = nullptr);
    ~PermissionsVideoPlayer() override;

    // Null when neither a cached nor a remote address could be made.
    VmVideoPlayer* vmPlayer() const { return vmPlayer_; }
    bool shouldShowLoading() const { return shouldShowLoading_; }
    QWidget* loadingOverlay() const { return overlay_; }
    void pause();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePlayer(bool isDownloading);

    std::shared_ptr<PermissionsVideoPlayerViewModel> viewModel_;
    VmVideoPlayer* vmPlayer_ = nullptr;
    QWidget* overlay_ = nullptr;
    bool shouldShowLoading_ = false;
    Cancellable subscription_; // last: cancelled first
};

} // namespace velmora::app
