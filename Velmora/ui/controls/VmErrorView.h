#pragma once
// The full-area message a screen shows instead of its content when something
// went wrong: an optional icon on a tinted tile, a title, a centred
// explanation and, with both a label and an action, one wide button.
#include <functional>
#include <optional>

#include <QImage>
#include <QString>
#include <QWidget>

#include "VelmoraKit/cloud/CloudError.h"

namespace velmora::app {

class Text;
class VmButton;

class VmErrorView : public QWidget {
public:
    VmErrorView(std::optional<QImage> image, const QString& title, const QString& subtitle,
                std::optional<QString> buttonLabel, std::function<void()> buttonAction, QWidget* parent = nullptr);

    QWidget* tile() const { return tile_; }
    Text* titleView() const { return title_; }
    Text* subtitleView() const { return subtitle_; }
    // Present only with both a label and an action.
    VmButton* button() const { return button_; }

    // Black, straight down, in the order they are cast.
    struct Shadow {
        double opacity;
        double radius;
        double offset;
    };
    static const std::vector<Shadow>& shadows();

    // Wide enough for the explanation on one line (up to a cap), as high as
    // its lines need at that width: a sheet sized by it shows it whole.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* tile_ = nullptr;
    Text* title_ = nullptr;
    Text* subtitle_ = nullptr;
    VmButton* button_ = nullptr;
    QImage shadowCache_;
};

// The panel views show when loading from the backend failed: a lost
// connection told apart from every other failure. It never has a button.
class VmGenericErrorMessageView : public VmErrorView {
public:
    // Absent, or any error that is not the backend client's: the generic texts.
    explicit VmGenericErrorMessageView(const std::optional<cloud::CloudError>& error, QWidget* parent = nullptr);

    struct Texts {
        QString title;
        QString subtitle;
    };
    static Texts textsFor(const std::optional<cloud::CloudError>& error);
};

} // namespace velmora::app
