#include "Velmora/meetings/speakers/SpeakerAvatar.h"

#include <cmath>
#include <map>
#include <vector>

#include <QCache>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "Velmora/ui/helpers/WidgetText.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {

namespace {

constexpr int kTooltipPadding = 8;
constexpr double kTooltipLineSpacing = 12;

// Photos by address, and the views waiting for an address being fetched. Main thread only.
struct AvatarImages {
    QCache<QUrl, QImage> cache{SpeakerAvatar::cacheCapacityBytes};
    std::map<QUrl, std::vector<std::function<void(const QImage&)>>> waiting;

    static AvatarImages& shared() {
        static auto* images = new AvatarImages;
        return *images;
    }

    void load(const QUrl& url, std::function<void(const QImage&)> done) {
        if (const QImage* hit = cache.object(url)) {
            done(*hit);
            return;
        }
        auto& queue = waiting[url];
        queue.push_back(std::move(done));
        if (queue.size() > 1) return;
        NSImage::downloadFromURL(url, [url](std::optional<NSImage> picture) {
            auto& self = shared();
            QImage image;
            if (picture && !picture->isNull()) {
                image = picture->bitmap();
                if (image.width() > SpeakerAvatar::maxImageSide || image.height() > SpeakerAvatar::maxImageSide) {
                    image = image.scaled(SpeakerAvatar::maxImageSide, SpeakerAvatar::maxImageSide, Qt::KeepAspectRatioByExpanding,
                                         Qt::SmoothTransformation);
                }
                self.cache.insert(url, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
            }
            auto callbacks = std::move(self.waiting[url]);
            self.waiting.erase(url);
            for (auto& callback : callbacks) callback(image);
        }, SpeakerAvatar::maxImageBytes);
    }
};

} // namespace

QString SpeakerAvatar::labelOf(const MeetingSpeaker& speaker) {
    if (speaker.userProvidedLabel) return QString::fromStdString(*speaker.userProvidedLabel);
    if (speaker.systemProvidedLabel) return QString::fromStdString(*speaker.systemProvidedLabel);
    return QString::fromStdString(speaker.label);
}

QString SpeakerAvatar::tooltipName(const QString& label) {
    if (!label.contains(QStringLiteral("Speaker_"))) return label;
    QString out;
    for (const QString& piece : label.split(u'_')) out += piece + u' ';
    return out;
}

SpeakerAvatar::SpeakerAvatar(const MeetingSpeaker& speaker, QFont placeholderFont, bool shouldShowTooltipName, double size,
                             double cornerRadius, QWidget* parent)
    : QWidget(parent), label_(labelOf(speaker)), avatarURL_(speaker.image), size_(size), radius_(cornerRadius) {
    setObjectName("speakerAvatar");
    setAccessibleName(label_);
    placeholder_ = new AvatarPlaceholder(label_, std::move(placeholderFont), size_, radius_, this);
    setFixedSize(placeholder_->size());
    if (shouldShowTooltipName) tooltip_ = nameTooltip(*this, label_, [this] { return tooltipNote_; });
}

TooltipModifier* SpeakerAvatar::nameTooltip(QWidget& anchor, const QString& label, std::function<QString()> note) {
    const QString name = tooltipName(label);
    return app::tooltip(anchor, style::color("dark-headings"), [name, note = std::move(note)] {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(kTooltipPadding, kTooltipPadding, kTooltipPadding, kTooltipPadding);
        column->setSpacing(0);
        column->addWidget(widgettext::text(name, "MatterSQTrial-Regular", 13, "light-headings", kTooltipLineSpacing, "tooltipName"),
                          0, Qt::AlignHCenter);
        if (const QString text = note ? note() : QString(); !text.isEmpty()) {
            auto* line = widgettext::text(text, "MatterSQTrial-Regular", 12, "light-body", kTooltipLineSpacing, "tooltipNote");
            line->setWordWrap(true);
            line->setMaximumWidth(220);
            column->addWidget(line, 0, Qt::AlignHCenter);
        }
        return content;
    });
}

SpeakerAvatar::~SpeakerAvatar() { *alive_ = false; }

void SpeakerAvatar::clearCacheForTesting() { AvatarImages::shared().cache.clear(); }

void SpeakerAvatar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous() || !avatarURL_ || loading_ || showsImage()) return;
    loading_ = true;
    std::weak_ptr<bool> alive = alive_;
    AvatarImages::shared().load(*avatarURL_, [this, alive](const QImage& image) {
        if (alive.expired()) return;
        loading_ = false;
        received(image);
    });
}

void SpeakerAvatar::received(const QImage& image) {
    // A photo that did not load leaves the initials in place.
    if (image.isNull()) return;
    image_ = image;
    placeholder_->hide();
    update();
}

void SpeakerAvatar::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, size_, size_);
    p.setClipPath(painting::roundedRect(frame, radius_));
    // Fills the square, the aspect ratio kept, centred.
    const QSizeF scaled = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    p.drawImage(target, image_);
}

} // namespace velmora::app
