#include "Velmora/ui/controls/AsyncImage.h"

#include <mutex>

#include <QCache>
#include <QShowEvent>

#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

struct ImageLoader::State {
    std::atomic<bool> isLoading{false};
    std::mutex lock; // cache and the running load
    QCache<QUrl, QImage> cache{cacheCapacityBytes};
    // The running load; a new one or the loader's end cancels it.
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::shared_ptr<cloud::TransferHandle> transfer;

    // Cancels the running load; returns the token of the one that replaces it.
    std::shared_ptr<std::atomic<bool>> replaceLoad() {
        std::lock_guard guard(lock);
        if (cancelled) cancelled->store(true);
        if (transfer) transfer->cancel();
        transfer.reset();
        cancelled = std::make_shared<std::atomic<bool>>(false);
        return cancelled;
    }
};

namespace async_image {
namespace {

qint64 costOf(const QImage& image) { return std::max<qint64>(1, image.sizeInBytes()); }

} // namespace
} // namespace async_image

DispatchQueue& ImageLoader::processingQueue() {
    // Lives for the rest of the process.
    static DispatchQueue* queue = new DispatchQueue(DispatchQueue::FullLabel{"image-processing"});
    return *queue;
}

ImageLoader::ImageLoader() : state_(std::make_shared<State>()) {}

ImageLoader::~ImageLoader() {
    state_->replaceLoad();
    state_->isLoading = false;
}

bool ImageLoader::isLoading() const { return state_->isLoading.load(); }

void ImageLoader::load(const QUrl& url) {
    if (state_->isLoading.exchange(true)) return;
    std::weak_ptr<State> weakState = state_;
    auto publish = [this, weakState](std::shared_ptr<std::atomic<bool>> token, std::optional<QImage> picture) {
        DispatchQueue::main().async([this, weakState, token, picture = std::move(picture)] {
            auto state = weakState.lock();
            if (!state || token->load()) return;
            image.send(picture);
            state->isLoading = false;
        });
    };

    std::optional<QImage> cached;
    {
        std::lock_guard guard(state_->lock);
        if (const QImage* hit = state_->cache.object(url)) cached = *hit;
    }
    auto token = state_->replaceLoad();
    if (cached) {
        publish(token, std::move(cached));
        return;
    }

    processingQueue().async([weakState, token, url, publish] {
        auto state = weakState.lock();
        if (!state || token->load()) return;
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != "http" && scheme != "https")) {
            state->isLoading = false;
            publish(token, std::nullopt);
            return;
        }
        cloud::Transfer transfer;
        transfer.request.url = url;
        transfer.session = cloud::SessionKind::download;
        transfer.onFinished = [weakState, token, url, publish](cloud::TransferResult result) {
            // The status is not looked at: whatever decodes is the picture.
            std::optional<QImage> picture;
            QImage decoded;
            if (result.hasData && decoded.loadFromData(result.data)) picture = std::move(decoded);
            auto state = weakState.lock();
            if (!state) return;
            if (picture) {
                std::lock_guard guard(state->lock);
                state->cache.insert(url, new QImage(*picture), async_image::costOf(*picture));
            }
            if (token->load()) return;
            publish(token, std::move(picture));
        };
        auto handle = cloud::Network::shared().start(std::move(transfer));
        std::lock_guard guard(state->lock);
        if (token->load()) {
            if (handle) handle->cancel();
        } else {
            state->transfer = std::move(handle);
        }
    });
}

AsyncImage::AsyncImage(QUrl url, const PlaceholderBuilder& placeholder, ImageBuilder image, QWidget* parent)
    : ImageOrPlaceholder(placeholder, std::move(image), parent), url_(std::move(url)) {
    subscription_ = loader_.image.sink(DispatchQueue::main(), [this](const std::optional<QImage>& picture) { setImage(picture); });
}

void AsyncImage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) loader_.load(url_);
}

} // namespace velmora::app
