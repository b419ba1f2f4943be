#include "Velmora/ui/controls/VelmoraAsyncImage.h"

#include <filesystem>

#include <QFile>

#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {
namespace velmora_async_image {
namespace {

std::int64_t costOf(const QImage& image) { return std::max<std::int64_t>(1, image.sizeInBytes()); }

} // namespace
} // namespace velmora_async_image

void ImageDownloadManager::Cache::insert(const std::string& id, QImage image) {
    if (auto it = index.find(id); it != index.end()) {
        bytes -= velmora_async_image::costOf(it->second->second);
        entries.erase(it->second);
        index.erase(it);
    }
    const std::int64_t cost = velmora_async_image::costOf(image);
    if (cost > cacheCapacityBytes) return; // would push out everything else and still not fit
    entries.emplace_front(id, std::move(image));
    index[id] = entries.begin();
    bytes += cost;
    while (bytes > cacheCapacityBytes && !entries.empty()) {
        bytes -= velmora_async_image::costOf(entries.back().second);
        index.erase(entries.back().first);
        entries.pop_back();
    }
}

ImageDownloadManager& ImageDownloadManager::shared() {
    static ImageDownloadManager manager;
    return manager;
}

ImageDownloadManager::ImageDownloadManager() {
    // A later account must not see this account's pictures.
    signOutWatch_ = Cloud::shared().signedIn.sink([this](bool signedIn) {
        if (!signedIn) clear();
    });
}

std::optional<QImage> ImageDownloadManager::cachedImage(const std::string& blobId) {
    return loadedImagesCache.mutate([&](Cache& cache) -> std::optional<QImage> {
        auto it = cache.index.find(blobId);
        if (it == cache.index.end()) return std::nullopt;
        cache.entries.splice(cache.entries.begin(), cache.entries, it->second);
        return it->second->second;
    });
}

void ImageDownloadManager::clear() {
    loadedImagesCache.mutate([](Cache& cache) {
        cache.entries.clear();
        cache.index.clear();
        cache.bytes = 0;
        ++cache.generation;
    });
}

std::int64_t ImageDownloadManager::cachedBytes() {
    return loadedImagesCache.mutate([](Cache& cache) { return cache.bytes; });
}

std::size_t ImageDownloadManager::cachedCount() {
    return loadedImagesCache.mutate([](Cache& cache) { return cache.entries.size(); });
}

bool ImageDownloadManager::isDownloading(const std::string& blobId) {
    return temporaryBlobIDs.mutate([&](std::set<std::string>& ids) { return ids.contains(blobId); });
}

void ImageDownloadManager::downloadImage(const std::string& blobId, bool sendSingleRequestsForSameId,
                                         Completion completion) {
    if (sendSingleRequestsForSameId) {
        const bool began = temporaryBlobIDs.mutate([&](std::set<std::string>& ids) { return !ids.insert(blobId).second; });
        if (began) {
            completion(std::unexpected(Error(VelmoraError::imageBeganToDownload())));
            return;
        }
    }
    const auto generation = loadedImagesCache.mutate([](Cache& cache) { return cache.generation; });
    Cloud::downloadBLOB(blobId).expecting(cloud::AnswerKind::screenshot).callAsync([this, blobId, sendSingleRequestsForSameId, generation,
                                           completion = std::move(completion)](cloud::DownloadRequest::Result result) {
        if (sendSingleRequestsForSameId) {
            temporaryBlobIDs.mutate([&](std::set<std::string>& ids) { ids.erase(blobId); });
        }
        if (!result) {
            completion(std::unexpected(Error(result.error())));
            return;
        }
        QFile file(result->toLocalFile());
        std::optional<QByteArray> bytes;
        if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
        file.close();
        // The decoded picture is all that is kept: no copy stays behind on disk.
        std::error_code ignored;
        std::filesystem::remove(result->toLocalFile().toStdString(), ignored);
        if (!bytes) {
            Log::error("blobWithNoData", [&] { return "blob " + blobId + " has nil data"; });
            completion(std::unexpected(Error(VelmoraError::unexpectedNil())));
            return;
        }
        QImage image;
        if (!image.loadFromData(*bytes)) {
            Log::error("blobWasNotImage", [&] { return "blob " + blobId + " was not an image"; });
            completion(std::unexpected(Error(VelmoraError::unexpectedNil())));
            return;
        }
        loadedImagesCache.mutate([&](Cache& cache) {
            // Downloads started before a sign-out do not refill the cache.
            if (cache.generation == generation) cache.insert(blobId, image);
        });
        completion(std::move(image));
    });
}

VelmoraAsyncImageViewModel::VelmoraAsyncImageViewModel(const std::string& blobId, bool sendSingleRequestsForSameId)
    : self_(std::make_shared<VelmoraAsyncImageViewModel*>(this)) {
    if (auto image = ImageDownloadManager::shared().cachedImage(blobId)) {
        nsImage.send(std::move(image));
        return;
    }
    downloadImage(blobId, sendSingleRequestsForSameId);
}

VelmoraAsyncImageViewModel::~VelmoraAsyncImageViewModel() { *self_ = nullptr; }

void VelmoraAsyncImageViewModel::downloadImage(const std::string& blobId, bool sendSingleRequestsForSameId) {
    // Results reach this model on the main queue, and only while it lives.
    std::weak_ptr<VelmoraAsyncImageViewModel*> weakSelf = self_;
    ImageDownloadManager::shared().downloadImage(
        blobId, sendSingleRequestsForSameId, [weakSelf](std::expected<QImage, ImageDownloadManager::Error> result) {
            if (!result) {
                const std::string text = std::visit([](const auto& e) { return e.description(); }, result.error());
                Log::error(std::nullopt, text);
                return;
            }
            DispatchQueue::main().async([weakSelf, image = std::move(*result)] {
                auto self = weakSelf.lock();
                if (self && *self) (*self)->nsImage.send(image);
            });
        });
}

VelmoraAsyncImage::VelmoraAsyncImage(std::shared_ptr<VelmoraAsyncImageViewModel> viewModel,
                                     const PlaceholderBuilder& placeholder, ImageBuilder image, QWidget* parent)
    : ImageOrPlaceholder(placeholder, std::move(image), parent), viewModel_(std::move(viewModel)) {
    subscription_ = viewModel_->nsImage.sink(DispatchQueue::main(), [this](const std::optional<QImage>& picture) {
        if (picture && !showsImage()) setImage(picture);
    });
    // A picture already held shows on the first rendering.
    if (auto current = viewModel_->nsImage.value()) setImage(current);
}

} // namespace velmora::app
