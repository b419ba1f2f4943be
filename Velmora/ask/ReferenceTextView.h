#pragma once
// The chip of a reference: the application's icon on a small white rounded
// square, then the name, on a "cloud-burst" capsule `referenceHeight` high.
// Its width agrees with the row layout's estimate: the name's width in the
// chip's font + h/2 + 32.
#include <QImage>
#include <QString>
#include <QWidget>

namespace velmora::app {

class ReferenceTextView : public QWidget {
public:
    ReferenceTextView(QImage image, QString text, double referenceHeight, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    double referenceHeight() const { return height_; }
    // The chip's font: "MatterSQTrial-Regular" at 12.
    static QFont chipFont();
    // The width a chip of this text takes at this height.
    static double chipWidth(const QString& text, double referenceHeight);
    // Where the icon's white square and the text stand.
    QRectF iconSquare() const;
    QRectF textRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QString text_;
    double height_;
};

} // namespace velmora::app
