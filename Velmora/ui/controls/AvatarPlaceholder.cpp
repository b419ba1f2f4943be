#include "Velmora/ui/controls/AvatarPlaceholder.h"

#include <cmath>
#include <cstdlib>

#include <QPainter>
#include <QRegularExpression>

#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace {

constexpr double kShadowOpacity = 0.15;
constexpr double kShadowRadius = 1.75;
constexpr double kShadowOffset = 1.75;
constexpr const char* kColors[] = {"peach", "arctic", "frost", "oink", "bone", "plum-25"};

} // namespace

QString AvatarPlaceholder::initialsSource(const QString& name) {
    if (!name.contains(QStringLiteral("Speaker"))) return name;
    const QChar separator = name.contains(u' ') ? u' ' : u'_';
    const QStringList pieces = name.split(separator, Qt::SkipEmptyParts);
    return pieces.size() == 2 ? pieces[1] : name;
}

QString AvatarPlaceholder::initials(const QString& name) {
    QString kept;
    for (QChar c : initialsSource(name)) {
        if (c.isLetter() || c.isSpace()) kept += c;
    }
    QString out;
    for (const QString& word : kept.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        out += word.front().toUpper();
        if (out.size() == 2) break;
    }
    return out;
}

const char* AvatarPlaceholder::colorName(const QString& name) {
    QString rest = name;
    rest.remove(QStringLiteral("Speaker_"));
    if (rest.isEmpty() || rest.front().unicode() > 127) return "arctic";
    return kColors[std::abs(int(rest.front().unicode()) - int('A')) % 6];
}

AvatarPlaceholder::AvatarPlaceholder(QString name, QFont font, double size, double cornerRadius, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), initials_(initials(name_)), font_(std::move(font)), size_(size),
      radius_(cornerRadius) {
    setFixedSize(int(std::ceil(size_)), int(std::ceil(size_ + kShadowOffset)));
    setAccessibleName(name_);
}

void AvatarPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, size_, size_);
    const QPainterPath shape = painting::roundedRect(tile, radius_);
    const qreal ratio = devicePixelRatioF();
    if (shadow_.isNull() || shadowRatio_ != ratio) {
        shadow_ = painting::shadow(shape, size(), kShadowRadius, QColor::fromRgbF(0, 0, 0, kShadowOpacity), ratio);
        shadowRatio_ = ratio;
    }
    p.drawImage(QPointF(0, kShadowOffset), shadow_);
    paint(p, tile, name_, font_, radius_);
}

void AvatarPlaceholder::paint(QPainter& p, const QRectF& tile, const QString& name, const QFont& font, double cornerRadius) {
    p.fillPath(painting::roundedRect(tile, cornerRadius), style::color(colorName(name)));
    p.setFont(font);
    p.setPen(style::color("dark-headings"));
    p.drawText(tile, Qt::AlignCenter, initials(name));
}

} // namespace velmora::app
