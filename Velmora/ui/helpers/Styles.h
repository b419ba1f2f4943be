#pragma once
// The shared button looks, the card frame and the invisible-control recipe.
#include <QAbstractButton>
#include <QColor>
#include <QString>

class QBoxLayout;

namespace velmora::app {

// A button that shows only its content: no background, frame or highlight,
// the same look while pressed. Content widgets go into layout().
class VelmoraButton : public QAbstractButton {
public:
    explicit VelmoraButton(QWidget* parent = nullptr);
    QBoxLayout* contentLayout() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}
};

struct EditModeButtonStyle {
    enum class Style { cancel, delete_, save };

    double width = 80;
    double height = 40;
    double cornerRadius = 8;
    double borderWidth = 2;
    QColor foregroundColor;
    QColor backgroundColor;
    QColor borderColor;

    explicit EditModeButtonStyle(Style style);
};

// 80 by 40 whatever the title; the title is centred over the button and may
// run past its edges. Pressing does not change the look.
class EditModeButton : public QAbstractButton {
public:
    EditModeButton(const QString& title, EditModeButtonStyle::Style style, QWidget* parent = nullptr);
    const EditModeButtonStyle& buttonStyle() const { return style_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditModeButtonStyle style_;
};

struct Styles {
    // The platform's standard colours the styles name.
    static QColor red();
    static QColor gray();

    // `content` padded by 14 on a white card (radius 6, gray shadow of radius
    // 2 two points down), the whole padded by 4 more. Returns the card.
    static QWidget* card(QWidget* content, QWidget* parent = nullptr);

    // Present (so its shortcut stays live) but invisible, 0 by 0, unclickable.
    static void transparentButton(QWidget& control);

    // Window dimensions that no view reads at present.
    struct Window {
        static constexpr double large = 640;
        static constexpr double medium = 600;
        static constexpr double small = 370;
    };
};

} // namespace velmora::app
