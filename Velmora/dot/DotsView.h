#pragma once
// The content of every dot panel: the dot (with its pill and card) in the
// panel's corner that the model names, the rest of the panel left clear. It
// follows the pointer over the dot and keeps the drag handle's state; the
// dragging itself is the panel's.
#include <memory>
#include <vector>

#include "Velmora/dot/DotPanelContent.h"
#include "Velmora/dot/DotTypes.h"
#include "VelmoraKit/core/Cancellable.h"

namespace velmora::app {

class AudioRecorderManager;
class DotsViewModel;
class InvokedDot;
class PillNotificationHandler;

class DotsView : public DotPanelContent {
public:
    // Padding of the dot from the panel's edges, and the extra on the dot's side.
    static constexpr int edgePadding = 8;
    static constexpr int sidePadding = 4;
    static constexpr double hideDraggingDotDelay = 0.1;

    DotsView(std::shared_ptr<DotsViewModel> dotsViewModel, PillNotificationHandler& pillNotificationHandler,
             AudioRecorderManager& audioRecorderManager, QWidget* parent = nullptr);
    ~DotsView() override;

    QRegion inputRegion() const override;
    void setPlacement(QPoint offset, QRect visibleArea) override;

    // The pointer entered (true) or left (false) the dot.
    void hoverChanged(bool hovering);
    // The hide timer's body.
    void hideDraggingDotIfIdle();

    bool draggingDotVisible() const { return draggingDotVisible_; }
    bool draggingDotOnHover() const { return draggingDotOnHover_; }
    InvokedDot* invokedDot() const { return dot_; }
    // Where the dot's box lies in the panel.
    QRect dotBox() const;

private:
    void place();

    std::shared_ptr<DotsViewModel> dotsViewModel_;
    InvokedDot* dot_ = nullptr;
    QPoint offset_;
    QRect visibleArea_;
    bool draggingDotVisible_ = false;
    bool draggingDotOnHover_ = false;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
