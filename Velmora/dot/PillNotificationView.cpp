#include "Velmora/dot/PillNotificationView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "Velmora/dot/DotVisuals.h"
#include "Velmora/dot/widgets/DotRowViews.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace pill_notification_view {
namespace {

constexpr double kIconAllowance = 24;
constexpr double kIconSide = 30;
constexpr double kShortcutGap = 8;
constexpr double kRowSpacing = 8;
constexpr double kRowPadding = 16;
// The capsule's leading end is the dot's place.
constexpr double kDotRoom = 32;
constexpr double kPillExtra = 16;

} // namespace
} // namespace pill_notification_view

std::optional<QImage> PillNotificationView::iconFor(const PillNotificationType& pill) {
    std::optional<std::string> bundle = pill.bundleIdentifier();
    if (const auto* t = std::get_if<PillNotificationType::Transcription>(&pill.value)) {
        if (const auto id = t->platform.bundleIdentifier()) {
            bundle = std::string(*id);
        } else {
            const auto file = t->platform.icon();
            QImage image;
            if (file) image.load(QString::fromStdString(file->string()));
            if (image.isNull()) return std::nullopt;
            return image;
        }
    }
    if (!bundle) return std::nullopt;
    const auto icon = NSImage::getIconFor(*bundle);
    if (!icon || icon->isNull()) return std::nullopt;
    return icon->bitmap();
}

PillNotificationView::PillNotificationView(PillNotificationType pillNotification, QWidget* parent)
    : QWidget(parent), pill_(std::move(pillNotification)) {
    setObjectName("pill");
    const QString title = QString::fromStdString(pill_.title());
    setAccessibleName(title);

    const auto icon = iconFor(pill_);
    const double iconAllowance = icon ? pill_notification_view::kIconAllowance : 0;
    const double titleWidth = stringWidth(title, NSFont::body());
    const auto stored = pill_.shortcutText();
    const auto shortcutText = stored ? std::optional<QString>(QString::fromStdString(*stored)) : std::nullopt;
    const double capWidth = shortcutText ? VEKeyboardShortcutTextView::widthFor(*shortcutText) : 0;
    const double gap = shortcutText ? pill_notification_view::kShortcutGap : 0;
    width_ = gap + capWidth + 2 * iconAllowance + titleWidth + style::dotSize + pill_notification_view::kPillExtra;

    if (icon) {
        icon_ = new ImageView(*icon, ImageView::ContentMode::fit, this);
        icon_->setObjectName("icon");
    }
    title_ = new Text(title, this);
    title_->setObjectName("title");
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(style::font("MatterSQTrial-Medium", 15));
    title_->setLineSpacing(12);
    style::setTextColor(*title_, "dark-body");
    if (shortcutText) shortcut_ = new VEKeyboardShortcutTextView(*shortcutText, capWidth, this);
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);

    setFixedSize(int(std::ceil(width_)) + 2 * outset, pillHeight + 2 * outset);
    place();
}

QRect PillNotificationView::pillFrame() const { return QRect(outset, outset, int(std::ceil(width_)), pillHeight); }

void PillNotificationView::place() {
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    const QRect frame = pillFrame();
    auto put = [&](QWidget* view, double x, double w, double h) {
        QRectF r(x, (pillHeight - h) / 2, w, h);
        if (mirrored) r.moveLeft(frame.width() - r.right());
        view->setGeometry(r.translated(frame.topLeft()).toAlignedRect());
    };
    double x = pill_notification_view::kRowPadding + pill_notification_view::kDotRoom;
    if (icon_) {
        put(icon_, x, pill_notification_view::kIconSide, pill_notification_view::kIconSide);
        x += pill_notification_view::kIconSide + pill_notification_view::kRowSpacing;
    }
    const double trailing = shortcut_ ? pill_notification_view::kRowSpacing + pill_notification_view::kShortcutGap + shortcut_->width() : 0;
    const QString full = QString::fromStdString(pill_.title());
    const double wanted = title_->fontMetrics().horizontalAdvance(full) + 1;
    // The capsule leaves the text its room; only a text wider than the capsule is cut.
    const double room = std::max(0.0, frame.width() - x - trailing);
    const double titleWidth = std::min(wanted, room);
    title_->setText(titleWidth < wanted ? title_->fontMetrics().elidedText(full, Qt::ElideRight, int(titleWidth)) : full);
    put(title_, x, titleWidth, title_->sizeHint().height());
    if (shortcut_) put(shortcut_, x + titleWidth + pill_notification_view::kRowSpacing + pill_notification_view::kShortcutGap, shortcut_->width(), shortcut_->height());
}

void PillNotificationView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) place();
}

void PillNotificationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!style::windowsBlend()) {
        // Opaque and square, a hairline where the shadow would part it from what is behind.
        painter.fillRect(pillFrame(), Qt::white);
        painter.setPen(style::color("neutral-75"));
        painter.drawRect(pillFrame().adjusted(0, 0, -1, -1));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(pillFrame());
    const double radius = pillHeight / 2.0;
    const qreal ratio = devicePixelRatioF();
    if (shadow_.isNull() || shadowRatio_ != ratio) {
        shadow_ = dotShadows(painting::roundedRect(frame, radius), QSizeF(size()), ratio);
        shadowRatio_ = ratio;
    }
    painter.drawImage(QPointF(0, 0), shadow_);
    painter.fillPath(painting::roundedRect(frame, radius), Qt::white);
}

} // namespace velmora::app
