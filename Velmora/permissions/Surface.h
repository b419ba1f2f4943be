#pragma once
// A rounded panel that paints its own ground (and an optional outline drawn
// inside its edge) under the children laid out in it. Its colours can change
// with hover or state without touching the children.
#include <optional>

#include <QColor>
#include <QWidget>

namespace velmora::app {

class Surface : public QWidget {
public:
    Surface(QColor fill, double cornerRadius, QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    // A line of `width` inside the edge; none removes it.
    void setStroke(std::optional<QColor> stroke, double width = 1);
    QColor fill() const { return fill_; }
    std::optional<QColor> stroke() const { return stroke_; }
    double cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    std::optional<QColor> stroke_;
    double strokeWidth_ = 1;
    double radius_;
};

} // namespace velmora::app
