#pragma once
// A picture that fills its widget: fitted inside it (aspect kept, centred) or
// filling it (aspect kept, cut at the edges); optionally drawn as a template
// in one colour.
#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QWidget>

class QStackedLayout;

namespace velmora::app {

class ImageView : public QWidget {
public:
    enum class ContentMode { fit, fill };

    explicit ImageView(QImage image = {}, ContentMode mode = ContentMode::fit, QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return image_; }
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return mode_; }
    // Draws only the picture's shape, in `tint`.
    void setTemplateTint(std::optional<QColor> tint);
    std::optional<QColor> templateTint() const { return tint_; }

    // Where the picture lands in the widget (may reach outside it when filling).
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    ContentMode mode_;
    std::optional<QColor> tint_;
};

} // namespace velmora::app

namespace velmora::app {

// Shows a placeholder until a picture is set, then the picture's view.
class ImageOrPlaceholder : public QWidget {
public:
    using PlaceholderBuilder = std::function<QWidget*()>;
    // Turns the picture into the view to show; by default the picture filling
    // the widget (aspect kept, cut at the edges).
    using ImageBuilder = std::function<QWidget*(const QImage&)>;

    ImageOrPlaceholder(const PlaceholderBuilder& placeholder, ImageBuilder image, QWidget* parent);

    // An empty value brings the placeholder back.
    void setImage(const std::optional<QImage>& image);
    QWidget* currentView() const;
    bool showsImage() const;

private:
    ImageBuilder imageBuilder_;
    QStackedLayout* stack_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QWidget* imageView_ = nullptr;
};

} // namespace velmora::app
