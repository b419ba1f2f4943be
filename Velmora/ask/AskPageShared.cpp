#include "Velmora/ask/AskPageShared.h"

#include <QPainter>

#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app::ask {

QString localized(const char* key) { return LocalizedStrings::lookup("Localizable", key, {}, key); }

QLabel* tintedIcon(const char* asset, int size, const char* colorName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(style::icon(asset, QSizeF(size, size), style::color(colorName), parent ? parent->devicePixelRatioF() : 1.0));
    return label;
}

QLabel* plainLabel(const QString& text, const char* face, double size, const char* colorName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style::font(face, size));
    style::setTextColor(*label, colorName);
    return label;
}

RoundedPanel::RoundedPanel(const char* fill, const char* stroke, double cornerRadius, int bottomInset, QWidget* parent)
    : QWidget(parent), fill_(style::color(fill)), stroke_(style::color(stroke)), radius_(cornerRadius), bottomInset_(bottomInset) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(stroke_, 1));
    painter.setBrush(fill_);
    painter.drawPath(painting::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - bottomInset_), radius_));
}

} // namespace velmora::app::ask
