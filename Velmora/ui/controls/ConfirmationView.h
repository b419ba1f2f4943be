#pragma once
// The body of the dialogs that ask the user to confirm a step: an optional
// icon, a heading, an optional explanation and a cancel and a confirm pill.
// Return confirms. Where it is shown and what the actions do is the caller's.
#include <functional>
#include <optional>
#include <variant>

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace velmora::app {

class HandleKeyPress;
class ImageView;
class Text;
class VmPillButton;

class ConfirmationView : public QWidget {
public:
    // Plain text is styled by the dialog; rich text (HTML the caller wrote) is shown unchanged.
    struct Plain {
        QString text;
    };
    struct Attributed {
        QString html;
    };
    using TextStyle = std::variant<Plain, Attributed>;

    ConfirmationView(std::optional<QImage> headingImage, const QString& headingText,
                     std::optional<TextStyle> subHeadingText, const QString& cancelTitle,
                     const QString& applyChangesText, double cancelWidth, double applyChangesWidth,
                     std::function<void()> onCancel, std::function<void()> onApplyChanges, double width,
                     QWidget* parent = nullptr);

    ImageView* headingImage() const { return image_; }
    Text* heading() const { return heading_; }
    QLabel* explanation() const { return explanation_; }
    VmPillButton* cancelButton() const { return cancel_; }
    VmPillButton* confirmButton() const { return confirm_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageView* image_ = nullptr;
    Text* heading_ = nullptr;
    QLabel* explanation_ = nullptr;
    VmPillButton* cancel_ = nullptr;
    VmPillButton* confirm_ = nullptr;
};

} // namespace velmora::app
