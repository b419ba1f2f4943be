#pragma once
// Named colours and images of the resource catalogue. The tree of constants
// (Assets::Colors::Text::darkHeadings, Assets::V2::close, ...) is generated
// from resources/assets/catalog.json into AssetsTree.h.
#include <array>
#include <mutex>
#include <string_view>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSizeF>

namespace velmora::app {

// One shared object per colour constant; the colour is looked up on first
// use and kept.
class ColorAsset {
public:
    constexpr explicit ColorAsset(std::string_view name) : name_(name) {}
    ColorAsset(const ColorAsset&) = delete;
    ColorAsset& operator=(const ColorAsset&) = delete;

    std::string_view name() const { return name_; }
    // A name missing from the catalogue is reported (see
    // style::setMissingAssetHandler) and gives style::missingColor.
    QColor color() const;

private:
    std::string_view name_;
    mutable std::once_flag once_;
    mutable QRgb rgba_ = 0;
};

// A plain name; the image is looked up again at every use.
class ImageAsset {
public:
    constexpr explicit ImageAsset(std::string_view name) : name_(name) {}

    std::string_view name() const { return name_; }
    // At its natural size (`size` empty) or drawn at `size` points for the
    // given device pixel ratio. A missing name is reported and gives a null image.
    QImage image(QSizeF size = {}, qreal devicePixelRatio = 1) const;
    // The same, as a pixmap for labels and buttons.
    QPixmap pixmap(QSizeF size, qreal devicePixelRatio = 1) const;

private:
    std::string_view name_;
};

} // namespace velmora::app

#include "Velmora/ui/helpers/AssetsTree.h"
