#pragma once
// The thin bar of the tutorial checklist: a rounded track filled to the
// completed share, rounded up to a whole percent.
#include <QWidget>

namespace velmora::app {

class LearnVelmoraProgressBar : public QWidget {
public:
    LearnVelmoraProgressBar(int completed, int total, double width, double height, QWidget* parent = nullptr);

    // ceil(completed / total * 100) in single precision; 0 when both are 0 (not
    // a number). Kept within 0...100 so the fill never leaves the track.
    static int progressFor(int completed, int total);

    int progress() const { return progress_; }
    // The fill's width in the current width.
    double fillWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int progress_;
    double width_;
    double height_;
};

} // namespace velmora::app
