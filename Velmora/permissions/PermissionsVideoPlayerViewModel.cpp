#include "Velmora/permissions/PermissionsVideoPlayerViewModel.h"

#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/cloud/UploadRequest.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Persister.h"
#include "VelmoraKit/system/System.h"

namespace velmora::app {

std::shared_ptr<PermissionsVideoPlayerViewModel> PermissionsVideoPlayerViewModel::make() {
    return std::shared_ptr<PermissionsVideoPlayerViewModel>(new PermissionsVideoPlayerViewModel());
}

PermissionsVideoPlayerViewModel::PermissionsVideoPlayerViewModel() : downloadQueue_(".PermissionVideo") {}

PermissionsVideoPlayerViewModel::~PermissionsVideoPlayerViewModel() {
    std::shared_ptr<cloud::TransferHandle> task;
    {
        std::lock_guard guard(transfer_->lock);
        transfer_->downloadNumber = 0;
        task = std::move(transfer_->currentVideoTask);
    }
    if (task) task->cancel();
}

std::optional<std::filesystem::path> PermissionsVideoPlayerViewModel::findVideo(std::string_view name,
                                                                               const std::filesystem::path& directory) {
    for (const auto& entry : Persister::getDirectoryContents(directory, false)) {
        if (std::filesystem::absolute(entry).string().find(name) != std::string::npos) return entry;
    }
    return std::nullopt;
}

bool PermissionsVideoPlayerViewModel::isVideoDownloaded() const { return downloadedVideoURL().has_value(); }

std::optional<std::filesystem::path> PermissionsVideoPlayerViewModel::downloadedVideoURL() const {
    const auto directory = System::permissionsDirectory();
    if (!directory) return std::nullopt;
    return findVideo(rawValue(permission), *directory);
}

void PermissionsVideoPlayerViewModel::downloadVideo() {
    if (isVideoDownloading.value()) return;
    const auto from = videoURL(permission);
    if (!from) return;
    const auto to = localVideoURL(permission);
    if (!to) return;
    isVideoDownloading.send(true);
    download(*from, *to, permission);
}

void PermissionsVideoPlayerViewModel::download(const QUrl& from, const std::filesystem::path& to, Permission permission) {
    int number = 0;
    {
        std::lock_guard guard(transfer_->lock);
        number = transfer_->downloadNumber = ++transfer_->downloadsStarted;
    }
    std::weak_ptr<PermissionsVideoPlayerViewModel> model = weak_from_this();
    // Only the download the flag stands for may clear it: the late end of a
    // cancelled one leaves a newer one alone.
    auto finished = [transfer = transfer_, model, number, permission](std::expected<void, std::string> result) {
        if (result) {
            Log::info([&] { return "video for " + std::string(rawValue(permission)) + " downloaded"; });
        } else {
            Log::debug([&] { return "video download error: " + result.error(); });
        }
        {
            std::lock_guard guard(transfer->lock);
            transfer->lastEnded = number;
            if (transfer->downloadNumber != number) return;
            transfer->currentVideoTask.reset();
        }
        DispatchQueue::main().async([transfer, model, number] {
            {
                std::lock_guard guard(transfer->lock);
                if (transfer->downloadNumber != number) return;
                transfer->downloadNumber = 0;
            }
            if (auto self = model.lock()) self->isVideoDownloading.send(false);
        });
    };
    downloadQueue_.async([transfer = transfer_, from, to, number, finished = std::move(finished)]() mutable {
        {
            std::lock_guard guard(transfer->lock);
            if (transfer->downloadNumber != number) return; // cancelled before it started
        }
        auto task = cloud::DownloadRequest::downloadFile(from, QUrl::fromLocalFile(QString::fromStdString(to.string())),
                                                         std::move(finished));
        std::lock_guard guard(transfer->lock);
        if (transfer->downloadNumber == number) {
            if (transfer->lastEnded != number) transfer->currentVideoTask = std::move(task);
        } else if (task) {
            task->cancel();
        }
    });
}

void PermissionsVideoPlayerViewModel::cancelDownload() {
    std::shared_ptr<cloud::TransferHandle> task;
    bool running = false;
    {
        std::lock_guard guard(transfer_->lock);
        running = transfer_->downloadNumber != 0;
        transfer_->downloadNumber = 0;
        task = std::move(transfer_->currentVideoTask);
    }
    if (task) {
        task->cancel();
        Log::debug("video download error: cancelled");
    }
    if (running || isVideoDownloading.value()) isVideoDownloading.send(false);
}

bool PermissionsVideoPlayerViewModel::hasDownloadTask() const {
    std::lock_guard guard(transfer_->lock);
    return transfer_->currentVideoTask != nullptr;
}

} // namespace velmora::app
