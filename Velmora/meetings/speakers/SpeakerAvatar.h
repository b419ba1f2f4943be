#pragma once
// The square picture of a meeting speaker: the photo at the speaker's image
// address when it loads, else the initials tile, and optionally the name in
// a bubble above it while the pointer rests on it.
//
// Photos come over https only (plain http to this machine), at most
// `maxImageBytes`, scaled down to `maxImageSide` and kept in one bounded
// cache for the process, so the same face in many chips loads once.
#include <functional>
#include <optional>

#include <QFont>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include "Velmora/meetings/MeetingSpeaker.h"

namespace velmora::app {

class AvatarPlaceholder;
class TooltipModifier;

class SpeakerAvatar : public QWidget {
public:
    static constexpr qint64 maxImageBytes = 1024 * 1024;
    static constexpr int maxImageSide = 192;
    static constexpr qint64 cacheCapacityBytes = 8 * 1024 * 1024;

    SpeakerAvatar(const MeetingSpeaker& speaker, QFont placeholderFont, bool shouldShowTooltipName, double size,
                  double cornerRadius, QWidget* parent = nullptr);
    ~SpeakerAvatar() override;

    // The name shown: the user's label if present (even empty), else the
    // system's if present, else the transcript's label.
    static QString labelOf(const MeetingSpeaker& speaker);
    // The label, with "Speaker_" labels spelled out: "Speaker_B" -> "Speaker B ".
    static QString tooltipName(const QString& label);
    // The name's tooltip (tooltipName of `label`) while the pointer is over
    // `anchor`, with the text `note` gives, when not empty, under it.
    static TooltipModifier* nameTooltip(QWidget& anchor, const QString& label, std::function<QString()> note = {});

    const QString& label() const { return label_; }
    const std::optional<QUrl>& avatarURL() const { return avatarURL_; }
    double avatarSize() const { return size_; }
    double cornerRadius() const { return radius_; }
    AvatarPlaceholder* placeholder() const { return placeholder_; }
    bool showsImage() const { return !image_.isNull(); }
    bool isLoading() const { return loading_; }
    TooltipModifier* tooltip() const { return tooltip_; }
    // A line shown under the name in the tooltip; empty: none.
    void setTooltipNote(QString note) { tooltipNote_ = std::move(note); }
    const QString& tooltipNote() const { return tooltipNote_; }

    // Forgets every cached photo (tests).
    static void clearCacheForTesting();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void received(const QImage& image);

    QString label_;
    std::optional<QUrl> avatarURL_;
    double size_;
    double radius_;
    AvatarPlaceholder* placeholder_ = nullptr;
    TooltipModifier* tooltip_ = nullptr;
    QString tooltipNote_;
    QImage image_;
    bool loading_ = false;
    // Shared with the pending load, so a reply after the view's end is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora::app
