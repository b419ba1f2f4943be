#pragma once
// A picture from a web address with a placeholder until it arrives. The
// loader fetches over the shared HTTP session, decodes off the main thread,
// keeps decoded pictures in a small cache of its own and publishes the result
// on the main queue.
//
//   auto* avatar = new AsyncImage(url, [] { return new InitialsTile("Jane Doe"); }, parent);
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QUrl>
#include <QWidget>

#include "Velmora/ui/controls/ImageView.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {
class DispatchQueue;
}

namespace velmora::app {

class ImageLoader {
public:
    ImageLoader();
    // Cancels the running load: nothing is published afterwards.
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Starts loading unless a load is under way. From the main thread; the
    // result arrives later through `image` (empty when the address gave no
    // picture). Only http and https addresses are fetched.
    void load(const QUrl& url);
    bool isLoading() const;

    // The picture to show; assigned on the main queue only.
    CurrentValueSubject<std::optional<QImage>> image{std::nullopt};

    // Decoded pictures kept per loader, by their pixel bytes.
    static constexpr qint64 cacheCapacityBytes = 32 * 1024 * 1024;
    // The serial queue every loader starts its fetches on ("image-processing").
    static DispatchQueue& processingQueue();

    struct State;

private:
    std::shared_ptr<State> state_;
};

class AsyncImage : public ImageOrPlaceholder {
public:
    AsyncImage(QUrl url, const PlaceholderBuilder& placeholder, ImageBuilder image = {}, QWidget* parent = nullptr);

    const QUrl& url() const { return url_; }
    // A changed address is loaded the next time the view appears.
    void setUrl(QUrl url) { url_ = std::move(url); }
    ImageLoader& loader() { return loader_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QUrl url_;
    ImageLoader loader_;
    Cancellable subscription_; // last: cancelled first
};

} // namespace velmora::app
