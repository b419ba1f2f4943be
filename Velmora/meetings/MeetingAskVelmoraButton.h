#pragma once
// The floating button at the page's bottom trailing corner that starts an Ask
// question about the meeting: a tile with the product mark that widens with
// a spring while hovered to show its label. A tap runs the page's action.
#include <functional>

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace velmora::app {

class MeetingAskVelmoraButton : public QWidget {
public:
    static constexpr int trailingPadding = 24;
    static constexpr int bottomPadding = 16;

    MeetingAskVelmoraButton(QString description, double height, double space, std::function<void()> onTap, QWidget* parent = nullptr);

    bool hovered() const { return hovered_; }
    // The width while hovered (W) and at rest (`height`).
    double expandedWidth() const;
    // The tile's current width (moving while the spring runs).
    double tileWidth() const { return tileWidth_; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);
    void fitSize();
    double labelWidth() const;
    QString description_;
    double height_;
    double space_;
    std::function<void()> onTap_;
    bool hovered_ = false;
    bool pressed_ = false;
    double progress_ = 0; // 0 at rest, 1 expanded
    double tileWidth_;
    QVariantAnimation* spring_;
};

} // namespace velmora::app
