#pragma once
// The initials tile that stands in for a speaker's picture: the initials of
// the name on a colour chosen from its first character, rounded, with a soft
// shadow.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

namespace velmora::app {

class AvatarPlaceholder : public QWidget {
public:
    AvatarPlaceholder(QString name, QFont font, double size, double cornerRadius, QWidget* parent = nullptr);

    // "Speaker A" and "Speaker_A" give "A"; other names stay whole.
    static QString initialsSource(const QString& name);
    // Up to two upper-case initials of the letters and spaces of the source.
    static QString initials(const QString& name);
    // The colour asset's name: by the first character after dropping "Speaker_".
    static const char* colorName(const QString& name);

    QString text() const { return initials_; }
    // The tile without its shadow, for views that paint their own rows.
    static void paint(QPainter& painter, const QRectF& tile, const QString& name, const QFont& font, double cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QString initials_;
    QFont font_;
    double size_;
    double radius_;
    QImage shadow_;
    qreal shadowRatio_ = 0;
};

} // namespace velmora::app
