#pragma once
// One pill notice beside the dot: the application's icon, the notice's text
// and the shortcut that opens the feature, on a white 50-point high capsule
// whose leading end leaves room for the dot. Clicks are the dot's to handle.
#include <optional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "Velmora/app/PillNotification.h"

namespace velmora::app {

class ImageView;
class Text;
class VEKeyboardShortcutTextView;

class PillNotificationView : public QWidget {
public:
    // Room around the capsule for its shadows.
    static constexpr int outset = 10;
    static constexpr int pillHeight = 50;

    explicit PillNotificationView(PillNotificationType pillNotification, QWidget* parent = nullptr);

    const PillNotificationType& pillNotification() const { return pill_; }
    // The capsule inside the widget.
    QRect pillFrame() const;
    double pillWidth() const { return width_; }
    ImageView* iconView() const { return icon_; }
    Text* titleView() const { return title_; }
    VEKeyboardShortcutTextView* shortcutView() const { return shortcut_; }

    // The notice's icon: the application's, or for a recording on a platform
    // without an application, the platform's own picture.
    static std::optional<QImage> iconFor(const PillNotificationType& pill);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void place();

    PillNotificationType pill_;
    double width_ = 0;
    ImageView* icon_ = nullptr;
    Text* title_ = nullptr;
    VEKeyboardShortcutTextView* shortcut_ = nullptr;
    QImage shadow_;
    qreal shadowRatio_ = 0;
};

} // namespace velmora::app
