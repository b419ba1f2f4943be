// The panel's content until the dot view exists: the bare dot in the corner
// of the model's alignment.
#include <QPainter>
#include <QPainterPath>

#include "Velmora/dot/DotPanelContent.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {

constexpr int cornerPadding = 16;

class DotPlaceholder final : public DotPanelContent {
public:
    DotPlaceholder(std::shared_ptr<DotsViewModel> model, QWidget* parent) : DotPanelContent(parent), model_(std::move(model)) {
        setObjectName("dotsView");
        model_->dotsAlignment.sink(DispatchQueue::main(), [this](VeDotsAlignment) {
                                 update();
                                 inputRegionChanged();
                             })
            .store(subs_);
    }

    QRegion inputRegion() const override { return QRegion(dotRect().toAlignedRect(), QRegion::Ellipse); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath dot;
        dot.addEllipse(dotRect());
        p.fillPath(dot, style::color("dark-headings"));
    }

private:
    QRectF dotRect() const {
        const auto alignment = model_->dotsAlignment.value();
        const double x = isRightAlignment(alignment) ? width() - cornerPadding - DOT_SIZE : cornerPadding;
        const double y = isTopAlignment(alignment) ? cornerPadding : height() - cornerPadding - DOT_SIZE;
        return QRectF(x, y, DOT_SIZE, DOT_SIZE);
    }

    std::shared_ptr<DotsViewModel> model_;
    std::vector<Cancellable> subs_;
};

} // namespace

DotPanelContent* makeDotsView(const std::shared_ptr<DotsViewModel>& model, QWidget* parent) {
    return new DotPlaceholder(model, parent);
}

} // namespace velmora::app
