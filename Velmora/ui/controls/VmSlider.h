#pragma once
// A thin track with a filled part up to the value: a press or drag anywhere
// on it moves the value to the pointer, clamped to the range. It tells when
// a drag starts and ends. No thumb, square corners; the hit area reaches 10
// points above and below the track.
#include <functional>

#include <QColor>
#include <QWidget>

namespace velmora::app {

struct VmSliderStyle {
    QColor completedTrackColor;
    QColor restTrackColor;
    double sliderHeight = 3;
};

class VmSlider : public QWidget {
public:
    static constexpr double hitMargin = 10;

    VmSlider(std::function<double()> getValue, std::function<void(double)> setValue, double minValue, double maxValue,
             const VmSliderStyle& style, std::function<void(bool)> onScrubbing = {}, QWidget* parent = nullptr);

    void setRange(double minValue, double maxValue);
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    bool scrubbing() const { return scrubbing_; }
    // The filled share of the track, always within 0...1.
    double fillFraction() const;
    // The value at `x` points from the leading edge, within the range.
    double valueAt(double x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setScrubbing(bool scrubbing);
    std::function<double()> get_;
    std::function<void(double)> set_;
    double min_;
    double max_;
    VmSliderStyle style_;
    std::function<void(bool)> onScrubbing_;
    bool scrubbing_ = false;
};

} // namespace velmora::app
