#include "Velmora/ask/SourcePopoverImagePreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Platform/Workspace.h"
#include "Velmora/app/Navigator.h"
#include "Velmora/ask/SourceLinks.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VelmoraAsyncImage.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/EventMonitors.h"
#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/RichText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/ui/ViewHelpers.h"

namespace velmora::app {
namespace source_popover_image_preview {
namespace {

constexpr int kUpperHeight = 130;
constexpr int kRowHeight = 60;
constexpr double kRadius = 10;
constexpr QRect kPicture{6, 6, 263, 124};

QPainterPath topRounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

} // namespace
} // namespace source_popover_image_preview

SourcePopoverImagePreview::SourcePopoverImagePreview(SourceType sourceType, QString sourceTitle, QImage icon, QColor color, QUrl deepLink,
                                                     std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), sourceType_(std::move(sourceType)), color_(std::move(color)), deepLink_(std::move(deepLink)),
      onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("sourcePreview"));
    setFixedSize(cardWidth, cardHeight);
    style::seeThroughWhereBlending(*this);
    const auto current = AskVelmoraThreadManager::shared().currentPartial.value();
    ownerIsMe_ = current && current->owner.isMe;

    if (const auto* memory = std::get_if<Memory>(&sourceType_)) {
        screenshot_ = std::make_shared<VelmoraAsyncImageViewModel>(memory->screenshotBlobId, false);
        placeholder_ = new LoadingShape(std::nullopt, std::nullopt, LoadingShape::roundedRectangle(4), this);
        placeholder_->setGeometry(source_popover_image_preview::kPicture);
        pictureSubscription_ = screenshot_->nsImage.sink(DispatchQueue::main(), [this](const std::optional<QImage>& image) {
            if (!image) return;
            picture_ = *image;
            placeholder_->hide();
            update();
        });
    } else {
        picture_ = style::image("meeting-os-background");
    }

    auto* close = new VmButton(
        [] {
            auto* x = new ImageView(style::image("X", {14, 14}, 2), ImageView::ContentMode::fit);
            x->setFixedSize(14, 14);
            return x;
        }(),
        nullptr,
        [this] {
            if (onDismiss_) onDismiss_();
        },
        14.0, 14.0, this);
    close->setObjectName(QStringLiteral("closePreview"));
    close->setGeometry(cardWidth - 12 - 14, 12, 14, 14);
    close->setVisible(false);
    close_ = close;

    auto* row = new QWidget(this);
    row->setGeometry(0, source_popover_image_preview::kUpperHeight, cardWidth, source_popover_image_preview::kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(14);
    line->addWidget(new WhiteBubbleImage(std::move(icon), 32, 24, row));
    // A source's title reads plain here, without the marks of the search that found it.
    const QString plainTitle = RichTextView::plainText(sourceTitle);
    title_ = new RichTextView(RichTextView::titleText(sourceTitle, false), 0, row);
    title_->setObjectName(QStringLiteral("sourceTitle"));
    title_->setFont(style::font("MatterSQTrial-Regular", 13));
    title_->setWordWrap(true);
    title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2);
    line->addWidget(title_, 1);
    setAccessibleName(plainTitle);
    setHovered(false);

    if (ownerIsMe_) {
        setCursor(Qt::PointingHandCursor);
        ViewHelpers::whenHovered(*this, [this](bool inside) { setHovered(inside); });
    }
}

SourcePopoverImagePreview::~SourcePopoverImagePreview() = default;

void SourcePopoverImagePreview::setHovered(bool hovered) {
    hovered_ = hovered && ownerIsMe_;
    close_->setVisible(hovered_);
    style::setTextColor(*title_, hovered_ ? "links" : "dark-headings");
}

void SourcePopoverImagePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A window of its own: square where windows do not blend.
    const double radius = style::surfaceRadius(source_popover_image_preview::kRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(color_);
    painter.drawPath(source_popover_image_preview::topRounded(QRectF(0, 0, cardWidth, source_popover_image_preview::kUpperHeight), radius));
    painter.setBrush(style::color("neutral-00"));
    QPainterPath bottom;
    bottom.addRoundedRect(QRectF(0, source_popover_image_preview::kUpperHeight, cardWidth, source_popover_image_preview::kRowHeight), radius, radius);
    bottom.addRect(QRectF(0, source_popover_image_preview::kUpperHeight, cardWidth, source_popover_image_preview::kRadius));
    painter.drawPath(bottom.simplified());

    if (picture_.isNull()) return;
    painter.save();
    painter.setClipPath(source_popover_image_preview::topRounded(QRectF(source_popover_image_preview::kPicture), radius));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), picture_);
    painter.restore();
}

QRectF SourcePopoverImagePreview::pictureRect() const {
    // The picture fills its frame, aspect kept. The meeting picture's frame
    // starts 48 lower, and the picture, as tall as filling that frame makes
    // it, stands centred in the whole frame with that space above it: it
    // reaches up into the space, which shows only as a thin band.
    const QRectF whole(source_popover_image_preview::kPicture);
    QRectF frame = whole;
    if (std::holds_alternative<Meeting>(sourceType_)) frame.setTop(frame.top() + kMeetingPictureInset);
    const QSizeF filled = QSizeF(picture_.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    if (!std::holds_alternative<Meeting>(sourceType_)) return {frame.center() - QPointF(filled.width() / 2, filled.height() / 2), filled};
    const double padded = filled.height() + kMeetingPictureInset;
    const double top = whole.center().y() - padded / 2 + kMeetingPictureInset;
    return {QPointF(frame.center().x() - filled.width() / 2, top), filled};
}

void SourcePopoverImagePreview::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void SourcePopoverImagePreview::open() {
    if (!ownerIsMe_) return;
    if (const auto* meeting = std::get_if<Meeting>(&sourceType_)) {
        Telemetry::record(telemetry::Command::meeting_details_opened);
        if (auto* navigator = Navigator::shared()) {
            navigator->show(MainViewModel::State::landing(MainViewModel::HomeState::meeting(meeting->id)));
        }
    } else {
        Telemetry::record(telemetry::Command::ask_velmora_source_opened);
        openSourceLink(deepLink_);
    }
    if (onDismiss_) onDismiss_();
}

void SourcePopoverImagePreview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (monitor_) return;
    monitor_ = std::make_unique<LocalEventMonitor>(
        maskOf(LocalEventType::leftMouseDown) | maskOf(LocalEventType::rightMouseDown) | maskOf(LocalEventType::keyDown),
        [this](const LocalEvent& e) -> std::optional<LocalEvent> {
            const bool mouse = e.type == static_cast<int>(LocalEventType::leftMouseDown) || e.type == static_cast<int>(LocalEventType::rightMouseDown);
            if ((mouse && !hovered_) || (e.type == static_cast<int>(LocalEventType::keyDown) && e.key == Qt::Key_Escape)) {
                // After the event has been handed on.
                QMetaObject::invokeMethod(this, [this] {
                    if (onDismiss_) onDismiss_();
                }, Qt::QueuedConnection);
            }
            return e;
        });
    monitor_->start();
}

void SourcePopoverImagePreview::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!monitor_) return;
    monitor_.reset();
    if (onDismiss_) onDismiss_();
}

} // namespace velmora::app
