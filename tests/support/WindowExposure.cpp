#include "support/WindowExposure.h"

#include <QRegion>
#include <QWindow>

// Qt's entry point for platform reports: exported, but its header is not
// installed with the public ones. Declared as Qt declares it.
class QWindowSystemInterface {
public:
    struct SynchronousDelivery {};
    template <typename Delivery> static bool handleExposeEvent(QWindow* window, const QRegion& region);
};

namespace velmora::test {

void reportExposed(QWindow& window, bool exposed) {
    const QRegion region = exposed ? QRegion(QRect(QPoint(), window.size())) : QRegion();
    QWindowSystemInterface::handleExposeEvent<QWindowSystemInterface::SynchronousDelivery>(&window, region);
}

} // namespace velmora::test
