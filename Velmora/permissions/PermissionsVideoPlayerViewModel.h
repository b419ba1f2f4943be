#pragma once
// The onboarding video of one permission at a time: whether it is cached in
// the permissions directory, and its download there, one at a time.
//
//   auto videos = PermissionsVideoPlayerViewModel::make();
//   videos->permission = Permission::microphone;        // main thread
//   if (!videos->isVideoDownloaded()) videos->downloadVideo();
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <QUrl>

#include "Velmora/permissions/Permission.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::cloud {
class TransferHandle;
}

namespace velmora::app {

class PermissionsVideoPlayerViewModel : public std::enable_shared_from_this<PermissionsVideoPlayerViewModel> {
public:
    static std::shared_ptr<PermissionsVideoPlayerViewModel> make();
    // Cancels a running download.
    ~PermissionsVideoPlayerViewModel();

    // True from the start of a download until its end has been handled on
    // the main queue; changed on the main thread only.
    CurrentValueSubject<bool> isVideoDownloading{false};
    // The permission whose video is meant (main thread).
    Permission permission = Permission::accessibility;

    // Starts downloading `permission`'s video unless a download runs (main thread).
    void downloadVideo();
    // A file in the permissions directory named by `permission`'s raw value.
    bool isVideoDownloaded() const;
    std::optional<std::filesystem::path> downloadedVideoURL() const;
    // The first visible entry of `directory` whose absolute path contains
    // `name` (the raw values of the permissions do not contain one another).
    static std::optional<std::filesystem::path> findVideo(std::string_view name, const std::filesystem::path& directory);
    // Starts the transfer on the download queue; the end shows in the flag and the log.
    void download(const QUrl& from, const std::filesystem::path& to, Permission permission);
    // Stops the running download at once and clears the flag (main thread).
    void cancelDownload();
    // A transfer is under way (started and not yet ended).
    bool hasDownloadTask() const;

    PermissionsVideoPlayerViewModel(const PermissionsVideoPlayerViewModel&) = delete;
    PermissionsVideoPlayerViewModel& operator=(const PermissionsVideoPlayerViewModel&) = delete;

private:
    PermissionsVideoPlayerViewModel();

    // Shared with the download queue and the transport's callbacks, which
    // must never hold the view model itself (its last reference would then
    // go on their threads).
    struct Transfer {
        std::mutex lock;
        int downloadNumber = 0; // the download the flag stands for; 0 when none
        int downloadsStarted = 0;
        int lastEnded = 0; // a transfer may end before its task is stored
        std::shared_ptr<cloud::TransferHandle> currentVideoTask;
    };
    std::shared_ptr<Transfer> transfer_ = std::make_shared<Transfer>();
    DispatchQueue downloadQueue_;
};

} // namespace velmora::app
