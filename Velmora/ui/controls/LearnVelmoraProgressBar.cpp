#include "Velmora/ui/controls/LearnVelmoraProgressBar.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

int LearnVelmoraProgressBar::progressFor(int completed, int total) {
    const float share = static_cast<float>(completed) / static_cast<float>(total) * 100.0f;
    if (std::isnan(share)) return 0;
    // A total of 0 with something completed is infinite: a full or empty bar, never a wrapped integer.
    return static_cast<int>(std::clamp(std::ceil(share), 0.0f, 100.0f));
}

LearnVelmoraProgressBar::LearnVelmoraProgressBar(int completed, int total, double width, double height, QWidget* parent)
    : QWidget(parent), progress_(progressFor(completed, total)), width_(width), height_(height) {
    setFixedHeight(static_cast<int>(std::lround(height)));
    setMaximumWidth(static_cast<int>(std::lround(width)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("%1 %").arg(progress_));
}

QSize LearnVelmoraProgressBar::sizeHint() const {
    return {static_cast<int>(std::lround(width_)), static_cast<int>(std::lround(height_))};
}

double LearnVelmoraProgressBar::fillWidth() const { return progress_ / 100.0 * width(); }

void LearnVelmoraProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(rect());
    const double radius = bar.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(bar, radius, radius);
    p.setClipPath(clip);
    p.fillRect(bar, style::color("neutral-75"));
    p.fillRect(QRectF(0, 0, fillWidth(), bar.height()), style::color("links"));
}

} // namespace velmora::app
