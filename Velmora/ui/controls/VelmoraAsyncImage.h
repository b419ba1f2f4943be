#pragma once
// Pictures the backend keeps as blobs: one process-wide download manager with
// a bounded memory cache (emptied at sign-out), a view model per blob id and
// the view that shows a placeholder until the picture is there.
//
//   auto model = std::make_shared<VelmoraAsyncImageViewModel>(blobId, false);
//   auto* icon = new VelmoraAsyncImage(model, [] { return localIcon(); }, {}, parent);
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>

#include <QImage>
#include <QWidget>

#include "Velmora/ui/controls/ImageView.h"
#include "VelmoraKit/cloud/CloudError.h"
#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"
#include "VelmoraKit/core/VelmoraError.h"

namespace velmora::app {

class ImageDownloadManager {
public:
    using Error = std::variant<VelmoraError, cloud::CloudError>;
    using Completion = std::function<void(std::expected<QImage, Error>)>;

    static ImageDownloadManager& shared();

    // Downloads and decodes the blob; the completion runs once, on the backend
    // client's thread (or at once for a refused duplicate). With
    // `sendSingleRequestsForSameId`, a second request for an id whose download
    // is under way fails with imageBeganToDownload.
    void downloadImage(const std::string& blobId, bool sendSingleRequestsForSameId, Completion completion);

    // The decoded picture of a blob, when held; a hit counts as a recent use.
    std::optional<QImage> cachedImage(const std::string& blobId);
    // Forgets every picture (at sign-out); downloads under way are not cached.
    void clear();

    // Decoded pictures are kept up to this many pixel bytes; the least
    // recently used go first.
    static constexpr std::int64_t cacheCapacityBytes = 64 * 1024 * 1024;
    std::int64_t cachedBytes();
    std::size_t cachedCount();
    bool isDownloading(const std::string& blobId);

    ImageDownloadManager(const ImageDownloadManager&) = delete;
    ImageDownloadManager& operator=(const ImageDownloadManager&) = delete;

private:
    ImageDownloadManager();

    struct Cache {
        std::list<std::pair<std::string, QImage>> entries; // most recent first
        std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> index;
        std::int64_t bytes = 0;
        std::uint64_t generation = 0; // bumped by clear()
        void insert(const std::string& id, QImage image);
    };
    Atomic<Cache> loadedImagesCache;
    Atomic<std::set<std::string>> temporaryBlobIDs;
    Cancellable signOutWatch_;
};

// The picture of one blob, published on the main queue once it is there.
class VelmoraAsyncImageViewModel {
public:
    // Publishes a held picture at once; otherwise starts the download.
    VelmoraAsyncImageViewModel(const std::string& blobId, bool sendSingleRequestsForSameId);
    ~VelmoraAsyncImageViewModel();

    // Empty until the picture arrives; never cleared afterwards.
    CurrentValueSubject<std::optional<QImage>> nsImage{std::nullopt};

private:
    void downloadImage(const std::string& blobId, bool sendSingleRequestsForSameId);
    std::shared_ptr<VelmoraAsyncImageViewModel*> self_; // cleared first, so late results are dropped
};

class VelmoraAsyncImage : public ImageOrPlaceholder {
public:
    VelmoraAsyncImage(std::shared_ptr<VelmoraAsyncImageViewModel> viewModel, const PlaceholderBuilder& placeholder,
                      ImageBuilder image = {}, QWidget* parent = nullptr);

    const std::shared_ptr<VelmoraAsyncImageViewModel>& viewModel() const { return viewModel_; }

private:
    std::shared_ptr<VelmoraAsyncImageViewModel> viewModel_;
    Cancellable subscription_; // last: cancelled first
};

} // namespace velmora::app
