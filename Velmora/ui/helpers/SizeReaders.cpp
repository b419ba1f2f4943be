#include "Velmora/ui/helpers/SizeReaders.h"

#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {

void readSize(QWidget& view, std::function<void(QSizeF)> setSize, double extraWidth, double extraHeight) {
    ViewHelpers::readSize(view, [&view, setSize = std::move(setSize), extraWidth, extraHeight](QSizeF size) {
        reportPreference<SizePreferenceKey>(view, size);
        if (setSize) setSize(QSizeF(size.width() + extraWidth, size.height() + extraHeight));
    });
}

} // namespace velmora::app
