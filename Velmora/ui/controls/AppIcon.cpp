#include "Velmora/ui/controls/AppIcon.h"

#include <cmath>

#include <QHBoxLayout>

#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VelmoraAsyncImage.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

QImage AppIcon::localIcon(const std::string& bundleIdentifier) {
    if (auto icon = NSImage::getIconFor(bundleIdentifier)) return icon->bitmap();
    return NSImage::defaultAppIcon().bitmap();
}

AppIcon::AppIcon(std::string bundleIdentifier, std::optional<std::string> iconBlobId, double size,
                 bool sendSingleRequestsForSameId, QWidget* parent)
    : QWidget(parent) {
    const int side = static_cast<int>(std::lround(size));
    setFixedSize(side, side);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QImage local = localIcon(bundleIdentifier);
    if (!iconBlobId) {
        content_ = new ImageView(local, ImageView::ContentMode::fit, this);
    } else {
        auto model = std::make_shared<VelmoraAsyncImageViewModel>(*iconBlobId, sendSingleRequestsForSameId);
        blobImage_ = new VelmoraAsyncImage(
            std::move(model), [local] { return new ImageView(local, ImageView::ContentMode::fit); }, {}, this);
        content_ = blobImage_;
    }
    layout->addWidget(content_);
}

QWidget* AppIcon::currentView() const { return blobImage_ ? blobImage_->currentView() : content_; }
bool AppIcon::showsBlobImage() const { return blobImage_ && blobImage_->showsImage(); }

} // namespace velmora::app
