#pragma once
// The preview of one cited source: a 275 x 190 card with the source's picture
// (a memory item's screenshot, or the meeting picture) on its colour and the
// application's icon with the title below. For the owner of the open thread a
// click opens the source (the meeting page, or a web item in the browser);
// Escape or a mouse press outside the card closes it, through `onDismiss`,
// which may run more than once.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "VelmoraKit/core/Cancellable.h"

class QLabel;

namespace velmora::app {

class LocalEventMonitor;
class VelmoraAsyncImageViewModel;

class SourcePopoverImagePreview : public QWidget {
public:
    struct Memory {
        std::string screenshotBlobId;
    };
    struct Meeting {
        std::string id;
    };
    using SourceType = std::variant<Memory, Meeting>;

    static constexpr int cardWidth = 275;
    static constexpr int cardHeight = 190;
    // The space left above the meeting picture's frame.
    static constexpr double kMeetingPictureInset = 48;

    SourcePopoverImagePreview(SourceType sourceType, QString sourceTitle, QImage icon, QColor color, QUrl deepLink,
                              std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~SourcePopoverImagePreview() override;

    const SourceType& sourceType() const { return sourceType_; }
    const QColor& color() const { return color_; }
    bool ownerIsMe() const { return ownerIsMe_; }
    bool contentOnHover() const { return hovered_; }
    // The screenshot or meeting picture has arrived and is drawn.
    bool hasPicture() const { return !picture_.isNull(); }
    // Where the picture is drawn, before it is cut to its frame's shape.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(bool hovered);
    void open();

    SourceType sourceType_;
    QColor color_;
    QUrl deepLink_;
    std::function<void()> onDismiss_;
    bool ownerIsMe_ = false;
    bool hovered_ = false;
    QLabel* title_ = nullptr;
    QWidget* close_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QImage picture_;
    std::shared_ptr<VelmoraAsyncImageViewModel> screenshot_;
    std::unique_ptr<LocalEventMonitor> monitor_;
    Cancellable pictureSubscription_; // last: cancelled first
};

} // namespace velmora::app
