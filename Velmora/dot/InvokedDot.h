#pragma once
// What the dot's panel shows of one dot: the dot itself, the pill notice that
// can stand beside it, and the card, stacked in one box. The model's state
// picks which is visible; a click on the dot or the pill opens the card, a
// drag does not. The box lies in the widget with room around it for shadows.
//
// Its layout is mirrored for the right-hand corners: the dot then sits at the
// box's right and the pill and the card reach out to its left.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QRegion>
#include <QWidget>

#include "Velmora/app/PillNotification.h"
#include "Velmora/dot/DotTypes.h"
#include "Velmora/dot/RecordingWatch.h"
#include "VelmoraKit/core/Cancellable.h"

class QVariantAnimation;

namespace velmora::app {

class DotMainView;
class DotsViewModel;
class InvokedCardView;
class PillNotificationView;
class TapHandlerView;

class InvokedDot : public QWidget {
public:
    // Room around the box for the shadows of the dot and the pill.
    static constexpr int margin = 16;

    InvokedDot(std::shared_ptr<DotsViewModel> dotsVM, PillNotificationHandler& pillNotificationHandler,
               AudioRecorderManager& audioRecorder, QWidget* parent = nullptr);
    ~InvokedDot() override;

    // The click on the dot.
    void openCard();
    // The click on the shown pill.
    void openCard(const PillNotificationType& pill);

    // The box the layout gives the dot, pill and card, in this widget.
    QRect box() const { return box_; }
    // Where something is drawn now (the dot, the pill, the card), in this widget.
    QRegion drawnRegion() const;
    // The dot's 44-point frame, in this widget.
    QRect dotFrame() const { return dotFrame_; }
    bool isMirrored() const { return mirrored_; }
    // The pill drawn now, if any.
    std::optional<PillNotificationType> shownPill() const { return shownPill_; }

    DotMainView* dotView() const { return dot_; }
    PillNotificationView* pillView() const { return pill_; }
    InvokedCardView* cardView() const { return card_; }
    TapHandlerView* dotTapHandler() const { return dotTap_; }
    TapHandlerView* pillTapHandler() const { return pillTap_; }

    // The box or the drawn region changed.
    std::function<void()> onLayoutChanged;
    // The pointer entered (true) or left (false) the dot.
    std::function<void(bool)> onHoverChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // One layer that shrinks into or grows out of a corner.
    struct Layer {
        QWidget* view = nullptr;
        double scale = 1;
        QPointF anchor;  // the corner it scales about, in parts of its size
        QVariantAnimation* animation = nullptr;
        QImage picture;  // taken when the layer starts to shrink
        QRectF pictureRect;  // where the view was then
    };

    void render();
    void relayout();
    void followSession(const RecordingSessionPtr& session);
    void activeNotificationChanged(const std::optional<PillNotificationType>& notification);
    void scaleLayer(Layer& layer, double target);
    void paintLayer(QPainter& painter, const Layer& layer);

    std::shared_ptr<DotsViewModel> dotsVM_;
    PillNotificationHandler& pills_;
    AudioRecorderManager& audioRecorder_;
    InvokedCardState state_ = InvokedCardState::dot;
    VeDotsAlignment alignment_ = defaultDotsAlignment;
    bool mirrored_ = false;
    bool appeared_ = false;
    std::optional<PillNotificationType> shownPill_;
    DotMainView* dot_ = nullptr;
    PillNotificationView* pill_ = nullptr;
    InvokedCardView* card_ = nullptr;
    TapHandlerView* dotTap_ = nullptr;
    TapHandlerView* pillTap_ = nullptr;
    Layer cardLayer_;
    Layer dotLayer_;
    QRect box_;
    QRect dotFrame_;
    Cancellable sessionState_;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
